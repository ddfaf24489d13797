/*
 * Drives AppController from outside, through the store, a scripted Tally and a simulated service
 * that the fixture provides, and checks what a user would see: its fields, log lines, timers and
 * messages. Most tests first script the Tally listing, then sign in, because signing in lists
 * companies and may pick one. Values read at construction have to be in the store before
 * makeController(). Work that is not awaited is waited for with settle(), or kept in progress on
 * purpose with startHeldRun() and ended with release(). Failures are brought about by faults in
 * the service, a locked store or an address that refuses.
 */
#include "controller_fixture.h"

#include "common/product.h"
#include "download_area.h"

#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>

using controller_testing::company;
using controller_testing::ControllerTest;
using controller_testing::LockedStore;
using testing_support::runTask;

namespace {

using namespace std::chrono_literals;

// ASSERT_TRUE needs a function that returns void, and on a timeout it leaves only this helper; the
// failure is recorded and the caller goes on.
void spinUntil(const std::function<bool()>& condition) {
    ASSERT_TRUE(testing_support::waitUntil(condition, 10s));
}

// Starts a sync run that stays in progress, waiting for its listing, until the test releases it.
void startHeldRun(AppController& controller, controller_testing::ScriptedTally& tally) {
    // Set before the run starts, so that the run's own listing is the one that waits.
    tally.hold = true;
    const int held = tally.held;
    // The run reads Tally through its own client; with the scripted listing nothing answers there.
    controller.setTallyUrl(testing_support::refusedUrl());
    // Not awaited: the run cannot end before release(), so waiting for it here would never return.
    startDetached(controller.syncNow(), QStringLiteral("held run"));
    // Compared with the count taken before the start, so that a listing held earlier is not
    // mistaken for this one.
    spinUntil([&] { return tally.held == held + 1; });
    ASSERT_TRUE(controller.syncing());
}

// Lets the held listing answer and waits for the run to end. Each test that calls startHeldRun()
// calls this before it finishes, so no run is left going when the fixture is torn down.
void release(AppController& controller, controller_testing::ScriptedTally& tally) {
    tally.hold = false;
    spinUntil([&] { return !controller.syncing(); });
}

// --- construction, log, listeners ---

TEST_F(ControllerTest, WithNothingStoredEveryFieldStartsAtItsDefault) {
    EXPECT_EQ(controller->apiUrl(), product::defaultServiceUrl);
    EXPECT_EQ(controller->api().baseUrl(), product::defaultServiceUrl);
    EXPECT_EQ(controller->tallyUrl(), QStringLiteral("http://localhost:9000"));
    EXPECT_EQ(controller->username(), QString());
    EXPECT_EQ(controller->interval(), 30);
    EXPECT_FALSE(controller->companyGuid());
    EXPECT_FALSE(controller->signedIn());
    EXPECT_FALSE(controller->busy());
    EXPECT_FALSE(controller->syncing());
    EXPECT_FALSE(controller->message());
    EXPECT_TRUE(controller->log().isEmpty());
    EXPECT_EQ(controller->updateTimer(), nullptr);
}

// An interval outside 0, 2, 5, 10 and 30 falls back to 30: both 7 and -5 do. Zero is a real choice
// and must not be taken for a missing value.
TEST_F(ControllerTest, StoredSettingsAreReadAtConstructionAndOnlyTheFiveIntervalsAreTaken) {
    struct Row {
        qint64 stored;
        qint64 taken;
    };
    for (const Row row :
         {Row{7, 30}, Row{0, 0}, Row{2, 2}, Row{5, 5}, Row{10, 10}, Row{30, 30}, Row{-5, 30}}) {
        store->setInteger(QStringLiteral("interval"), row.stored);
        store->setText(QStringLiteral("apiUrl"), serviceUrl());
        store->setText(QStringLiteral("tallyUrl"), QStringLiteral("http://tally.local:9999"));
        store->setText(QStringLiteral("username"), QStringLiteral("asha"));
        store->setText(QStringLiteral("company"), QStringLiteral("guid-1"));
        // Builds the controller anew for the row; it has to follow the writes above, because the
        // settings are taken at construction.
        makeController();
        EXPECT_EQ(controller->interval(), row.taken) << "stored " << row.stored;
        EXPECT_EQ(controller->apiUrl(), serviceUrl());
        EXPECT_EQ(controller->api().baseUrl(), serviceUrl());
        EXPECT_EQ(controller->tallyUrl(), QStringLiteral("http://tally.local:9999"));
        EXPECT_EQ(controller->username(), QStringLiteral("asha"));
        EXPECT_EQ(controller->companyGuid(), QStringLiteral("guid-1"));
        // the stored value stays until the user picks an interval
        EXPECT_EQ(store->integer(QStringLiteral("interval")), row.stored);
    }
}

TEST_F(ControllerTest, LogLinesCarryTheTimeAndTwoSpacesAndKeepTheNewest300) {
    int notifications = 0;
    QObject::connect(controller.get(), &AppController::logAppended, [&] { ++notifications; });
    for (int line = 1; line <= 301; ++line) {
        controller->addLog(QStringLiteral("line %1").arg(line));
    }
    // The signal comes for each added line, including the one that pushes the oldest out.
    EXPECT_EQ(notifications, 301);
    ASSERT_EQ(controller->log().size(), 300);
    static const QRegularExpression shape(QStringLiteral(R"(^\d\d:\d\d:\d\d  line 2$)"));
    EXPECT_TRUE(shape.match(controller->log().first()).hasMatch()) << controller->log().first().toStdString();
    EXPECT_TRUE(controller->log().last().endsWith(QStringLiteral("  line 301")));
    // Counts lines ever added, not lines kept, so it goes on rising once the log is full.
    EXPECT_EQ(controller->logLinesAdded(), 301);
}

TEST_F(ControllerTest, ListenersRunInTheOrderAddedAndARemovedOneNoLonger) {
    QStringList calls;
    QObject::connect(controller.get(), &AppController::logAppended,
                     [&] { calls.append(QStringLiteral("first")); });
    // The connection is kept because a lambda has no name to disconnect by; the handle removes
    // this one listener and leaves the others.
    const QMetaObject::Connection second = QObject::connect(controller.get(), &AppController::logAppended,
                                                            [&] { calls.append(QStringLiteral("second")); });
    QObject::connect(controller.get(), &AppController::logAppended,
                     [&] { calls.append(QStringLiteral("third")); });
    controller->addLog(QStringLiteral("one"));
    QObject::disconnect(second);
    controller->addLog(QStringLiteral("two"));
    // The first log line reaches three listeners and the second only two, with the order of the
    // remaining ones unchanged.
    EXPECT_EQ(calls, (QStringList{"first", "second", "third", "first", "third"}));
}

// --- sign-in ---

TEST_F(ControllerTest, SignInOpensTheSessionStoresTheTrimmedNamesAndStartsWhatASignedInAgentRuns) {
    // Scripted before signing in, because the listing that follows the sign-in is what picks the
    // company.
    tally->list({company("Kovra Demo Traders", "guid-demo")});
    // The address and the user name carry blanks on purpose: the fields and the store must both
    // hold them trimmed.
    runTask(controller->signIn(QStringLiteral("  ") + serviceUrl() + QStringLiteral(" "),
                               QStringLiteral(" demo "), QStringLiteral("demo")));
    EXPECT_TRUE(controller->signedIn());
    EXPECT_FALSE(controller->busy());
    EXPECT_FALSE(controller->message());
    EXPECT_EQ(controller->firmName(), QStringLiteral("Kovra Demo Traders"));
    EXPECT_EQ(controller->apiUrl(), serviceUrl());
    EXPECT_EQ(controller->username(), QStringLiteral("demo"));
    EXPECT_EQ(store->text(QStringLiteral("apiUrl")), serviceUrl());
    EXPECT_EQ(store->text(QStringLiteral("username")), QStringLiteral("demo"));
    EXPECT_TRUE(controller->api().signedIn());
    // Checked before settle(): the timers exist as soon as the sign-in returns, while the reads it
    // started may still be going on.
    ASSERT_NE(controller->updateTimer(), nullptr);
    // Waits for the listing and the reads that the sign-in started but did not wait for; the
    // checks below depend on their results.
    settle();
    // the listing after sign-in picked the only company; the reads after it filled branches and two-way
    EXPECT_EQ(controller->companyGuid(), QStringLiteral("guid-demo"));
    EXPECT_EQ(store->text(QStringLiteral("company")), QStringLiteral("guid-demo"));
    EXPECT_EQ(store->text(QStringLiteral("companyName")), QStringLiteral("Kovra Demo Traders"));
    ASSERT_EQ(controller->branches().size(), 1);
    EXPECT_EQ(controller->branches().first().name, QStringLiteral("Head Office"));
    EXPECT_EQ(controller->branches().first().idText(), QStringLiteral("1"));
    ASSERT_TRUE(controller->twoWayState());
    EXPECT_TRUE(controller->twoWayState()->enabled);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Tally: 1 company(ies) found")));
}

TEST_F(ControllerTest, ASignInThatNobodyAwaitsIsInFlightUntilItEnds) {
    tally->list({company("Kovra Demo Traders", "guid-demo")});
    // The delay keeps the sign-in open long enough to be seen in flight.
    service.setFault("/ca/login", kovrasim::Fault::slow(std::chrono::milliseconds(300)));
    startDetached(controller->signIn(serviceUrl(), QStringLiteral("demo"), QStringLiteral("demo")),
                  QStringLiteral("sign-in"));
    // At least one, not exactly one, so the check does not depend on how the sign-in divides its
    // work.
    EXPECT_GE(controller->tasksInFlight(), 1) << "the sign-in waits for the service";
    settle();
    EXPECT_TRUE(controller->signedIn()) << "settling waited for the sign-in to end";
    EXPECT_EQ(controller->tasksInFlight(), 0);
}

TEST_F(ControllerTest, AFailedSignInShowsWhyAndKeepsThePreviousClient) {
    struct Row {
        const char* name;
        QString address;
        const char* user;
        const char* password;
        QString expected;
    };
    // The blanks around the address come back in the expected message, which quotes it as it was
    // typed. Plain http to this machine passes the address rule, so this row fails only at the
    // connection, unlike the last one.
    const QString refused = QStringLiteral(" http://127.0.0.1:1 ");
    const Row rows[] = {
        {"wrong password", serviceUrl(), "demo", "nope", QStringLiteral("Invalid username or password")},
        {"nothing at the address", refused, "demo", "demo",
         QStringLiteral("Could not reach  http://127.0.0.1:1  (The connection was refused)")},
        {"plain http beyond this machine", QStringLiteral("http://kovra.invalid"), "demo", "demo",
         QStringLiteral("The service address must start with https://")},
    };
    // The rows share one controller, so each also shows that its message replaces the one before.
    for (const Row& row : rows) {
        // Kept only to compare addresses: a failed sign-in must leave the same client object in
        // place, not swap in an equal one.
        KovraApi* before = &controller->api();
        runTask(
            controller->signIn(row.address, QString::fromUtf8(row.user), QString::fromUtf8(row.password)));
        EXPECT_FALSE(controller->signedIn()) << row.name;
        EXPECT_FALSE(controller->busy()) << row.name;
        EXPECT_EQ(controller->message(), row.expected) << row.name;
        EXPECT_EQ(&controller->api(), before) << row.name;
        EXPECT_FALSE(controller->api().signedIn()) << row.name;
        EXPECT_EQ(controller->updateTimer(), nullptr) << row.name;
        // The name is written only once the service has accepted it, so a failed attempt leaves
        // nothing to be filled in at the next start.
        EXPECT_FALSE(store->text(QStringLiteral("username"))) << row.name;
    }
}

TEST_F(ControllerTest, BusyIsSetWhileSigningInAndClearedAfter) {
    QList<bool> busyWhenNotified;
    QObject::connect(controller.get(), &AppController::busyChanged,
                     [&] { busyWhenNotified.append(controller->busy()); });
    signIn();
    // The number is left open because the work after the sign-in may set busy again; what counts
    // is that the first change sets it and that it is clear at the end.
    ASSERT_GE(busyWhenNotified.size(), 2);
    EXPECT_TRUE(busyWhenNotified.first());
    EXPECT_FALSE(controller->busy());
}

// --- timers ---

TEST_F(ControllerTest, TimersFollowTheRoleAndTheInterval) {
    // Interval 0 takes away only the sync timer. The staff user gets neither sync nor poll, though
    // its stored interval is 30. The update timer runs for every row. The demo user comes twice,
    // so that the effect of the interval is seen apart from that of the role.
    struct Row {
        const char* user;
        qint64 interval;
        bool autoSync;
        bool poll;
    };
    for (const Row row :
         {Row{"demo", 30, true, true}, Row{"demo", 0, false, true}, Row{"partner", 5, true, true},
          Row{"staff", 30, false, false}, Row{"nameless", 10, true, true}}) {
        // Stored before makeController(), which reads it.
        store->setInteger(QStringLiteral("interval"), row.interval);
        makeController();
        signIn(row.user, row.user);
        SCOPED_TRACE(row.user);
        ASSERT_NE(controller->updateTimer(), nullptr);
        EXPECT_TRUE(controller->updateTimer()->isActive());
        EXPECT_FALSE(controller->updateTimer()->isSingleShot());
        EXPECT_EQ(controller->updateTimer()->intervalAsDuration(), 24h);
        EXPECT_EQ(controller->syncTimer() != nullptr, row.autoSync);
        if (controller->syncTimer()) {
            EXPECT_EQ(controller->syncTimer()->intervalAsDuration(), std::chrono::minutes(row.interval));
            // the first tick comes one full period after the start
            EXPECT_GT(controller->syncTimer()->remainingTimeAsDuration(),
                      std::chrono::minutes(row.interval) - 5s);
        }
        EXPECT_EQ(controller->pollTimer() != nullptr, row.poll);
        if (controller->pollTimer()) {
            EXPECT_EQ(controller->pollTimer()->intervalAsDuration(), 60s);
        }
        // Signing out removes the timers altogether, so the getters answer null rather than a
        // stopped timer.
        controller->signOut();
        EXPECT_EQ(controller->updateTimer(), nullptr);
        EXPECT_EQ(controller->syncTimer(), nullptr);
        EXPECT_EQ(controller->pollTimer(), nullptr);
    }
}

TEST_F(ControllerTest, WithoutAnUpdateSourceTheAgentNeverLooksForUpdates) {
    controller->setUpdateSource(std::nullopt);
    signIn();
    EXPECT_EQ(controller->updateTimer(), nullptr);
    EXPECT_NE(controller->syncTimer(), nullptr) << "the other timers run as ever";
    EXPECT_NE(controller->pollTimer(), nullptr);
    // Called directly, since no timer will do it: without a source the check ends without an
    // offer.
    runTask(controller->checkUpdate());
    EXPECT_FALSE(controller->availableUpdate());
    // Changing the interval starts the timers again, a second way by which an update timer could
    // appear; it must respect the missing source too.
    controller->setInterval(5);
    EXPECT_EQ(controller->updateTimer(), nullptr);
}

TEST_F(ControllerTest, ChangingTheIntervalRestartsAllThreeTimers) {
    signIn();
    // Used only as an address to compare with. It must not be read through after setInterval(),
    // which replaces the timer.
    const QTimer* oldUpdate = controller->updateTimer();
    controller->setInterval(5);
    EXPECT_EQ(store->integer(QStringLiteral("interval")), 5);
    ASSERT_NE(controller->syncTimer(), nullptr);
    EXPECT_EQ(controller->syncTimer()->intervalAsDuration(), 5min);
    EXPECT_GT(controller->syncTimer()->remainingTimeAsDuration(), 5min - 5s);
    ASSERT_NE(controller->updateTimer(), nullptr);
    EXPECT_NE(controller->updateTimer(), oldUpdate);
    // The day starts anew as well: a change of interval puts the next update check a full 24 hours
    // off.
    EXPECT_GT(controller->updateTimer()->remainingTimeAsDuration(), 24h - 5s);
    // Zero switches off the timed runs only; requests from the web page are still polled for.
    controller->setInterval(0);
    EXPECT_EQ(controller->syncTimer(), nullptr);
    EXPECT_NE(controller->pollTimer(), nullptr);
}

// The choice is taken and stored at once, but timers belong to a session and wait for the sign-in.
TEST_F(ControllerTest, ChangingTheIntervalWhileSignedOutStartsNoTimer) {
    controller->setInterval(10);
    EXPECT_EQ(controller->interval(), 10);
    EXPECT_EQ(store->integer(QStringLiteral("interval")), 10);
    EXPECT_EQ(controller->updateTimer(), nullptr);
    EXPECT_EQ(controller->syncTimer(), nullptr);
}

// --- companies ---

TEST_F(ControllerTest, TheListingPicksACompanyOnlyWhenItCanTellWhich) {
    struct Row {
        const char* name;
        QList<TallyCompany> companies;
        std::optional<QString> active;
        std::optional<QString> picked;
    };
    // A single listed company is picked whatever the active name says, even if that name is not
    // listed. With two, only an exact match of the active name decides: "beta" does not match
    // "Beta", so nothing is picked.
    const Row rows[] = {
        {"one company, no active", {company("Alpha", "g-a")}, std::nullopt, QStringLiteral("g-a")},
        {"two, the second active",
         {company("Alpha", "g-a"), company("Beta", "g-b")},
         QStringLiteral("Beta"),
         QStringLiteral("g-b")},
        {"two, none active", {company("Alpha", "g-a"), company("Beta", "g-b")}, std::nullopt, std::nullopt},
        {"active matched exactly only",
         {company("Alpha", "g-a"), company("Beta", "g-b")},
         QStringLiteral("beta"),
         std::nullopt},
        {"active not listed, one listed",
         {company("Alpha", "g-a")},
         QStringLiteral("Gamma"),
         QStringLiteral("g-a")},
        {"none listed", {}, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir rowFolder;
        // Each row gets a store of its own, because a company picked in one row is stored and
        // would count as the user's choice in the next. The controller is then built again on the
        // new store.
        store = runTask(SettingsStore::open(rowFolder.filePath(QStringLiteral("s.sqlite"))));
        makeController();
        tally->list(row.companies, row.active);
        runTask(controller->loadCompanies());
        EXPECT_EQ(controller->companyGuid(), row.picked);
        EXPECT_EQ(store->text(QStringLiteral("company")), row.picked);
        // Being unable to pick is not an error, so no message appears even when nothing is listed.
        EXPECT_FALSE(controller->message());
        EXPECT_FALSE(controller->busy());
        EXPECT_EQ(controller->companies(), row.companies);
        EXPECT_EQ(logTexts().last(),
                  QStringLiteral("Tally: %1 company(ies) found").arg(row.companies.size()));
        if (row.picked) {
            EXPECT_EQ(store->text(QStringLiteral("companyName")), controller->selected()->name);
        }
    }
}

TEST_F(ControllerTest, ASelectedCompanyThatTallyNoLongerListsStaysSelectedWithTheNotOpenMessage) {
    tally->list({company("Alpha", "g-a")});
    runTask(controller->loadCompanies());
    // The chosen company is gone and exactly one other is listed. The rule that picks a lone
    // company must not apply here, or the next sync would silently use the wrong books.
    tally->list({company("Beta", "g-b")});
    runTask(controller->loadCompanies());
    EXPECT_EQ(controller->companyGuid(), QStringLiteral("g-a"));
    // selected() looks the chosen id up among the listed companies, so it is empty although
    // companyGuid() still has a value.
    EXPECT_FALSE(controller->selected());
    EXPECT_EQ(controller->message(),
              QStringLiteral("Alpha is not open in Tally. Open it in Tally, or pick another company."));
}

TEST_F(ControllerTest, TheNotOpenMessageNamesTheSelectedCompanyOnlyWhenItsNameIsKnown) {
    // Only the id is stored, without companyName, so the message has no name to show and uses its
    // general wording.
    store->setText(QStringLiteral("company"), QStringLiteral("g-x"));
    makeController();
    tally->list({company("Alpha", "g-a")});
    runTask(controller->loadCompanies());
    EXPECT_EQ(controller->message(),
              QStringLiteral(
                  "The selected company is not open in Tally. Open it in Tally, or pick another company."));
}

TEST_F(ControllerTest, AFailedListingKeepsTheCompaniesAndShowsTheProbesText) {
    tally->list({company("Alpha", "g-a")});
    runTask(controller->loadCompanies());
    tally->fail(QStringLiteral("Tally did not reply within 15 seconds."));
    runTask(controller->loadCompanies());
    EXPECT_EQ(controller->message(), QStringLiteral("Tally did not reply within 15 seconds."));
    // A failed listing says nothing about which companies exist, so the earlier list stays.
    EXPECT_EQ(controller->companies().size(), 1);
    // A result built from defaults gives no reason of its own, and the message falls back to a
    // fixed text instead of staying empty.
    tally->result = TallyConnectionResult{};
    runTask(controller->loadCompanies());
    EXPECT_EQ(controller->message(), QStringLiteral("Could not read from Tally"));
    EXPECT_FALSE(controller->busy());
}

// The name is stored along with the id so that a later message can name the company when Tally no
// longer lists it.
TEST_F(ControllerTest, SelectingWritesTheGuidAndTheNameOfTheListedCompany) {
    tally->list({company("Alpha", "g-a"), company("Beta", "g-b")});
    runTask(controller->loadCompanies());
    runTask(controller->select(QStringLiteral("g-b")));
    EXPECT_EQ(store->text(QStringLiteral("company")), QStringLiteral("g-b"));
    EXPECT_EQ(store->text(QStringLiteral("companyName")), QStringLiteral("Beta"));
    EXPECT_EQ(controller->selected()->name, QStringLiteral("Beta"));
}

TEST_F(ControllerTest, OpenSelectedAnswersTheCompanyOnlyWhenItIsOpenAndOfTheFirm) {
    struct Row {
        const char* name;
        const char* user;
        QList<TallyCompany> companies;
        std::optional<QString> select;
        bool open;
        std::optional<QString> message;
    };
    // The company name may carry a year in brackets after the firm's name and still match. When
    // the sign-in gave no firm name the check refuses, as there is nothing to compare with; it
    // does not let the company pass.
    const Row rows[] = {
        {"no selection",
         "demo",
         {company("Kovra Demo Traders", "g-d")},
         std::nullopt,
         false,
         QStringLiteral("Pick a Tally company first")},
        {"open and of the firm",
         "demo",
         {company("Kovra Demo Traders (2026-27)", "g-d")},
         QStringLiteral("g-d"),
         true,
         std::nullopt},
        {"of another firm",
         "demo",
         {company("Sharma Traders", "g-s")},
         QStringLiteral("g-s"),
         false,
         QStringLiteral(
             "Tally company \"Sharma Traders\" does not match your Kovra firm \"Kovra Demo Traders\".")},
        {"not open",
         "demo",
         {company("Kovra Demo Traders", "g-d")},
         QStringLiteral("g-gone"),
         false,
         QStringLiteral(
             "The selected company is not open in Tally. Open it in Tally, or pick another company.")},
        {"firm not given",
         "nameless",
         {company("Kovra Demo Traders", "g-d")},
         QStringLiteral("g-d"),
         false,
         QStringLiteral("Kovra did not give the firm name at sign-in, so the company cannot be checked.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir rowFolder;
        store = runTask(SettingsStore::open(rowFolder.filePath(QStringLiteral("s.sqlite"))));
        // The list is empty during the sign-in so that its listing picks nothing; otherwise the
        // row without a selection would already have one.
        tally->list({});
        makeController();
        signIn(row.user, row.user);
        // Set after the sign-in, so the company can only be found by a listing made later. The row
        // without a selection shows that openSelected() does not pick the lone company by itself.
        tally->list(row.companies);
        if (row.select) {
            runTask(controller->select(*row.select));
        }
        const std::optional<TallyCompany> open = runTask(controller->openSelected());
        EXPECT_EQ(open.has_value(), row.open);
        EXPECT_EQ(controller->message(), row.message);
    }
}

TEST_F(ControllerTest, CheckSelectedRefusesWhileARunGoesOnAndLeavesTheMessageAlone) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    signIn();
    startHeldRun(*controller, *tally);
    // Taken while the run already holds its listing, so any increase would come from
    // checkSelected().
    const int listings = tally->listings;
    // If the check asked Tally after all, this text would turn up as the message.
    tally->fail(QStringLiteral("would be shown"));
    EXPECT_FALSE(runTask(controller->checkSelected()));
    EXPECT_FALSE(controller->message());
    EXPECT_EQ(tally->listings, listings);
    EXPECT_FALSE(controller->busy());
    release(*controller, *tally);
}

TEST_F(ControllerTest, CheckSelectedHoldsBusyDuringTheCheck) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    // Signing in comes before the listener is connected, so that only the changes made by the
    // check are recorded.
    signIn();
    QList<bool> busyWhenNotified;
    QObject::connect(controller.get(), &AppController::busyChanged,
                     [&] { busyWhenNotified.append(controller->busy()); });
    const std::optional<TallyCompany> checked = runTask(controller->checkSelected());
    ASSERT_TRUE(checked) << controller->message().value_or(QString()).toStdString();
    EXPECT_EQ(checked->guid, QStringLiteral("g-d"));
    // Busy is set once and cleared once for the whole check; a step inside it that cleared the
    // flag early would add entries.
    EXPECT_EQ(busyWhenNotified, (QList<bool>{true, false}));
}

TEST_F(ControllerTest, SigningOutKeepsTheCompaniesAndTheChoiceButForgetsTheSessionsReads) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    signIn();
    // The service's own number for the company, which readWaiting() needs; it is not the id that
    // Tally gives.
    const qint64 id = *runTask(controller->companyId(*controller->selected()));
    runTask(controller->readWaiting(id));
    ASSERT_TRUE(controller->waiting());
    ASSERT_TRUE(controller->twoWayState());
    controller->addLog(QStringLiteral("kept"));
    // What was read for the session goes: the two-way state, the waiting counts and the time of
    // the last sync. What describes this PC's set-up stays, along with the firm name, the branches
    // and the log.
    controller->signOut();
    EXPECT_FALSE(controller->signedIn());
    EXPECT_FALSE(controller->api().signedIn());
    EXPECT_FALSE(controller->twoWayState());
    EXPECT_FALSE(controller->waiting());
    EXPECT_FALSE(controller->lastSyncAt());
    EXPECT_EQ(controller->companies().size(), 1);
    EXPECT_EQ(controller->companyGuid(), QStringLiteral("g-d"));
    EXPECT_EQ(controller->firmName(), QStringLiteral("Kovra Demo Traders"));
    EXPECT_EQ(controller->branches().size(), 1);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("kept")));
    // signing out sends nothing
    EXPECT_EQ(service.requests().back().path, "/account/tally/stage/list");
    signIn();
    EXPECT_EQ(controller->companyGuid(), QStringLiteral("g-d"));
}

