#include "common/task.h"

#include "common/log.h"

#include <QCoro/QCoroTimer>
#include <QThreadPool>

#include <chrono>

namespace {

Task<> guarded(Task<> task, QString description) {
    try {
        co_await std::move(task);
    } catch (const std::exception& failure) {
        qCWarning(lcTask).noquote() << description << "failed:" << failure.what();
    } catch (...) {
        qCWarning(lcTask).noquote() << description << "failed with an unknown failure";
    }
}

} // namespace

void startDetached(Task<> task, QString description) {
    // The guard's own task is dropped here; a dropped task still runs to its end.
    static_cast<void>(guarded(std::move(task), std::move(description)));
}

QThreadPool& tallyReplyThread() {
    static QThreadPool pool;
    // One thread that never expires: a new thread would start a new arena.
    static const bool oneThread = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    static_cast<void>(oneThread);
    return pool;
}

Task<> letEventsRun() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
