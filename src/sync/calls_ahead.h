#pragma once

#include "common/task.h"

#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The service is across the internet, and a voucher's proposal is built from the service's catalog and the
// accounts of its stock items: a run asks for those ahead of the vouchers that need them, while the
// proposals before them are under way, instead of one after another as each voucher's turn comes.
//
// The rule that keeps every outcome as it would be without asking ahead: the answer of a call asked for
// ahead is met by the work that needs it, in the order of the vouchers. A failure is met by the first
// voucher that needs the answer and is then forgotten, so that the next voucher that needs it asks again,
// as it would have; a call made ahead that no voucher needs is never met.

// Opens once; whoever waits for it goes on when it opens. Whoever opens it holds it (through a
// shared_ptr), since those it lets go on may let go of it.
class Gate {
public:
    [[nodiscard]] bool isOpen() const { return open; }
    void openUp();

    struct Awaiter {
        Gate* gate;
        [[nodiscard]] bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> waiter) const { gate->waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    [[nodiscard]] Awaiter opened() { return Awaiter{this}; }

private:
    bool open = false;
    std::vector<std::coroutine_handle<>> waiting;
};

// Why a request that was still waiting for its place when the run closed was never made.
class ClosedBeforeAsked : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "closed before it was asked for"; }
};

// The calls of one run made ahead of the work that needs them, and the work that waits for them: how many
// of their failures were replies the service could not give, how many of those the work has met since,
// the turns of work that changes data, and the room that
// these calls share with the run's proposals. Copies share one state, so that a call still under way when
// its owner goes ends harmlessly.
class CallsAhead {
    struct State;

public:
    // A place among the requests under way, held while one is; the next in line gets it when it goes.
    class Room {
    public:
        Room() = default;
        ~Room();
        Room(Room&& other) noexcept;
        Room& operator=(Room&& other) noexcept;
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;

    private:
        friend class CallsAhead;
        explicit Room(std::shared_ptr<State> state);
        std::shared_ptr<State> state;
    };

    // At most inFlight requests, proposals and calls made ahead together, are under way at once.
    explicit CallsAhead(int inFlight = 1);

    // Completes with a place once fewer than inFlight requests are under way, in the order asked for.
    [[nodiscard]] Task<Room> enter();
    // Makes the request to the service in its place. One still waiting for its place when the run closes
    // is not made: nothing needs it any more.
    template <typename T>
    [[nodiscard]] Task<T> ask(std::function<Task<T>()> request) {
        const Room room = co_await enter();
        if (closed()) {
            throw ClosedBeforeAsked();
        }
        T answer = co_await request();
        co_return answer;
    }

    // Starts work that nobody awaits; settled waits for it.
    void start(Task<> work);
    // From now on nothing more is started ahead: work that waits for a turn is let go without it.
    void close();
    [[nodiscard]] bool closed() const;
    // Completes once no work started ahead is under way.
    [[nodiscard]] Task<> settled();

    // The failures of calls made ahead that the service could not answer (ApiException::unanswered), less
    // those that the work that needed them has met. Work that counts the client's unanswered calls while it
    // runs takes these out: a call made ahead that ends meanwhile is not its own, one it meets is.
    [[nodiscard]] qint64 unansweredNotMet() const;

    // Told by the answers below: a call ended with this failure (null when it succeeded); the work met it.
    void ended(const std::exception_ptr& failure);
    void met(const std::exception_ptr& failure);

    // Work that changes data goes out in the order of the vouchers: each voucher lines up under the key
    // of what it would change, and takes its turn once every voucher before it in that line has let go.
    void lineUp(const QString& key, const QString& voucher);
    // False when the run closed before the turn came.
    [[nodiscard]] Task<bool> turn(QString key, QString voucher);
    // The voucher leaves the line of the key; of every key when none is given.
    void letGo(const QString& voucher, const std::optional<QString>& key = std::nullopt);

private:
    // Runs the work and tells the state once it has ended.
    static Task<> counted(std::shared_ptr<State> state, Task<> work);

    std::shared_ptr<State> state;
};

// The answers of one kind of call made ahead, by key. An answer is known, under way, or a failure that
// waits for the work that needs it; at most one call per key is under way.
template <typename T>
class AheadAnswers {
public:
    using Call = std::function<Task<T>()>;

    explicit AheadAnswers(CallsAhead calls)
        : calls(std::move(calls)) {}
    AheadAnswers(const AheadAnswers&) = delete;
    AheadAnswers& operator=(const AheadAnswers&) = delete;

    // Whether there is an answer under the key: known, under way or failed.
    [[nodiscard]] bool has(const QString& key) const { return slots.contains(key); }
    // The answer under the key when it has come and is no failure.
    [[nodiscard]] std::optional<T> known(const QString& key) const {
        const std::shared_ptr<Slot> slot = slots.value(key);
        return slot ? slot->value : std::nullopt;
    }
    // Starts the call, unless there is an answer under the key or the run is closed.
    void start(const QString& key, Call call) {
        if (!has(key) && !calls.closed()) {
            begin(key, std::move(call));
        }
    }
    // The answer for the work that needs it: the known one, or the one under way once it comes; with none,
    // the call is made now. A failure is thrown to this work only and forgotten.
    [[nodiscard]] Task<T> take(QString key, Call call) {
        while (true) {
            std::shared_ptr<Slot> slot = slots.value(key);
            if (!slot) {
                slot = begin(key, call);
            }
            co_await slot->answered.opened();
            if (slot->value) {
                // A copy: QCoro moves from an lvalue handed to co_return.
                T answer = *slot->value;
                co_return answer;
            }
            // Of two takers of one failure only the first meets it; the other asks again.
            if (!slot->met) {
                slot->met = true;
                if (slots.value(key) == slot) {
                    slots.remove(key);
                }
                calls.met(slot->failure);
                std::rethrow_exception(slot->failure);
            }
        }
    }
    // For work ahead: the answer once it is known; nothing when its call failed (the failure stays for the
    // work that needs it) or when none was asked for.
    [[nodiscard]] Task<std::optional<T>> peek(QString key) {
        const std::shared_ptr<Slot> slot = slots.value(key);
        if (!slot) {
            co_return std::nullopt;
        }
        co_await slot->answered.opened();
        std::optional<T> answer = slot->value;
        co_return answer;
    }
    // start, then peek.
    [[nodiscard]] Task<std::optional<T>> ahead(QString key, Call call) {
        start(key, std::move(call));
        co_return co_await peek(std::move(key));
    }

private:
    struct Slot {
        std::optional<T> value;
        std::exception_ptr failure;
        bool met = false;
        Gate answered;
    };

    std::shared_ptr<Slot> begin(const QString& key, Call call) {
        auto slot = std::make_shared<Slot>();
        slots.insert(key, slot);
        calls.start(answer(slot, std::move(call), calls));
        return slot;
    }
    static Task<> answer(std::shared_ptr<Slot> slot, Call call, CallsAhead calls) {
        try {
            slot->value.emplace(co_await call());
        } catch (...) {
            slot->failure = std::current_exception();
        }
        calls.ended(slot->failure);
        slot->answered.openUp();
    }

    CallsAhead calls;
    QHash<QString, std::shared_ptr<Slot>> slots;
};