TEST_F(ControllerTest, TheTallyAddressIsStoredTrimmedAndUsedByTheNextListing) {
    QString asked;
    // Replaces the fixture's probe with one that notes the address it was given, then answers like
    // an ordinary scripted listing.
    controller->setTallyProbe([&asked](QString address) {
        asked = address;
        return controller_testing::answerListing(std::make_shared<controller_testing::ScriptedTally>(),
                                                 address);
    });
    controller->setTallyUrl(QStringLiteral("  http://10.0.0.5:9000 "));
    EXPECT_EQ(controller->tallyUrl(), QStringLiteral("http://10.0.0.5:9000"));
    EXPECT_EQ(store->text(QStringLiteral("tallyUrl")), QStringLiteral("http://10.0.0.5:9000"));
    runTask(controller->loadCompanies());
    EXPECT_EQ(asked, QStringLiteral("http://10.0.0.5:9000"));
}

TEST_F(ControllerTest, TheBranchChoiceIsKeptPerCompany) {
    EXPECT_FALSE(controller->branchFor(QStringLiteral("g-a")));
    controller->setBranch(QStringLiteral("g-a"), QStringLiteral("12"));
    EXPECT_EQ(controller->branchFor(QStringLiteral("g-a")), QStringLiteral("12"));
    // The key holds the company's id, so each company has its own entry and a choice made for one
    // does not show up for another.
    EXPECT_EQ(store->text(QStringLiteral("branch_g-a")), QStringLiteral("12"));
    EXPECT_FALSE(controller->branchFor(QStringLiteral("g-b")));
}

