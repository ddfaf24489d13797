// How the operations that talk to the service end when it fails them: an ended session signs out with
// the expiry, whichever operation finds it, and only then; a network failure of a button's operation is
// told in the log and in the message; a write that stops keeps its reason for the window.

#include "controller_fixture.h"

using controller_testing::company;
using controller_testing::ControllerTest;
using controller_testing::RealTallyTest;
using testing_support::runTask;

namespace {

// The exact text that message() and sessionEnd() must hold after an expiry. The last test uses it
// the other way round, to show that a plain sign-out does not produce it.
const QString expired = QStringLiteral("Your session has expired. Sign in again.");

using ControllerFailures = RealTallyTest;

// Wraps linkOldEntries so that a test can start it without waiting and still see when it ends. The
// company is taken by value and so lives in the coroutine's own frame, while controller and ended
// are bare pointers that must outlive the task.
Task<> countOldEntries(AppController* controller, TallyCompany chosen, bool* ended) {
    (void)co_await controller->linkOldEntries(std::move(chosen));
    *ended = true;
}

// An operation of a button of the SYNC section, run on the selected company.
struct Operation {
    const char* name;
    std::function<void(AppController&, const TallyCompany&)> run;
    // What both the message and the last log line must begin with when this operation fails.
    const char* logPrefix;
};

// Both entries have to reach the register path, because the network failure test sets its fault on
// that path alone.
const Operation operations[] = {
    {"company id", [](AppController& c, const TallyCompany& t) { (void)runTask(c.companyId(t)); },
     "Approvals: "},
    {"linking", [](AppController& c, const TallyCompany& t) { (void)runTask(c.linkOldEntries(t)); },
     "Linking old entries: "},
};

TEST_F(ControllerFailures, AnEndedSessionSignsOutWhicheverOperationFindsIt) {
    const TallyCompany chosen = *controller->selected();
    // Read while the session still works, since readWaiting needs the id after the session has
    // been expired.
    const qint64 id = *runTask(controller->companyId(chosen));
    const std::pair<const char*, std::function<void()>> finders[] = {
        {"company id", [&] { (void)runTask(controller->companyId(chosen)); }},
        {"waiting counts", [&] { runTask(controller->readWaiting(id)); }},
        {"linking", [&] { (void)runTask(controller->linkOldEntries(chosen)); }},
        {"write", [&] { (void)runTask(controller->pullApproved(chosen)); }},
        {"two-way switch", [&] { (void)runTask(controller->setTwoWay(true)); }},
        {"sync", [&] { runTask(controller->syncNow(), std::chrono::minutes(2)); }},
        {"poll", [&] { runTask(controller->poll()); }},
    };
    // Each round needs a signed-in controller: the fixture's SetUp provides it for the first, and
    // the signIn() at the end of a round for the next.
    for (const auto& [name, find] : finders) {
        QList<bool> told;
        // The lambda holds a reference to this round's list, so the connection must be cut before
        // the round ends. Left in place, it would write to a destroyed list in the next round.
        const QMetaObject::Connection watching =
            QObject::connect(controller.get(), &AppController::signedInChanged,
                             [&told](bool signedIn) { told.append(signedIn); });
        service.expireSessions();
        find();
        QObject::disconnect(watching);
        EXPECT_FALSE(controller->signedIn()) << name;
        EXPECT_EQ(controller->message(), expired) << name;
        EXPECT_FALSE(controller->syncTimer() || controller->pollTimer()) << name << ": the timers stop";
        EXPECT_EQ(controller->updateTimer(), nullptr) << name;
        // Comparing the whole list also catches a repeated signal: two sign-outs would give
        // {false, false} and fail.
        EXPECT_EQ(told, QList<bool>{false}) << name << ": signed out once";
        EXPECT_EQ(controller->sessionEnd(), expired) << name;
        EXPECT_FALSE(controller->busy() || controller->syncing()) << name;
        // Tasks of the ended session must finish before a new one begins, or they could still act
        // on it.
        settle();
        signIn();
        EXPECT_FALSE(controller->sessionEnd()) << name << ": a new session forgets why the last one ended";
    }
    // The write read the two-way state as the session ended: the log names the session, not the state.
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Get from Kovra stopped: ") + expired));
    EXPECT_FALSE(
        logTexts().contains(QStringLiteral("Get from Kovra stopped: Two-way sync is off for this firm")));
}

TEST_F(ControllerFailures, ANetworkFailureIsToldInTheLogAndTheMessage) {
    const TallyCompany chosen = *controller->selected();
    for (const Operation& operation : operations) {
        service.setFault("/account/tally/company/register", kovrasim::Fault::breakOff());
        operation.run(*controller, chosen);
        ASSERT_TRUE(controller->message()) << operation.name;
        const QString told = *controller->message();
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(operation.logPrefix))) << told.toStdString();
        // The prefix alone is not enough, a cause must follow it: "Approvals: " has 11 characters,
        // so the message needs at least 12.
        EXPECT_GT(told.size(), qsizetype(qstrlen(operation.logPrefix))) << operation.name;
        EXPECT_EQ(logTexts().last(), told) << operation.name;
        EXPECT_TRUE(controller->signedIn()) << operation.name;
        service.clearFaults();
    }
}

