// The rules of the agent in the background: which change of its state is told in a notification, that a
// state is told once, the off switch, the icon's mark and what closing the window and quitting do.

#include "app/background_rules.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace background {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of Notice; elsewhere a failed comparison would show raw bytes. The target appears as its number.
inline void PrintTo(const Notice& notice, std::ostream* out) {
    *out << '{' << notice.title.toStdString() << " | " << notice.text.toStdString() << " | "
         << static_cast<int>(notice.target) << '}';
}

} // namespace background

namespace {

using namespace background;

// The company in the facts below. The expected titles spell the same name out, so a change here
// must be made there too.
const QString noticeCompany = QStringLiteral("Kovra Demo Traders");

// The neutral look that the other helpers start from: signed in, no run ended, and a pending count
// that is empty, which means not read and is different from a count of zero.
AgentFacts signedInFacts() {
    return AgentFacts{
        .signedIn = true, .sessionEnd = {}, .company = noticeCompany, .lastRun = {}, .pending = {}};
}

// A signed-in look whose last run has ended. The text repeats the reason when there is one and is
// "3 errors" otherwise, so a partial run made without a reason has an empty reason but still a
// text to show.
AgentFacts withRunEnd(qint64 serial, RunOrigin origin, RunOutcome outcome,
                      std::optional<QString> reason = {}) {
    AgentFacts facts = signedInFacts();
    facts.lastRun = RunEnd{.serial = serial,
                           .origin = origin,
                           .outcome = outcome,
                           .reason = reason,
                           .text = reason.value_or(QStringLiteral("3 errors"))};
    return facts;
}

// Sets the count alone and leaves lastRun empty, so a notice that follows can only come from the
// count.
AgentFacts withPending(qint64 pending) {
    AgentFacts facts = signedInFacts();
    facts.pending = pending;
    return facts;
}

// A look without a session. The company stays filled in, because the sign-out notice names it.
// With a reason the service ended the session; std::nullopt stands for the user's own sign-out.
AgentFacts endedSession(std::optional<QString> reason) {
    AgentFacts facts;
    facts.company = noticeCompany;
    facts.sessionEnd = std::move(reason);
    return facts;
}

// The titles told, one look at the agent after another.
struct NoticeSequence {
    const char* name;
    // What the agent looks like at each step, in order, all judged with one NoticeMemory.
    std::vector<AgentFacts> looks;
    // told[i] holds the titles expected from looks[i]. An empty inner list means that the look
    // must bring no notice, so both lists need the same length.
    std::vector<std::vector<QString>> told;
};

// Compared letter for letter with what noticesFor returns, so a change of wording in the rules has
// to be repeated here.
const QString failedTitle = QStringLiteral("Sync of Kovra Demo Traders failed");
const QString partialTitle = QStringLiteral("Sync of Kovra Demo Traders finished with problems");
const QString skippedTitle = QStringLiteral("Sync of Kovra Demo Traders skipped");
const QString waitingTitle = QStringLiteral("Kovra Demo Traders: entries wait for approval");
const QString signedOutTitle = QStringLiteral("Quillset is signed out of Kovra");
const QString closedReason = QStringLiteral("Kovra Demo Traders is not open in Tally.");
const QString unreachableReason = QStringLiteral("Tally did not answer");

// Keeps the order of the notices, so the comparison is strict about order as well as content. No
// notices give an empty vector, which matches {} in the tables.
std::vector<QString> noticeTitlesOf(const QList<Notice>& notices) {
    std::vector<QString> result;
    for (const Notice& notice : notices) {
        result.push_back(notice.title);
    }
    return result;
}

// Drives noticesFor through short histories, since whether a look is news depends on what the
// memory holds from earlier looks.
TEST(BackgroundNotices, AreToldOnceForEachStateThatNeedsTheUser) {
    // The serial tells runs apart, while the reason and the outcome decide whether the state is
    // new: serials 1, 2 and 3 with one reason are told once. For waiting entries the count last
    // seen matters, also when it falls: 2 is told, 2 is not, 5 is told, 1 is not, and 3 is told
    // because it is more than 1.
    const NoticeSequence sequences[] = {
        {"a timer run that fails is told",
         {signedInFacts(), withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason)},
         {{}, {failedTitle}}},
        {"a web page's run that is partial is told",
         {withRunEnd(1, RunOrigin::webPage, RunOutcome::partial)},
         {{partialTitle}}},
        {"a skipped timer run is told",
         {withRunEnd(1, RunOrigin::timer, RunOutcome::skipped, closedReason)},
         {{skippedTitle}}},
        {"the same failure again is not told again",
         {withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason),
          withRunEnd(2, RunOrigin::timer, RunOutcome::failed, unreachableReason),
          withRunEnd(3, RunOrigin::webPage, RunOutcome::failed, unreachableReason)},
         {{failedTitle}, {}, {}}},
        {"the same run looked at twice is told once",
         {withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason),
          withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason)},
         {{failedTitle}, {}}},
        {"another reason is another state",
         {withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason),
          withRunEnd(2, RunOrigin::timer, RunOutcome::skipped, closedReason)},
         {{failedTitle}, {skippedTitle}}},
        {"after a success the same failure is news again",
         {withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason),
          withRunEnd(2, RunOrigin::timer, RunOutcome::success),
          withRunEnd(3, RunOrigin::timer, RunOutcome::failed, unreachableReason)},
         {{failedTitle}, {}, {failedTitle}}},
        {"the user's own failed run is not told, and counts as seen",
         {withRunEnd(1, RunOrigin::user, RunOutcome::failed, unreachableReason),
          withRunEnd(2, RunOrigin::timer, RunOutcome::failed, unreachableReason)},
         {{}, {}}},
        {"a run refused because another Quillset works on the company is not told and changes nothing",
         {withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason),
          withRunEnd(2, RunOrigin::timer, RunOutcome::refused, QStringLiteral("Another Quillset")),
          withRunEnd(3, RunOrigin::timer, RunOutcome::failed, unreachableReason)},
         {{failedTitle}, {}, {}}},
        {"entries found waiting are told, more entries again, the same or fewer not",
         {withPending(2), withPending(2), withPending(5), withPending(1), withPending(3)},
         {{waitingTitle}, {}, {waitingTitle}, {}, {waitingTitle}}},
        {"none waiting is no news", {withPending(0), withPending(0)}, {{}, {}}},
        {"counts not read keep what was seen",
         {withPending(2), signedInFacts(), withPending(2)},
         {{waitingTitle}, {}, {}}},
        {"a new session starts counting afresh",
         {withPending(2), AgentFacts{.company = noticeCompany}, withPending(2)},
         {{waitingTitle}, {}, {waitingTitle}}},
        {"the end of the session by the service is told once",
         {signedInFacts(), endedSession(QStringLiteral("Your session has expired. Sign in again.")),
          endedSession(QStringLiteral("Your session has expired. Sign in again."))},
         {{}, {signedOutTitle}, {}}},
        {"the user's own sign-out is not told", {signedInFacts(), endedSession(std::nullopt)}, {{}, {}}},
        {"a session that ends again after a new sign-in is told again",
         {endedSession(QStringLiteral("Invalid Session")), signedInFacts(),
          endedSession(QStringLiteral("Invalid Session"))},
         {{signedOutTitle}, {}, {signedOutTitle}}},
    };
    for (const NoticeSequence& sequence : sequences) {
        // A fresh memory for each sequence. With a shared one, the failure seen in one sequence
        // would silence the same failure in the next.
        NoticeMemory memory;
        // Must come before the inner loop, which indexes told by the position in looks. A mismatch
        // ends the whole test, so later sequences are not run.
        ASSERT_EQ(sequence.looks.size(), sequence.told.size()) << sequence.name;
        for (std::size_t look = 0; look < sequence.looks.size(); ++look) {
            EXPECT_EQ(noticeTitlesOf(noticesFor(memory, sequence.looks[look], true)), sequence.told[look])
                << sequence.name << ", look " << look;
        }
    }
}