TEST_F(ControllerTest, CompanyIdRegistersTheCompanyOrLogsTheRefusal) {
    signIn();
    const std::optional<qint64> id = runTask(controller->companyId(company("Kovra Demo Traders", "g-d")));
    ASSERT_TRUE(id);
    // Registering the same company again gives the same number, so callers may ask each time
    // instead of remembering it.
    EXPECT_EQ(runTask(controller->companyId(company("Kovra Demo Traders", "g-d"))), id);
    service.setFault("/account/tally/company/register", kovrasim::Fault::refuse("Company limit reached"));
    // A refusal is answered with an empty value and a log line, not an exception, so callers have
    // to test the result before using it.
    EXPECT_FALSE(runTask(controller->companyId(company("Other", "g-o"))));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Approvals: Company limit reached"));
}

TEST_F(ControllerTest, AgainstTallySimTheDemoCompanyIsPickedAndPassesTheFirmCheck) {
    tallysim::Server realTally(tallysim::demoCompany());
    ASSERT_TRUE(realTally.start(0));
    // Must be cleared before makeController(), so that the new controller lists through the
    // simulator over HTTP and not from the script.
    scriptedTally = false;
    makeController();
    // The address is asked for after start(), once the server is listening.
    controller->setTallyUrl(QString::fromStdString(realTally.url()));
    signIn();
    ASSERT_TRUE(controller->selected()) << controller->message().value_or(QString()).toStdString();
    EXPECT_EQ(controller->selected()->name, QStringLiteral("Kovra Demo Traders"));
    EXPECT_EQ(controller->activeCompany(), QStringLiteral("Kovra Demo Traders"));
    const std::optional<TallyCompany> checked = runTask(controller->checkSelected());
    ASSERT_TRUE(checked) << controller->message().value_or(QString()).toStdString();
    // The scripted companies are not used here, so this date has come through the actual reading
    // of Tally's reply.
    EXPECT_EQ(checked->startingFrom, QDate(2026, 4, 1));

    // The server still answers but no longer lists the company. This is a different case from
    // stopping the server below and gets its own message.
    realTally.simulator().close("Kovra Demo Traders");
    EXPECT_FALSE(runTask(controller->checkSelected()));
    EXPECT_EQ(controller->message(),
              QStringLiteral(
                  "Kovra Demo Traders is not open in Tally. Open it in Tally, or pick another company."));
    realTally.stop();
    EXPECT_FALSE(runTask(controller->checkSelected()));
    // Only the start is compared, because the rest depends on the address the server got in this
    // run.
    EXPECT_TRUE(controller->message()->startsWith(QStringLiteral("Nothing answered at ")));
}

