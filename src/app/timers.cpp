/*
 * Starts and stops the repeating timers. Each start first drops the running ones, so a repeated
 * start never doubles a timer. The owning pointers' deleter stops a timer at once but leaves its
 * deletion to the event loop.
 */
#include "app/timers.h"

void Timers::LaterDeleter::operator()(QTimer* timer) const {
    // A timer may be stopped from inside its own tick, so it goes once the tick has returned.
    timer->stop();
    timer->deleteLater();
}

Timers::OwnedTimer Timers::repeating(std::chrono::milliseconds period, std::function<void()> tick) {
    OwnedTimer timer(new QTimer);
    timer->setInterval(period);
    timer->setSingleShot(false);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(tick));
    timer->start();
    return timer;
}

void Timers::start(const Ticks& ticks, bool mayApprove, qint64 intervalMinutes) {
    stop();
    if (ticks.update) {
        dailyUpdate = repeating(timerPeriods.update, ticks.update);
    }
    if (!mayApprove) {
        return;
    }
    if (intervalMinutes > 0 && ticks.sync) {
        // With the default minute, an interval of 15 gives 15 * 60000 = 900000 ms.
        autoSync = repeating(timerPeriods.minute * intervalMinutes, ticks.sync);
    }
    if (ticks.poll) {
        syncPoll = repeating(timerPeriods.poll, ticks.poll);
    }
}

void Timers::stop() {
    autoSync.reset();
    syncPoll.reset();
    dailyUpdate.reset();
}