// Checks whole notices, with text and target, where the sequences above compare titles only. One
// memory runs through the steps, so their order matters.
TEST(BackgroundNotices, NameTheCompanyAndLeadToTheScreenTheyAreAbout) {
    NoticeMemory memory;
    EXPECT_EQ(
        noticesFor(memory, withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason), true),
        (QList<Notice>{{failedTitle, unreachableReason, NoticeTarget::status}}));
    (void)noticesFor(memory, withPending(0), true);
    // The look before saw zero, so 1 is an increase and is told, in the singular.
    EXPECT_EQ(noticesFor(memory, withPending(1), true),
              (QList<Notice>{{waitingTitle, QStringLiteral("1 entry waits for your approval."),
                              NoticeTarget::approvals}}));
    // From 1 to 4 is an increase again, this time in the plural.
    EXPECT_EQ(noticesFor(memory, withPending(4), true),
              (QList<Notice>{{waitingTitle, QStringLiteral("4 entries wait for your approval."),
                              NoticeTarget::approvals}}));
    // The text joins the service's own reason with a sentence on what stops meanwhile, and the
    // notice leads to signing in.
    EXPECT_EQ(
        noticesFor(memory, endedSession(QStringLiteral("Your session has expired. Sign in again.")), true),
        (QList<Notice>{{signedOutTitle,
                        QStringLiteral("Your session has expired. Sign in again. Until then Kovra Demo "
                                       "Traders is not synced."),
                        NoticeTarget::signIn}}));
}

