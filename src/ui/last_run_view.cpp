/*
 * Shows the outcome of the last runs from the view it is given: a banner for a stopped write, a
 * banner for the last sync, and a headed list of problems. The constructor builds the fixed parts
 * once, and draw() then fills, shows or hides them. Only the problem lines come and go between
 * draws: listProblems() deletes the old labels and makes new ones.
 */
#include "ui/last_run_view.h"

#include "ui/named_holder.h"
#include "ui/overline.h"
#include "ui/plain_label.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QVBoxLayout>

namespace {

QLabel* problemLabel(const QString& text, QWidget* parent) {
    auto* line = new PlainLabel(text, parent, PlainLabel::Fit::wrap, PlainLabel::Selection::byMouse);
    theme::setTextStyle(line, 13);
    // Shown at once, not when the layout gets round to it, so that the list appears in one redraw.
    line->show();
    return line;
}

} // namespace

LastRunView::LastRunView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lastRun"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    writeStop = new StatusBanner(QString(), theme::errorRed, this);
    // The holder is what draw() shows and hides; the banner inside it only gets new text and
    // colour.
    writeBanner = namedHolder(QStringLiteral("writeStopBanner"), writeStop, this);
    layout->addWidget(writeBanner);
    banner = new StatusBanner(QString(), theme::successGreen, this);
    syncBanner = namedHolder(QStringLiteral("lastRunBanner"), banner, this);
    layout->addWidget(syncBanner);
    overline = new Overline(QStringLiteral("WHAT WENT WRONG"), this);
    layout->addWidget(overline);
    problemsList = new QWidget(this);
    problemsList->setObjectName(QStringLiteral("problemsList"));
    problemRows = new QVBoxLayout(problemsList);
    problemRows->setContentsMargins(0, 0, 0, 0);
    problemRows->setSpacing(4);
    layout->addWidget(problemsList);
}

void LastRunView::draw(const status_rules::LastRunsView& view) {
    writeBanner->setVisible(view.writeStop.has_value());
    if (view.writeStop) {
        writeStop->setBanner(*view.writeStop, theme::errorRed);
    }
    setVisible(view.shown());
    syncBanner->setVisible(view.lastSync.has_value());
    if (view.lastSync) {
        banner->setBanner(view.lastSync->text, view.lastSync->colour);
    }
    // An unchanged list keeps its labels, and with them any text the user has selected in one;
    // rebuilding on each draw would drop that selection.
    if (listed != view.problems) {
        listProblems(view.problems);
        listed = view.problems;
    }
    const bool anyProblem = !view.problems.shown.isEmpty();
    overline->setVisible(anyProblem);
    problemsList->setVisible(anyProblem);
}

void LastRunView::listProblems(const status_rules::ProblemLines& lines) {
    // takeAt() hands over the layout item but leaves its widget alone, so both are deleted here.
    // The remaining items move up, so taking index 0 again and again empties the list.
    while (QLayoutItem* item = problemRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& line : lines.shown) {
        problemRows->addWidget(problemLabel(line, problemsList));
    }
    if (lines.more) {
        QLabel* more = problemLabel(*lines.more, problemsList);
        more->setObjectName(QStringLiteral("moreProblems"));
        theme::setTextStyle(more, 13, QFont::Normal, true);
        problemRows->addWidget(more);
    }
}