// --- a store that fails ---

TEST_F(ControllerTest, AStoreThatCannotWriteIsReportedAndNoFlagStaysSet) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    // Keeps the settings file locked until the test ends, so every write in between fails. holds()
    // makes sure of the lock first; without it the test would prove nothing.
    const LockedStore lock(storePath);
    ASSERT_TRUE(lock.holds());
    signIn();
    EXPECT_FALSE(controller->busy());
    // The choice holds in memory although it could not be stored, so the user can go on working
    // until the next start.
    EXPECT_EQ(controller->companyGuid(), QStringLiteral("g-d"));
    // Signing in stores several values one by one; a failed write must not stop the later ones
    // from being tried, hence at least two lines.
    EXPECT_TRUE(logTexts().filter(QStringLiteral("Settings not saved: ")).size() >= 2)
        << logTexts().join('\n').toStdString();
    controller->setInterval(5);
    EXPECT_EQ(controller->interval(), 5);
    EXPECT_FALSE(controller->busy());
    EXPECT_FALSE(controller->syncing());
}

// --- runs, poll, two-way, counts ---

TEST_F(ControllerTest, SyncNowDoesNothingWhenSignedOutOrWhileARunGoesOn) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    // Signed out, the call leaves no trace at all: no listing and not even a log line to say it
    // was skipped.
    runTask(controller->syncNow());
    EXPECT_EQ(tally->listings, 0);
    EXPECT_TRUE(controller->log().isEmpty());

    signIn();
    startHeldRun(*controller, *tally);
    const qsizetype lines = controller->log().size();
    const int listings = tally->listings;
    // Awaited directly, which works only because the call returns at once; if it waited for the
    // held run, the test would hang here.
    runTask(controller->syncNow());
    EXPECT_EQ(tally->listings, listings);
    EXPECT_EQ(controller->log().size(), lines);
    release(*controller, *tally);
    // Counted after the run has ended, so a second run that was merely queued behind the first
    // would have a chance to show.
    EXPECT_EQ(logTexts().filter(QStringLiteral("Sync started: ")).size(), 1);
}

