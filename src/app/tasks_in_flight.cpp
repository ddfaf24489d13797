/*
 * Keeps a detached task counted by holding the guard in a wrapping coroutine's frame.
 */
#include "app/tasks_in_flight.h"

Task<> TasksInFlight::countedRun(Task<> task) {
    const auto running = counted();
    co_await std::move(task);
}

void TasksInFlight::startCounted(Task<> task, const QString& description) {
    startDetached(countedRun(std::move(task)), description);
}
