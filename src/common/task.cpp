#include "common/task.h"

#include "common/log.h"

#include <QCoro/QCoroTimer>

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

Task<> letEventsRun() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