TEST_F(ControllerTest, SyncNowWithoutACompanyIsSkippedWithTheReason) {
    // Two companies and no active one, so the sign-in leaves the selection empty.
    tally->list({company("Alpha", "g-a"), company("Beta", "g-b")});
    signIn();
    const std::size_t registrations = requestsTo("/account/tally/company/register");
    runTask(controller->syncNow());
    EXPECT_FALSE(controller->syncing());
    EXPECT_EQ(logTexts().last(), QStringLiteral("Sync skipped: Pick a Tally company first"));
    // The run stops before it registers anything with the service, so a skipped sync changes
    // nothing there.
    EXPECT_EQ(requestsTo("/account/tally/company/register"), registrations);
    EXPECT_FALSE(controller->lastSummary());
}

TEST_F(ControllerTest, APollDuringARunDoesNotAskTheService) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    signIn();
    startHeldRun(*controller, *tally);
    runTask(controller->poll());
    // A request found now could not be served, since a run is already going on, so the service is
    // not asked at all.
    EXPECT_EQ(requestsTo("/account/tally/sync-request/poll"), 0U);
    release(*controller, *tally);
    // The same call after the run does ask, which shows that the run was the only thing holding it
    // back.
    runTask(controller->poll());
    EXPECT_EQ(requestsTo("/account/tally/sync-request/poll"), 1U);
}

