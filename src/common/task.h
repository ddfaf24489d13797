#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Every operation that waits is a coroutine returning Task<T>; it runs on the main thread's event loop.
template <typename T = void>
using Task = QCoro::Task<T>;

// Starts a task that nobody awaits. The task runs to its end; a failure that escapes it is written to the
// diagnostic log under the given description instead of being lost.
void startDetached(Task<> task, QString description);

// Lets the event loop handle what is waiting (timers, input, replies) before a long stretch of work on the
// main thread goes on.
[[nodiscard]] Task<> letEventsRun();

// The one thread that works on Tally's replies (decoding and parsing them), kept for the life of the
// program. A month's reply, document and records are a few hundred MB of small blocks; glibc keeps what a
// thread frees in that thread's arena, so a month parsed on one worker of a shared pool and the next on
// another, as happens on a busy machine, would each keep their own memory. On one thread every month's
// work reuses what the month before it freed.
[[nodiscard]] QThreadPool& tallyReplyThread();

namespace detail {
template <typename R>
struct WorkOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
} // namespace detail

// Runs pure work (parsing a large reply, building a year's records) on the global thread pool and
// awaits it without blocking the event loop. The work must not touch shared state. Its result, or the
// failure it threw, is handed back on the awaiting thread, and handed over: the result comes back through
// a slot of its own, not the future's store, which hands out copies and keeps its own until it goes, so a
// large reply would still be shared when the next step takes it and that step would have to copy it.
template <typename Work>
auto offThread(Work work) -> Task<std::invoke_result_t<Work&>> {
    auto result = co_await offThread(*QThreadPool::globalInstance(), std::move(work));
    co_return result;
}

// The same on a pool of the caller's choosing.
template <typename Work>
auto offThread(QThreadPool& pool, Work work) -> Task<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto outcome = std::make_shared<detail::WorkOutcome<Result>>();
    QFuture<void> done = QtConcurrent::run(&pool, [work = std::move(work), outcome]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await done;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(*outcome->value);
}