// The last argument of noticesFor is the switch. Off, it must return nothing and still update the
// memory, or switching on would release a burst of old notices.
TEST(BackgroundNotices, SwitchedOffTellNothingAndOldNewsStaysOld) {
    NoticeMemory memory;
    EXPECT_TRUE(noticesFor(memory, withPending(1), false).isEmpty());
    // The count rises from 1 to 3, which would be told if the switch were on.
    EXPECT_TRUE(noticesFor(memory, withPending(3), false).isEmpty());
    EXPECT_TRUE(
        noticesFor(memory, withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason), false)
            .isEmpty());
    EXPECT_TRUE(noticesFor(memory, endedSession(QStringLiteral("Invalid Session")), false).isEmpty());
    // Switched on again, what happened while off is not told afresh.
    EXPECT_TRUE(noticesFor(memory, endedSession(QStringLiteral("Invalid Session")), true).isEmpty());
    // The run with serial 1 was already seen while the switch was off, so it stays silent even
    // though a session end was looked at in between.
    AgentFacts again = withRunEnd(1, RunOrigin::timer, RunOutcome::failed, unreachableReason);
    EXPECT_TRUE(noticesFor(memory, again, true).isEmpty());
    // A new serial makes this a different run with the same failure, so it is the remembered
    // reason that keeps it quiet, not the serial.
    again.lastRun->serial = 2;
    EXPECT_TRUE(noticesFor(memory, again, true).isEmpty()) << "the same failure as the one seen while off";
}

// The mark follows the current facts alone and needs no memory. It differs from the notices: the
// user's own failed run marks the icon though it is not told, while partial and skipped runs are
// told but leave no mark.
TEST(BackgroundIcon, IsMarkedWhileTheLastRunFailedOrEntriesWait) {
    struct Case {
        const char* name;
        AgentFacts facts;
        bool marked;
    };
    // Keeps a count of 3 but drops the session, to show that the count marks the icon only while
    // signed in.
    AgentFacts signedOutWaiting = withPending(3);
    signedOutWaiting.signedIn = false;
    const Case cases[] = {
        {"nothing run yet", signedInFacts(), false},
        {"the last run succeeded", withRunEnd(1, RunOrigin::timer, RunOutcome::success), false},
        {"the last run failed", withRunEnd(1, RunOrigin::user, RunOutcome::failed, unreachableReason), true},
        {"the last run was partial", withRunEnd(1, RunOrigin::timer, RunOutcome::partial), false},
        {"the last run was skipped", withRunEnd(1, RunOrigin::timer, RunOutcome::skipped, closedReason),
         false},
        {"entries wait", withPending(2), true},
        {"none wait", withPending(0), false},
        {"counts of a session that is over", signedOutWaiting, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(iconMarked(item.facts), item.marked) << item.name;
    }
}

// Goes through the eight combinations of the three conditions.
TEST(BackgroundClose, HidesOnlyWhileSignedInWithANotificationAreaAndNeverEndsARun) {
    struct Case {
        bool signedIn;
        bool tray;
        bool running;
        // The step expected when the window is closed.
        CloseStep close;
    };
    // With a session and a notification area the window hides, whether or not a run is going. If
    // either is missing the run decides: {true, false, true} has no icon to come back from, so it
    // asks before ending, and {true, false, false} ends at once.
    const Case cases[] = {
        {true, true, false, CloseStep::hide},  {true, true, true, CloseStep::hide},
        {false, true, false, CloseStep::end},  {false, true, true, CloseStep::askThenEnd},
        {true, false, false, CloseStep::end},  {true, false, true, CloseStep::askThenEnd},
        {false, false, false, CloseStep::end}, {false, false, true, CloseStep::askThenEnd},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(closeStep(item.signedIn, item.tray, item.running), item.close)
            << "signed in " << item.signedIn << ", tray " << item.tray << ", running " << item.running;
    }
    // Quitting never hides, so only a run in progress matters: it leads to the question first.
    EXPECT_EQ(quitStep(false), CloseStep::end);
    EXPECT_EQ(quitStep(true), CloseStep::askThenEnd);
    EXPECT_EQ(backgroundNotice().text,
              QStringLiteral("Quillset keeps syncing in the background. Quit it from the icon's menu."));
}

} // namespace
