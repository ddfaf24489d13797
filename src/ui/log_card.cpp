/*
 * Keeps a read-only text box in step with the controller's log by comparing two running counts:
 * the lines ever added, and linesShown, the same count as it stood when the box was last brought
 * up to date. refresh() does nothing while the card is hidden, so setShown() fills the box from
 * scratch when the card comes back.
 */
#include "ui/log_card.h"

#include "app/app_controller.h"
#include "ui/card.h"
#include "ui/section_card.h"
#include "ui/theme.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int boxHeight = 260;

} // namespace

LogCard::LogCard(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("logCard"));
    Card* card = fillWithCard(this, QStringLiteral("LOG"));
    view = new QPlainTextEdit(card);
    view->setObjectName(QStringLiteral("logView"));
    view->setAccessibleName(QStringLiteral("Log"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The box drops its oldest lines as the controller's log does, so the two always hold the same lines.
    view->setMaximumBlockCount(AppController::logLimit);
    view->setFixedHeight(boxHeight);
    QFont mono(theme::monoFamily);
    mono.setPixelSize(12);
    mono.setStyleHint(QFont::Monospace);
    view->setFont(mono);
    card->body()->addWidget(view);
    setVisible(false);
}

void LogCard::setShown(bool shown) {
    // isVisibleTo() asks whether the card would show if its parent did, so the answer holds even
    // while the window itself is hidden.
    if (shown == isVisibleTo(parentWidget())) {
        return;
    }
    setVisible(shown);
    if (shown) {
        fill();
        scrollToNewest();
    }
}

void LogCard::refresh() {
    if (!isVisibleTo(parentWidget())) {
        return;
    }
    const QStringList& log = controller.log();
    // The count of lines ever added goes on growing when the log is full and its size stands
    // still. With 1203 added and 1200 shown, the last 3 entries of the log are new.
    const qint64 added = controller.logLinesAdded() - linesShown;
    if (added == 0) {
        return;
    }
    // A box that holds nothing yet, or lines the log has already dropped, is filled afresh.
    if (added > log.size() || view->document()->isEmpty()) {
        fill();
        scrollToNewest();
        return;
    }
    QScrollBar* bar = view->verticalScrollBar();
    // Both values are read before appending, since new lines move the maximum.
    const bool atNewest = bar->value() == bar->maximum();
    const int kept = bar->value();
    for (qsizetype line = log.size() - added; line < log.size(); ++line) {
        view->appendPlainText(log.at(line));
    }
    linesShown = controller.logLinesAdded();
    if (atNewest) {
        scrollToNewest();
    } else {
        bar->setValue(kept);
    }
}

void LogCard::fill() {
    view->setPlainText(controller.log().join(QLatin1Char('\n')));
    linesShown = controller.logLinesAdded();
}

void LogCard::scrollToNewest() {
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
}
