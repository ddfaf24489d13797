#include "ui/last_run_view.h"

#include "app/app_controller.h"
#include "ui/named_holder.h"
#include "ui/overline.h"
#include "ui/plain_label.h"
#include "ui/run_words.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QVBoxLayout>

namespace {

QRgb statusColour(RunStatus status) {
    switch (status) {
    case RunStatus::success:
        return theme::successGreen;
    case RunStatus::failed:
        return theme::errorRed;
    case RunStatus::partial:
        break;
    }
    return theme::warningAmber;
}

QLabel* problemLabel(const QString& text, QWidget* parent) {
    auto* line = new PlainLabel(text, parent, PlainLabel::Fit::wrap, PlainLabel::Selection::byMouse);
    theme::setTextStyle(line, 13);
    // Shown at once, not when the layout gets round to it, so that the list appears in one redraw.
    line->show();
    return line;
}

} // namespace

ProblemLines problemLines(const QStringList& problems) {
    ProblemLines lines;
    for (const QString& problem : problems.mid(0, ProblemLines::shownAtMost)) {
        lines.shown.append(QStringLiteral("- ") + problem);
    }
    if (problems.size() > ProblemLines::shownAtMost) {
        lines.more = QStringLiteral("and %1 more. Press \"Copy report\" to see all of them.")
                         .arg(problems.size() - ProblemLines::shownAtMost);
    }
    return lines;
}

LastRunView::LastRunView(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("lastRun"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    writeStop = new StatusBanner(QString(), theme::errorRed, this);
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

void LastRunView::refresh() {
    const std::optional<AppController::WriteStop>& stopped = controller.lastWriteStop();
    writeBanner->setVisible(stopped.has_value());
    if (stopped) {
        writeStop->setBanner(run_words::writeStopText(*stopped), theme::errorRed);
    }
    const std::optional<SyncSummary>& summary = controller.lastSummary();
    setVisible(summary.has_value() || stopped.has_value());
    syncBanner->setVisible(summary.has_value());
    if (!summary) {
        listed.reset();
        overline->hide();
        problemsList->hide();
        return;
    }
    const QString when = controller.lastSyncAt() ? theme::shortTimeText(*controller.lastSyncAt()) : QString();
    banner->setBanner(QStringLiteral("Last sync %1: %2").arg(when, run_words::summaryText(*summary)),
                      statusColour(summary->status));
    if (listed != summary) {
        showProblems(summary->problems);
        listed = summary;
    }
}

void LastRunView::showProblems(const QStringList& problems) {
    while (QLayoutItem* item = problemRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ProblemLines lines = problemLines(problems);
    for (const QString& line : lines.shown) {
        problemRows->addWidget(problemLabel(line, problemsList));
    }
    if (lines.more) {
        QLabel* more = problemLabel(*lines.more, problemsList);
        more->setObjectName(QStringLiteral("moreProblems"));
        theme::setTextStyle(more, 13, QFont::Normal, true);
        problemRows->addWidget(more);
    }
    overline->setVisible(!problems.isEmpty());
    problemsList->setVisible(!problems.isEmpty());
}
