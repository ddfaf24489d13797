#pragma once

#include "common/task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testing_support {

namespace detail {

template <typename T>
struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <>
struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
};

// QCoro::waitFor never returns when the task throws, so the task is awaited inside a wrapper that
// catches everything; the state is shared so that a task still running after a time-out touches nothing
// that has gone.
template <typename T>
Task<> awaitInto(Task<T> task, std::shared_ptr<TaskState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

} // namespace detail

// Runs the task to its end on the event loop and returns its result, or rethrows its failure.
// Throws std::runtime_error when it has not ended within the limit.
template <typename T>
T runTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    startDetached(detail::awaitInto(std::move(task), state), QStringLiteral("test task"));
    const QDeadlineTimer deadline(limit);
    while (!state->done) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("the task did not end within the limit");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

} // namespace testing_support
