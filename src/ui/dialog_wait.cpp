/*
 * Turns the end of a window into a value a coroutine can await. Each wait keeps an EndWatch in its
 * own frame, connects the window's closing signal and its destruction to it, and resumes on
 * ended().
 */
#include "ui/dialog_wait.h"

#include <QCoro/QCoroSignal>
#include <QDialog>

namespace dialog_wait {

void EndWatch::end(Ending how) {
    if (done) {
        return;
    }
    done = true;
    Q_EMIT ended(how);
}

namespace {

[[nodiscard]] Task<Ending> endOf(EndWatch& watch) {
    co_return co_await qCoro(&watch, &EndWatch::ended);
}

} // namespace

Task<Ending> openAndWait(QPointer<QDialog> dialog) {
    if (!dialog) {
        co_return Ending::dismissed;
    }
    EndWatch watch;
    QObject::connect(dialog, &QDialog::finished, &watch, [&watch](int result) {
        watch.end(result == QDialog::Accepted ? Ending::decided : Ending::dismissed);
    });
    QObject::connect(dialog, &QObject::destroyed, &watch, [&watch] { watch.end(Ending::dismissed); });
    dialog->open();
    const Ending how = co_await endOf(watch);
    if (dialog) {
        dialog->deleteLater();
    }
    co_return how;
}

Task<Ending> untilClosed(QPointer<QWidget> screen) {
    if (!screen) {
        co_return Ending::dismissed;
    }
    EndWatch watch;
    // Connected by name because QWidget declares no closed(); the signal is looked up at run time,
    // so its spelling must match the screen's.
    QObject::connect(screen, SIGNAL(closed()), &watch, SLOT(endDecided()));
    QObject::connect(screen, &QObject::destroyed, &watch, [&watch] { watch.end(Ending::dismissed); });
    co_return co_await endOf(watch);
}

} // namespace dialog_wait
