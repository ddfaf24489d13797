/*
 * Governs work that runs ahead of the vouchers: Room limits how many callers are inside at once, a
 * counter tells when started work has ended, and a line per key makes vouchers take turns. Waiting
 * goes through Gate, which resumes the waiting coroutines inside openUp, so shared state has to be
 * in order before a gate opens. Nothing is locked, so all of it must stay on one thread. State is
 * held by shared pointers and can outlive the CallsAhead that made it.
 */
#include "sync/calls_ahead.h"

#include "common/failures.h"

#include <algorithm>

namespace {

// A voucher's place in the line of one key.
struct Place {
    QString voucher;
    // Opened when the voucher leaves this place; turn waits on it.
    Gate gone;
};

// Opens the gates of the places, which the caller has already taken out of their lines.
void letGoOf(const QList<std::shared_ptr<Place>>& places) {
    for (const std::shared_ptr<Place>& place : places) {
        place->gone.openUp();
    }
}

} // namespace

void Gate::openUp() {
    open = true;
    // Those let go on may let go of the gate itself: nothing of it is touched after the first of them.
    const std::vector<std::coroutine_handle<>> resumed = std::exchange(waiting, {});
    for (const std::coroutine_handle<> waiter : resumed) {
        waiter.resume();
    }
}

struct CallsAhead::State {
    explicit State(int inFlight)
        : inFlight(inFlight) {}

    int inFlight;
    int inRoom = 0;
    // Those waiting for a place, in the order they asked.
    std::deque<std::shared_ptr<Gate>> waitingForRoom;
    int underWay = 0;
    // Opened when the last work under way ends; present only while someone waits for that.
    std::shared_ptr<Gate> idle;
    bool closed = false;
    qint64 unansweredEnded = 0;
    qint64 unansweredMet = 0;
    QHash<QString, QList<std::shared_ptr<Place>>> lines;
    // The way back from a voucher to its keys. A key can linger here after letGo was called for
    // that key only, so letGo has to cope with keys that no longer have a place.
    QHash<QString, QStringList> keysOf;

    // A place is handed to the first in line, or else freed.
    void leave() {
        // With a limit of 2, both places taken and one caller waiting, leaving keeps inRoom at 2;
        // with no one waiting it drops to 1.
        if (waitingForRoom.empty()) {
            --inRoom;
            return;
        }
        const std::shared_ptr<Gate> next = waitingForRoom.front();
        waitingForRoom.pop_front();
        next->openUp();
    }

    void finished() {
        if (--underWay == 0 && idle) {
            const std::shared_ptr<Gate> gate = std::exchange(idle, nullptr);
            gate->openUp();
        }
    }
};

Task<> CallsAhead::counted(std::shared_ptr<State> state, Task<> work) {
    // The failure is held back so that finished runs on both outcomes; otherwise settled would go
    // on waiting for work that has failed.
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    state->finished();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

CallsAhead::Room::Room(std::shared_ptr<State> state)
    : state(std::move(state)) {}

CallsAhead::Room::~Room() {
    if (state) {
        // The pointer is emptied before leave resumes anyone, and a Room that was moved from holds
        // none, so a place is given back once.
        std::exchange(state, nullptr)->leave();
    }
}

CallsAhead::Room::Room(Room&& other) noexcept
    : state(std::exchange(other.state, nullptr)) {}

CallsAhead::Room& CallsAhead::Room::operator=(Room&& other) noexcept {
    if (this != &other) {
        if (state) {
            std::exchange(state, nullptr)->leave();
        }
        state = std::exchange(other.state, nullptr);
    }
    return *this;
}

// A limit below 1 would leave enter waiting with no one inside to leave.
CallsAhead::CallsAhead(int inFlight)
    : state(std::make_shared<State>(std::max(inFlight, 1))) {}

Task<CallsAhead::Room> CallsAhead::enter() {
    const std::shared_ptr<State> shared = state;
    if (shared->inRoom < shared->inFlight && shared->waitingForRoom.empty()) {
        ++shared->inRoom;
        co_return Room(shared);
    }
    // The place of whoever leaves passes to this one as it is.
    const auto gate = std::make_shared<Gate>();
    shared->waitingForRoom.push_back(gate);
    co_await gate->opened();
    co_return Room(shared);
}

void CallsAhead::start(Task<> work) {
    // Counted before it starts, since the work may end at once and finished would then lower a
    // count not yet raised.
    ++state->underWay;
    startDetached(counted(state, std::move(work)), QStringLiteral("Work ahead of the vouchers"));
}

void CallsAhead::close() {
    state->closed = true;
    QList<std::shared_ptr<Place>> places;
    for (const QList<std::shared_ptr<Place>>& line : std::as_const(state->lines)) {
        places.append(line);
    }
    // The lines are emptied before the gates open, as resumed turns run right away; they then see
    // closed and answer false.
    state->lines.clear();
    state->keysOf.clear();
    letGoOf(places);
}

bool CallsAhead::closed() const {
    return state->closed;
}

Task<> CallsAhead::settled() {
    const std::shared_ptr<State> shared = state;
    // Checked again after each wake, because another resumed waiter may have started new work.
    while (shared->underWay > 0) {
        if (!shared->idle) {
            shared->idle = std::make_shared<Gate>();
        }
        const std::shared_ptr<Gate> gate = shared->idle;
        co_await gate->opened();
    }
}

qint64 CallsAhead::unansweredNotMet() const {
    return state->unansweredEnded - state->unansweredMet;
}

void CallsAhead::ended(const std::exception_ptr& failure) {
    const std::optional<ApiException> refusal = refusalOf(failure);
    if (refusal && refusal->unanswered()) {
        ++state->unansweredEnded;
    }
}

void CallsAhead::met(const std::exception_ptr& failure) {
    const std::optional<ApiException> refusal = refusalOf(failure);
    if (refusal && refusal->unanswered()) {
        ++state->unansweredMet;
    }
}

void CallsAhead::lineUp(const QString& key, const QString& voucher) {
    if (state->closed) {
        return;
    }
    state->lines[key].append(std::make_shared<Place>(Place{voucher, {}}));
    state->keysOf[voucher].append(key);
}

Task<bool> CallsAhead::turn(QString key, QString voucher) {
    const std::shared_ptr<State> shared = state;
    // A copy of the line, so letGo can change the original during the waits. With A, B and C in
    // line, C waits for A, then B; a voucher without a place waits for all in the copy.
    const QList<std::shared_ptr<Place>> line = shared->lines.value(key);
    for (const std::shared_ptr<Place>& place : line) {
        if (place->voucher == voucher) {
            break;
        }
        co_await place->gone.opened();
    }
    co_return !shared->closed;
}

void CallsAhead::letGo(const QString& voucher, const std::optional<QString>& only) {
    QList<std::shared_ptr<Place>> gone;
    const QStringList keys = only ? QStringList{*only} : state->keysOf.take(voucher);
    for (const QString& key : keys) {
        const auto line = state->lines.find(key);
        if (line == state->lines.end()) {
            continue;
        }
        // Backwards, so that removing a place does not shift those still to be checked.
        for (qsizetype index = line->size() - 1; index >= 0; --index) {
            if (line->at(index)->voucher == voucher) {
                gone.append(line->takeAt(index));
            }
        }
        if (line->isEmpty()) {
            state->lines.erase(line);
        }
    }
    // Opened last, because resumed vouchers may line up or let go themselves and change the lines.
    letGoOf(gone);
}