TEST_F(ControllerTest, APollThatFindsARequestRunsASync) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    signIn();
    const qint64 id = *runTask(controller->companyId(*controller->selected()));
    // Nothing answers at this address, so the run that the poll starts ends quickly. It still
    // leaves a summary, because a failed run counts as a run.
    controller->setTallyUrl(refusedTally);
    // The request is filed under the number from companyId(), so the company has to be registered
    // first.
    service.requestSync(id);
    runTask(controller->poll());
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Sync requested from the web page")));
    EXPECT_EQ(logTexts().filter(QStringLiteral("Sync started: Kovra Demo Traders")).size(), 1);
    ASSERT_TRUE(controller->lastSummary());
    // The request was used up by the first poll; a second poll must not start another run for it.
    runTask(controller->poll());
    EXPECT_EQ(logTexts().filter(QStringLiteral("Sync started: ")).size(), 1);
}

TEST_F(ControllerTest, APollThatFindsTheSessionExpiredSignsOut) {
    signIn();
    service.expireSessions();
    // An expired session is the one failure of a poll that is acted upon. The controller signs
    // out, which also removes the timers, so it does not go on asking with a dead session.
    runTask(controller->poll());
    EXPECT_FALSE(controller->signedIn());
    EXPECT_EQ(controller->message(), QStringLiteral("Your session has expired. Sign in again."));
    EXPECT_EQ(controller->updateTimer(), nullptr);
    EXPECT_EQ(controller->pollTimer(), nullptr);
}

