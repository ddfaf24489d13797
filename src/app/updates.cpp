/*
 * Keeps the offer between a check and its installation, and counts both operations as in flight
 * until they end. A failed installation leaves the offer in place, so it can be tried again.
 */
#include "app/updates.h"

#include "common/failures.h"

#include <QCoreApplication>

Updates::Updates(WorkState& work, TasksInFlight& tasks)
    : work(work)
    , tasks(tasks)
    , programEnd([](int exitCode) { QCoreApplication::exit(exitCode); }) {}

Task<> Updates::check() {
    const auto running = tasks.counted();
    if (!updateSource) {
        co_return;
    }
    // A failed check answers absent and so also withdraws an earlier offer.
    offered = co_await checkForUpdate(*updateSource);
    Q_EMIT updateChanged();
}

Task<bool> Updates::install() {
    const auto running = tasks.counted();
    if (!offered || work.syncing() || work.busy()) {
        co_return false;
    }
    FlagHold hold(work, WorkState::Flag::busy);
    try {
        co_await runUpdate(*offered, installOptions);
        // Otherwise the hold would clear busy on return.
        hold.keepSet();
        co_return true;
    } catch (const std::exception& failure) {
        work.setMessage(QStringLiteral("Update not installed: %1").arg(failureText(failure)));
    }
    co_return false;
}

void Updates::putOff() {
    offered.reset();
    Q_EMIT updateChanged();
}

void Updates::endProgram(int exitCode) {
    programEnd(exitCode);
}
