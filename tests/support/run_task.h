#pragma once

#include "common/task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testing_support {

namespace detail {

// The loop that waits for the task, quit as soon as the task ends.
struct Waiting {
    bool done = false;
    QPointer<QEventLoop> loop;

    void end() {
        done = true;
        if (loop) {
            loop->quit();
        }
    }
};

template <typename T>
struct TaskState : Waiting {
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct TaskState<void> : Waiting {
    std::exception_ptr error;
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
    state->end();
}

} // namespace detail

// Runs the task to its end on the event loop and returns its result, or rethrows its failure.
// Throws std::runtime_error when it has not ended within the limit.
template <typename T>
T runTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    startDetached(detail::awaitInto(std::move(task), state), QStringLiteral("test task"));
    if (!state->done) {
        // The loop sleeps until an event comes; processEvents with a time limit would spin instead.
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        if (!state->done) {
            throw std::runtime_error("the task did not end within the limit");
        }
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

// Runs the event loop until the condition holds, looking at it every few milliseconds; false when it
// still does not hold at the limit.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    if (condition()) {
        return true;
    }
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired()) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return condition();
}

} // namespace testing_support