TEST_F(ControllerFailures, CountsThatTheNetworkFailsAreAbsentWithALogLine) {
    const qint64 id = *runTask(controller->companyId(*controller->selected()));
    // A first read that succeeds fills the counts, so their absence later shows that the failed
    // read cleared them.
    runTask(controller->readWaiting(id));
    ASSERT_TRUE(controller->waiting());
    service.setFault("/account/tally/stage/list", kovrasim::Fault::breakOff());
    runTask(controller->readWaiting(id));
    EXPECT_FALSE(controller->waiting());
    EXPECT_TRUE(logTexts().last().startsWith(QStringLiteral("Waiting counts: not read (")))
        << logTexts().last().toStdString();
    EXPECT_TRUE(controller->signedIn());
}

TEST_F(ControllerFailures, AWriteThatStopsKeepsItsReasonUntilAWriteEndsWell) {
    const TallyCompany chosen = *controller->selected();
    // An empty result means that the switch went through, hence ASSERT_FALSE for turning it off as
    // well as on.
    ASSERT_FALSE(runTask(controller->setTwoWay(false)));
    EXPECT_FALSE(runTask(controller->pullApproved(chosen)));
    ASSERT_TRUE(controller->lastWriteStop());
    EXPECT_EQ(controller->lastWriteStop()->reason, QStringLiteral("Two-way sync is off for this firm"));
    EXPECT_TRUE(controller->lastWriteStop()->at.isValid());
    EXPECT_FALSE(controller->lastSummary()) << "a write is no sync run";

    ASSERT_FALSE(runTask(controller->setTwoWay(true)));
    EXPECT_TRUE(runTask(controller->pullApproved(chosen)));
    EXPECT_FALSE(controller->lastWriteStop());

    // The successful write has cleared the reason, so a second stop is needed. Without it the
    // check after signOut() would pass whatever signOut() did.
    ASSERT_FALSE(runTask(controller->setTwoWay(false)));
    EXPECT_FALSE(runTask(controller->pullApproved(chosen)));
    ASSERT_TRUE(controller->lastWriteStop());
    controller->signOut();
    EXPECT_FALSE(controller->lastWriteStop()) << "sign-out forgets it, as it forgets the last run";
}

TEST_F(ControllerFailures, ASignOutWhileAnOperationWaitsIsNoExpiry) {
    // The 300 ms delay keeps the linking waiting for its reply while signOut() runs.
    service.setFault("/account/tally/company/register",
                     kovrasim::Fault::slow(std::chrono::milliseconds(300)));
    bool ended = false;
    startDetached(countOldEntries(controller.get(), *controller->selected(), &ended),
                  QStringLiteral("linking"));
    controller->signOut();
    // The task writes to the local flag, so the test waits for it to end before leaving the scope.
    testing_support::waitUntil([&] { return ended; }, std::chrono::seconds(10));
    ASSERT_TRUE(ended);
    EXPECT_FALSE(controller->signedIn());
    EXPECT_NE(controller->message(), expired) << "the user signed out; nothing expired";
}

} // namespace
