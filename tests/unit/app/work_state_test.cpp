// The busy and syncing flags and their one guard: however an operation that holds a flag ends, the flag is
// clear again and its change is told once each way; the message is told when it changes.

#include "app/work_state.h"
#include "common/failures.h"
#include "run_task.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Flag = WorkState::Flag;
using namespace std::chrono_literals;

// What a watcher of the state heard, in order.
struct HeardFlags {
    QList<bool> busy;
    QList<bool> syncing;
    int messages = 0;

    // The connections have no context object and capture this, so they last as long as the state
    // does. Declare the listener after the state and don't copy or move it: the state must not
    // signal once the listener is gone.
    explicit HeardFlags(WorkState& state) {
        QObject::connect(&state, &WorkState::busyChanged, [this](bool on) { busy.append(on); });
        QObject::connect(&state, &WorkState::syncingChanged, [this](bool on) { syncing.append(on); });
        QObject::connect(&state, &WorkState::messageChanged, [this] { ++messages; });
    }
};

// The hold is a local of the coroutine, so it lives in its frame across the wait and lets go only
// when the body ends. The state comes in as a pointer and must outlive the task.
Task<> holdAcrossAWait(WorkState* state, Flag flag) {
    const FlagHold hold(*state, flag);
    co_await QCoro::sleepFor(1ms);
}

Task<> holdAndFailAfterAWait(WorkState* state, Flag flag) {
    const FlagHold hold(*state, flag);
    co_await QCoro::sleepFor(1ms);
    // Unwinding the body destroys the hold before the failure is handed to whoever awaits the
    // task.
    throw NetworkFailure(QStringLiteral("The line broke"));
}

Task<> holdAndReturnEarly(WorkState* state, Flag flag, bool early) {
    const FlagHold hold(*state, flag);
    if (early) {
        co_return;
    }
    co_await QCoro::sleepFor(1ms);
}

Task<> holdAndFailAtOnce(WorkState* state, Flag flag) {
    const FlagHold hold(*state, flag);
    throw NetworkFailure(QStringLiteral("Refused before the first wait"));
    // Never reached, but it makes this function a coroutine. Without it the throw would come
    // straight out of the call, and the case would be the same as holdAndThrow.
    co_return;
}

void holdAndThrow(WorkState& state, Flag flag) {
    const FlagHold hold(state, flag);
    throw NetworkFailure(QStringLiteral("Failed in plain code"));
}

TEST(FlagHold, HoweverTheOperationEndsTheFlagIsClearAndToldOnceEachWay) {
    struct Ending {
        const char* name;
        std::function<void(WorkState&, Flag)> run;
    };
    // The endings that throw expect the failure inside their own lambda, so the checks in the loop
    // below still run after them.
    const Ending endings[] = {
        {"ends after a wait", [](WorkState& s, Flag f) { testing_support::runTask(holdAcrossAWait(&s, f)); }},
        {"throws after a wait",
         [](WorkState& s, Flag f) {
             EXPECT_THROW(testing_support::runTask(holdAndFailAfterAWait(&s, f)), NetworkFailure);
         }},
        {"throws before its first wait",
         [](WorkState& s, Flag f) {
             EXPECT_THROW(testing_support::runTask(holdAndFailAtOnce(&s, f)), NetworkFailure);
         }},
        {"returns early",
         [](WorkState& s, Flag f) { testing_support::runTask(holdAndReturnEarly(&s, f, true)); }},
        {"returns late",
         [](WorkState& s, Flag f) { testing_support::runTask(holdAndReturnEarly(&s, f, false)); }},
        {"throws in plain code",
         [](WorkState& s, Flag f) { EXPECT_THROW(holdAndThrow(s, f), NetworkFailure); }},
        {"is let go early",
         [](WorkState& s, Flag f) {
             FlagHold hold(s, f);
             // The hold is still destroyed at the end of the lambda. The loop expects exactly
             // true, false, so that destructor must not tell a second false.
             hold.release();
             EXPECT_FALSE(s.busy() || s.syncing()) << "clear from the release on";
         }},
    };
    for (const Ending& ending : endings) {
        for (const Flag flag : {Flag::busy, Flag::syncing}) {
            SCOPED_TRACE(ending.name);
            // A new state for each of the 14 runs, seven endings by two flags, so the heard lists
            // start empty.
            WorkState state;
            const HeardFlags heard(state);
            ending.run(state, flag);
            EXPECT_FALSE(state.busy());
            EXPECT_FALSE(state.syncing());
            const QList<bool>& told = flag == Flag::busy ? heard.busy : heard.syncing;
            const QList<bool>& other = flag == Flag::busy ? heard.syncing : heard.busy;
            // The parentheses keep the macro from splitting the braced list at its comma.
            EXPECT_EQ(told, (QList<bool>{true, false}));
            EXPECT_TRUE(other.isEmpty());
        }
    }
}

TEST(FlagHold, AFlagKeptSetStaysSetAfterItsHolderGoes) {
    WorkState state;
    const HeardFlags heard(state);
    {
        FlagHold hold(state, Flag::busy);
        hold.keepSet();
    }
    EXPECT_TRUE(state.busy());
    EXPECT_EQ(heard.busy, QList<bool>{true});
}

// Sign-in starts the company listing under its own busy and ends first: the flags are not counted, and
// the end of either holder clears busy, as the end of either operation always did.
TEST(FlagHold, TheEndOfEitherHolderClearsTheFlag) {
    WorkState state;
    const HeardFlags heard(state);
    // Held by pointer so that it can end before the second; plain locals would go in reverse
    // order.
    auto first = std::make_unique<FlagHold>(state, Flag::busy);
    const FlagHold second(state, Flag::busy);
    first.reset();
    EXPECT_FALSE(state.busy());
    // The second hold is still alive here. Taking a flag already set told nothing, or the list
    // would read true, true, false.
    EXPECT_EQ(heard.busy, (QList<bool>{true, false}));
}

TEST(WorkState, TheMessageIsToldOnlyWhenItChanges) {
    WorkState state;
    const HeardFlags heard(state);
    // A new state has no message, so clearing it is no change.
    state.setMessage(std::nullopt);
    EXPECT_EQ(heard.messages, 0);
    state.setMessage(QStringLiteral("Pick a Tally company first"));
    state.setMessage(QStringLiteral("Pick a Tally company first"));
    EXPECT_EQ(heard.messages, 1);
    // Clearing a set message counts as a change, which brings the count from 1 to 2.
    state.setMessage(std::nullopt);
    EXPECT_EQ(heard.messages, 2);
    EXPECT_FALSE(state.message());
}

} // namespace