TEST_F(ControllerTest, APollThatFailsOtherwiseIsIgnored) {
    signIn();
    service.setFault("/account/tally/sync-request/poll", kovrasim::Fault::html502());
    runTask(controller->poll());
    EXPECT_TRUE(controller->signedIn());
    EXPECT_FALSE(controller->message());
    // The timer stays, so a passing fault of the service is simply tried again at the next tick,
    // without bothering the user.
    EXPECT_NE(controller->pollTimer(), nullptr);
}

TEST_F(ControllerTest, SwitchingTwoWaySyncReportsTheOutcome) {
    signIn();
    // An empty answer means success; otherwise the text says why the switch was not made.
    EXPECT_EQ(runTask(controller->setTwoWay(false)), std::nullopt);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Two-way sync switched off")));
    ASSERT_TRUE(controller->twoWayState());
    EXPECT_FALSE(controller->twoWayState()->enabled);

    service.setFault("/account/tally/two-way/set", kovrasim::Fault::refuse("Only the owner may switch"));
    EXPECT_EQ(runTask(controller->setTwoWay(true)), QStringLiteral("Only the owner may switch"));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Two-way sync not changed: Only the owner may switch"));
    ASSERT_TRUE(controller->twoWayState());
    // After a refusal the state keeps the value last known, not the one that was asked for.
    EXPECT_FALSE(controller->twoWayState()->enabled);
    EXPECT_TRUE(controller->signedIn());

    // The refusal set above has to go first, or the call would meet it instead of the expired
    // session.
    service.clearFaults();
    service.expireSessions();
    EXPECT_EQ(runTask(controller->setTwoWay(true)),
              QStringLiteral("Your session has expired. Sign in again."));
    // Expiry differs from a refusal: the caller gets the reason, and the controller also signs out
    // and shows it as its message.
    EXPECT_FALSE(controller->signedIn());
    EXPECT_EQ(controller->message(), QStringLiteral("Your session has expired. Sign in again."));
}

