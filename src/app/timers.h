#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// The three repeating timers of a signed-in agent: the daily update check, the automatic sync every
// interval minutes and the poll that asks the service whether its web page asked for a sync. The first
// tick of each comes one full period after it starts.
class Timers {
public:
    // How long the timers wait: the sync timer interval times minute. Tests and the soak benchmark shorten
    // them.
    struct Periods {
        std::chrono::milliseconds minute{std::chrono::minutes(1)};
        std::chrono::milliseconds poll{std::chrono::seconds(60)};
        std::chrono::milliseconds update{std::chrono::hours(24)};
    };

    // What each tick does; a tick that is empty has no timer.
    struct Ticks {
        std::function<void()> update;
        std::function<void()> sync;
        std::function<void()> poll;
    };

    // Takes effect at the next start.
    void setPeriods(Periods periods) { timerPeriods = periods; }
    [[nodiscard]] const Periods& periods() const { return timerPeriods; }

    // Starts the timers afresh: the update timer, and for a user who may approve the sync timer (when the
    // interval is above 0) and the poll.
    void start(const Ticks& ticks, bool mayApprove, qint64 intervalMinutes);
    void stop();

    // The timers while they run; null when stopped.
    [[nodiscard]] const QTimer* syncTimer() const { return autoSync.get(); }
    [[nodiscard]] const QTimer* pollTimer() const { return syncPoll.get(); }
    [[nodiscard]] const QTimer* updateTimer() const { return dailyUpdate.get(); }

private:
    struct LaterDeleter {
        void operator()(QTimer* timer) const;
    };
    using OwnedTimer = std::unique_ptr<QTimer, LaterDeleter>;

    [[nodiscard]] static OwnedTimer repeating(std::chrono::milliseconds period, std::function<void()> tick);

    Periods timerPeriods;
    OwnedTimer autoSync;
    OwnedTimer syncPoll;
    OwnedTimer dailyUpdate;
};