TEST_F(ControllerTest, TheTwoWayStateThatCannotBeReadIsAbsentWithALogLine) {
    signIn();
    ASSERT_TRUE(controller->twoWayState());
    service.setFault("/account/tally/two-way/get", kovrasim::Fault::refuse("Not allowed"));
    runTask(controller->readTwoWay());
    // The old value is dropped, not kept, so that a state that could not be confirmed is never
    // shown as current.
    EXPECT_FALSE(controller->twoWayState());
    EXPECT_EQ(logTexts().last(), QStringLiteral("Two-way sync: not checked: Not allowed"));
}

TEST_F(ControllerTest, WaitingCountsAreReadOrAbsentWithALogLine) {
    tally->list({company("Kovra Demo Traders", "g-d")});
    signIn();
    const qint64 id = *runTask(controller->companyId(*controller->selected()));
    runTask(controller->readWaiting(id));
    ASSERT_TRUE(controller->waiting());
    EXPECT_EQ(controller->waiting()->pending, 0);
    // A refusal without a reason comes with HTTP status 200, so the log line falls back to a
    // general text with that status.
    service.setFault("/account/tally/stage/list", kovrasim::Fault::refuse(std::nullopt));
    runTask(controller->readWaiting(id));
    // Counts from the earlier read are dropped as well, since they may no longer be right.
    EXPECT_FALSE(controller->waiting());
    EXPECT_EQ(logTexts().last(), QStringLiteral("Waiting counts: not read: Request failed (HTTP 200)"));
}

TEST_F(ControllerTest, BranchesThatCannotBeReadKeepThePreviousListWithALogLine) {
    signIn();
    // The fixture's signIn() returns with the branches already read, so no settle() is needed
    // before this check.
    ASSERT_EQ(controller->branches().size(), 1);
    service.setFault("/commons/branch/list", kovrasim::Fault::refuse("Branches are off"));
    runTask(controller->loadExtras());
    // Unlike the two-way state and the waiting counts, the branches survive a failed read: an
    // older list is still good enough to choose from.
    EXPECT_EQ(controller->branches().size(), 1);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Branches: not read: Branches are off")));
}

// --- updates ---

// The download area on an HTTPS loopback server that the controller's update check and installer trust.
class ControllerUpdates : public ControllerTest {
protected:
    testing_support::DownloadArea area;

    void SetUp() override {
        // Has to run first, because it makes the controller that the next two calls set up.
        ControllerTest::SetUp();
        controller->setUpdateSource(area.source());
        controller->setInstallOptions(area.installOptions());
    }
};

TEST_F(ControllerUpdates, AnOfferedUpdateIsInstalledAndBusyStaysSetForTheEnd) {
    runTask(controller->checkUpdate());
    ASSERT_TRUE(controller->availableUpdate());
    EXPECT_EQ(controller->availableUpdate()->version, QStringLiteral("9.0.0"));
    // True means that the installer was started. Busy is left set on purpose, so that no other
    // work begins while the program is about to end.
    EXPECT_TRUE(runTask(controller->installUpdate()));
    EXPECT_TRUE(controller->busy());
    ASSERT_EQ(area.started.size(), 1);
    EXPECT_TRUE(area.started.first().endsWith(QStringLiteral("setup.exe")))
        << area.started.first().toStdString();
}

TEST_F(ControllerUpdates, AFailedInstallationSaysWhyAndClearsBusy) {
    // Changed before the check, because the offer carries the digest. It is well formed, 64 hex
    // digits, but does not belong to the file, so the download itself succeeds and only the
    // comparison fails.
    area.offeredDigest = QString(64, QLatin1Char('b'));
    runTask(controller->checkUpdate());
    ASSERT_TRUE(controller->availableUpdate());
    EXPECT_FALSE(runTask(controller->installUpdate()));
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->message(),
              QStringLiteral("Update not installed: The downloaded file does not match its hash"));
    // The hash is compared before anything is started, so a file that does not match is not run.
    EXPECT_TRUE(area.started.isEmpty());
}

TEST_F(ControllerUpdates, LaterHidesTheOfferUntilTheNextCheck) {
    runTask(controller->checkUpdate());
    ASSERT_TRUE(controller->availableUpdate());
    // Only the current offer is dropped. The refused version is not remembered, so the next check
    // offers it again.
    controller->putOffUpdate();
    EXPECT_FALSE(controller->availableUpdate());
    runTask(controller->checkUpdate());
    EXPECT_TRUE(controller->availableUpdate());
}

TEST_F(ControllerUpdates, NothingIsInstalledWithoutAnOfferOrWhileARunGoesOn) {
    EXPECT_FALSE(runTask(controller->installUpdate()));
    // Gives the controller an offer, so that the refusal further down can only be due to the run.
    runTask(controller->checkUpdate());
    tally->list({company("Kovra Demo Traders", "g-d")});
    signIn();
    startHeldRun(*controller, *tally);
    // Noted instead of assumed empty: the refusal must leave whatever message is showing
    // untouched.
    const std::optional<QString> before = controller->message();
    EXPECT_FALSE(runTask(controller->installUpdate()));
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->message(), before);
    EXPECT_TRUE(area.started.isEmpty());
    release(*controller, *tally);
}

} // namespace
