// syncNow end to end: the controller against tally-sim and kovra-sim, with its own settings store.

#include "controller_fixture.h"

#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <QElapsedTimer>
#include <QSqlError>

using controller_testing::ControllerTest;
using testing_support::runTask;

namespace {

// Prefixes of settings keys: the company's GUID follows each one, so every company has its own six
// memories. The test of failing writes relies on receipts_ being first, as it skips that key with
// mid(1).
const QStringList memoryKeys{"receipts_", "payments_", "contras_", "journals_", "sales_", "purchases_"};
// Also followed by the GUID. Each flag records that a piece of work was done for the company, and
// it is written only when a run has earned it.
const QStringList flagKeys{"clientsSent_", "cancelledRechecked_", "vendorContactsSent_"};

// The helpers build their keys from the guid that RealTallyTest::SetUp reads from the chosen
// company, so they give meaningful answers only once SetUp has finished.
class ControllerSyncTest : public controller_testing::RealTallyTest {
protected:
    [[nodiscard]] bool stored(const QString& prefix) const { return store->text(prefix + guid).has_value(); }
    // A flag that was never written reads as false here. Tests that must tell "not written" from
    // "written as false" ask store->truth for has_value instead.
    [[nodiscard]] bool flag(const QString& prefix) const {
        return store->truth(prefix + guid).value_or(false);
    }
};

TEST_F(ControllerSyncTest, ARunIsLoggedSummarisedAndItsMemoriesAndFlagsKept) {
    QList<bool> syncingWhenNotified;
    QObject::connect(controller.get(), &AppController::syncingChanged,
                     [&] { syncingWhenNotified.append(controller->syncing()); });
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    const SyncSummary& summary = *controller->lastSummary();
    EXPECT_EQ(summary.status, RunStatus::success) << summary.text().toStdString() << "\n"
                                                  << summary.problems.join('\n').toStdString();
    EXPECT_GT(summary.groups, 0);
    EXPECT_GT(summary.ledgers, 0);
    EXPECT_GT(summary.vouchers, 0);
    EXPECT_FALSE(controller->syncing());
    EXPECT_TRUE(syncingWhenNotified.first());
    EXPECT_TRUE(controller->lastSyncAt());
    EXPECT_TRUE(controller->waiting());
    EXPECT_TRUE(controller->twoWayState());
    EXPECT_TRUE(controller->signedIn());

    const QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Sync started: Kovra Demo Traders")));
    EXPECT_EQ(texts.last(), QStringLiteral("Sync finished: ") + summary.text());

    for (const QString& key : memoryKeys) {
        ASSERT_TRUE(stored(key)) << key.toStdString();
        EXPECT_NO_THROW((void)ScreenMemory::fromStored(*store->text(key + guid))) << key.toStdString();
    }
    EXPECT_TRUE(flag(QStringLiteral("vendorContactsSent_")));
    EXPECT_EQ(flag(QStringLiteral("clientsSent_")), summary.clientsAnswered);
    EXPECT_EQ(flag(QStringLiteral("cancelledRechecked_")), summary.cancelledRechecked);
}

TEST_F(ControllerSyncTest, ARunThatIsNotASuccessKeepsTheMemoriesButEarnsNoFlag) {
    // Turns the run down at its very start, so it ends as failed, with the service's text passed
    // on unchanged as the reason.
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse("Runs are paused for this firm"));
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    EXPECT_EQ(controller->lastSummary()->status, RunStatus::failed);
    EXPECT_EQ(controller->lastSummary()->reason, QStringLiteral("Runs are paused for this firm"));
    for (const QString& key : memoryKeys) {
        EXPECT_TRUE(stored(key)) << key.toStdString();
    }
    for (const QString& key : flagKeys) {
        // Asks has_value and not the flag's truth: after a failed run the key must be absent, not
        // merely false.
        EXPECT_FALSE(store->truth(key + guid).has_value()) << key.toStdString();
    }
    EXPECT_TRUE(logTexts().last().startsWith(QStringLiteral("Sync finished: failed: ")));
}

// A refusal worded by the service holds what it likes; in the log and the report it stays one line, so it
// cannot show a run that never happened.
TEST_F(ControllerSyncTest, AServiceTextWithLineBreaksCannotForgeALineOfTheLogOrTheReport) {
    const std::string forged = "Groups down\n23:59:59  Sync finished: success: 999 groups\r\n- nothing wrong";
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse(forged));

    runTask(controller->syncNow(), std::chrono::minutes(2));

    const QString report = controller->report();
    for (const QString& text : {controller->log().join(QLatin1Char('\n')), report}) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("23:59:59  Sync finished: success")))
                << line.toStdString();
            EXPECT_FALSE(line.startsWith(QStringLiteral("- nothing wrong"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\r'))) << line.toStdString();
        }
    }
    EXPECT_TRUE(report.contains(
        QStringLiteral("Groups down 23:59:59  Sync finished: success: 999 groups  - nothing wrong")))
        << report.toStdString();
}

TEST_F(ControllerSyncTest, AnUnreadableMemoryIsReportedAndStartsAfresh) {
    // Both texts are valid JSON that is no valid memory: this one is an array, and the next is an
    // object whose cutoff is a word. So the check covers the wrong shape as well as a wrong value.
    store->setText(QStringLiteral("receipts_") + guid, QStringLiteral("[1, 2, 3]"));
    store->setText(QStringLiteral("sales_") + guid, QStringLiteral("{\"cutoff\": \"soon\"}"));
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    const QStringList afresh =
        logTexts().filter(QStringLiteral(" memory of Kovra Demo Traders could not be read"));
    // Exactly two lines: the other four memories do not exist yet in this new store, and a missing
    // memory is not reported. Receipts must also be reported before sales, as the checks of first
    // and last show.
    ASSERT_EQ(afresh.size(), 2) << logTexts().join('\n').toStdString();
    EXPECT_TRUE(afresh.first().startsWith(QStringLiteral("The stored receipts memory")));
    EXPECT_TRUE(afresh.last().startsWith(QStringLiteral("The stored sales memory")));
    // The unreadable text has been replaced by a readable memory, so the complaint does not come
    // back on the next run.
    EXPECT_NO_THROW((void)ScreenMemory::fromStored(*store->text(QStringLiteral("receipts_") + guid)));
    EXPECT_NO_THROW((void)ScreenMemory::fromStored(*store->text(QStringLiteral("sales_") + guid)));
    EXPECT_FALSE(controller->syncing());
}

TEST_F(ControllerSyncTest, ASessionThatEndsDuringTheRunSignsOutAfterIt) {
    // The session ends in the middle of the run, at the ledgers. The run still finishes with a
    // summary and saves its memories, and the controller ends up signed out with the same text as
    // its message.
    service.setFault("/account/tally/ledger/upsert",
                     kovrasim::Fault::endSession(kovrasim::SessionEnd::Unauthorized));
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    EXPECT_EQ(controller->lastSummary()->reason, QStringLiteral("Your session has expired. Sign in again."));
    EXPECT_FALSE(controller->signedIn());
    EXPECT_FALSE(controller->syncing());
    EXPECT_EQ(controller->message(), QStringLiteral("Your session has expired. Sign in again."));
    EXPECT_EQ(controller->updateTimer(), nullptr);
    // The guid was copied during SetUp, so the key can still be built after the sign-out.
    EXPECT_TRUE(stored(QStringLiteral("receipts_")));
}

TEST_F(ControllerSyncTest, ACompanyClosedInTallyIsSkippedWithTheNotOpenMessage) {
    // Closed only after SetUp has chosen the company, so the controller still has it selected
    // while Tally no longer has it open.
    realTally.simulator().close("Kovra Demo Traders");
    runTask(controller->syncNow());
    EXPECT_EQ(
        logTexts().last(),
        QStringLiteral("Sync skipped: Kovra Demo Traders is not open in Tally. Open it in Tally, or pick "
                       "another company."));
    // A skipped run is no run: it leaves neither a summary nor a stored memory behind.
    EXPECT_FALSE(controller->lastSummary());
    EXPECT_FALSE(stored(QStringLiteral("receipts_")));
}

TEST_F(ControllerSyncTest, ASecondRunSendsOnlyWhatChanged) {
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_EQ(controller->lastSummary()->status, RunStatus::success)
        << controller->lastSummary()->text().toStdString();
    // Forgets the first run's requests, so that the check for ledger upserts below sees the second
    // run alone.
    service.clearRequests();
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    EXPECT_EQ(controller->lastSummary()->ledgers, 0) << controller->lastSummary()->text().toStdString();
    EXPECT_EQ(controller->lastSummary()->vouchers, 0) << controller->lastSummary()->text().toStdString();
    EXPECT_TRUE(service.requestsTo("/account/tally/ledger/upsert").empty());
}

TEST_F(ControllerSyncTest, AFailedTwoWayCheckLeavesThePartiesContactsForALaterRun) {
    // Only one call fails: the check the run itself makes. The second run below finds the path
    // working again.
    service.setFault("/account/tally/two-way/get", kovrasim::Fault::html502().only(1));
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    EXPECT_EQ(controller->lastSummary()->status, RunStatus::success)
        << "the run goes on one way: " << controller->lastSummary()->text().toStdString();
    EXPECT_TRUE(service.requestsTo("/account/tally/party/contact").empty());
    // The run counts as a success and still no flag is written, so success alone is not enough:
    // the two-way check must have gone through as well.
    for (const QString& key : flagKeys) {
        EXPECT_FALSE(store->truth(key + guid).has_value()) << key.toStdString();
    }

    service.clearRequests();
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_EQ(controller->lastSummary()->status, RunStatus::success)
        << controller->lastSummary()->text().toStdString();
    // This works because the first run left vendorContactsSent_ unwritten. Had it been set, the
    // contacts would count as sent already.
    EXPECT_FALSE(service.requestsTo("/account/tally/party/contact").empty())
        << "the contacts are proposed once the two-way setting could be read";
    EXPECT_FALSE(service.requestsTo("/account/tally/party/details").empty());
    EXPECT_TRUE(flag(QStringLiteral("vendorContactsSent_")));
}

// Makes the settings file refuse writes of the keys that start with one of the prefixes and end with the
// company's GUID, the way a full disk or a damaged page refuses one write and not the next.
void refuseWrites(const QString& path, const QStringList& prefixes, const QString& guid) {
    const QString name = QStringLiteral("refusing-writes");
    {
        // A second, named connection to the same file. Triggers are part of the database's schema,
        // so they also bind the store's own connection. The inner block ends the life of this
        // handle before removeDatabase, which Qt requires, as it warns about a connection still in
        // use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QStringList keys;
        for (const QString& prefix : prefixes) {
            // The keys become quoted SQL literals because SQLite allows no bound parameters inside
            // a trigger. A GUID with an apostrophe in it would break the statement.
            keys.append(QLatin1Char('\'') + prefix + guid + QLatin1Char('\''));
        }
        // Both events are needed: a key's first write is an insert and a later one may be an
        // update, and a trigger on one does not fire for the other.
        for (const char* event : {"INSERT", "UPDATE"}) {
            QSqlQuery query(database);
            // ABORT undoes the one statement and reports an error, while writes of other keys
            // pass, since the WHEN clause does not match them.
            ASSERT_TRUE(
                query.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON settings WHEN NEW.key IN "
                                          "(%2) BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                               .arg(QString::fromLatin1(event), keys.join(QLatin1Char(',')))))
                << query.lastError().text().toStdString();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(ControllerSyncTest, AWriteThatFailsAfterARunCostsNoOtherMemoryOrFlag) {
    // Refuses the first memory and one flag, so the checks below show that the writes of the other
    // five memories and of another flag still go through.
    refuseWrites(storePath, {QStringLiteral("receipts_"), QStringLiteral("vendorContactsSent_")}, guid);
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    ASSERT_EQ(controller->lastSummary()->status, RunStatus::success)
        << controller->lastSummary()->text().toStdString();
    EXPECT_FALSE(stored(QStringLiteral("receipts_")));
    for (const QString& key : memoryKeys.mid(1)) {
        EXPECT_TRUE(stored(key)) << key.toStdString();
    }
    EXPECT_FALSE(flag(QStringLiteral("vendorContactsSent_")));
    EXPECT_EQ(flag(QStringLiteral("clientsSent_")), controller->lastSummary()->clientsAnswered);
    // Without this the comparison above could hold with false on both sides and would prove
    // nothing about the flag being written.
    ASSERT_TRUE(controller->lastSummary()->clientsAnswered) << "the demo firm answers its customers";
    // One line for each refused key, so neither failure is swallowed nor reported twice.
    EXPECT_EQ(logTexts().filter(QStringLiteral("Settings not saved: ")).size(), 2)
        << logTexts().join('\n').toStdString();
}

TEST_F(ControllerSyncTest, AReadAfterTheRunThatFailsNamesItselfAndTheOtherIsStillRead) {
    struct Case {
        const char* path;
        QString failedLine;
        bool twoWayRead;
        bool countsRead;
    };
    const Case cases[] = {
        {"/account/tally/two-way/get", QStringLiteral("Two-way sync: not checked ("), false, true},
        {"/account/tally/stage/list", QStringLiteral("Waiting counts: not read ("), true, false},
    };
    for (const Case& each : cases) {
        // Removes the fault of the case before, which would otherwise still be set on the other
        // path.
        service.clearFaults();
        // The run's own two-way check goes through; the read after it breaks off.
        const int runCalls = std::string(each.path) == "/account/tally/two-way/get" ? 1 : 0;
        service.setFault(each.path, kovrasim::Fault::breakOff().after(runCalls).only(1));
        runTask(controller->syncNow(), std::chrono::minutes(2));
        ASSERT_TRUE(controller->lastSummary()) << each.path;
        EXPECT_EQ(controller->lastSummary()->status, RunStatus::success) << each.path;
        QStringList texts = logTexts();
        // The log still holds the run of the case before. Cutting at the last start line leaves
        // this run's lines only, so the counts of 1 below are not spoilt by the earlier failure.
        texts = texts.mid(texts.lastIndexOf(QStringLiteral("Sync started: Kovra Demo Traders")));
        EXPECT_EQ(texts.filter(each.failedLine).size(), 1) << each.path << "\n"
                                                           << texts.join('\n').toStdString();
        // Both failure lines contain this piece, "Two-way sync: not checked (" as well as "Waiting
        // counts: not read (", so a second failed read would raise the count to 2.
        EXPECT_EQ(texts.filter(QStringLiteral(": not ")).size(), 1) << "only the failed read is named";
        EXPECT_EQ(controller->twoWayState().has_value(), each.twoWayRead) << each.path;
        // In the second case the run before had already read the counts, so an empty value here
        // means that a failed read clears the old counts and does not leave them standing.
        EXPECT_EQ(controller->waiting().has_value(), each.countsRead) << each.path;
        EXPECT_FALSE(controller->syncing());
    }
}

} // namespace

namespace {

// What a watcher of the run saw at each notification.
struct SeenProgress {
    QString stage;
    int monthsDone = 0;
    int monthsTotal = 0;
    qint64 vouchersSent = 0;
    qint64 atMilliseconds = 0;
};

TEST_F(ControllerSyncTest, ARunShowsWhereItStandsAsItGoesAndNothingOnceItEnds) {
    QList<SeenProgress> seen;
    QElapsedTimer clock;
    clock.start();
    controller_testing::onEveryChange(*controller, [&] {
        if (const std::optional<RunProgress>& progress = controller->runProgress()) {
            seen.append(SeenProgress{.stage = progress->stage,
                                     .monthsDone = progress->monthsDone,
                                     .monthsTotal = progress->monthsTotal,
                                     .vouchersSent = progress->vouchersSent,
                                     .atMilliseconds = clock.elapsed()});
        }
    });
    // Each month's read takes a little while, so the run lasts long enough to be watched.
    realTally.simulator().setFaults(tallysim::Faults{.delayMs = 120});
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    EXPECT_FALSE(controller->runProgress());
    ASSERT_FALSE(seen.isEmpty());

    QStringList stages;
    for (const SeenProgress& step : seen) {
        if (stages.isEmpty() || stages.last() != step.stage) {
            stages.append(step.stage);
        }
    }
    EXPECT_TRUE(stages.contains(QStringLiteral("reading the entries of Apr 2026 from Tally")))
        << stages.join(u'|').toStdString();
    EXPECT_EQ(seen.last().monthsTotal, 12);
    // Months and vouchers only ever move forward, and the vouchers seen add up to the run's.
    for (qsizetype index = 1; index < seen.size(); ++index) {
        EXPECT_GE(seen[index].monthsDone, seen[index - 1].monthsDone);
        EXPECT_GE(seen[index].vouchersSent, seen[index - 1].vouchersSent);
    }
    EXPECT_LE(seen.last().vouchersSent, controller->lastSummary()->vouchers);
    EXPECT_GT(seen.last().vouchersSent, 0);
}

TEST_F(ControllerSyncTest, TheProgressOfARunNotifiesAFewTimesASecondAtMostBesidesTheLog) {
    int progressOnlyNotices = 0;
    // A new log line is told on its own; what is counted are the notices of the progress.
    QObject::connect(controller.get(), &AppController::runProgressChanged, [&] {
        if (controller->runProgress()) {
            ++progressOnlyNotices;
        }
    });
    // Every voucher batch moves the progress; a slow service makes the run last a few periods.
    service.setFault("/account/tally/voucher/upsert", kovrasim::Fault::slow(std::chrono::milliseconds(120)));
    QElapsedTimer clock;
    clock.start();
    runTask(controller->syncNow(), std::chrono::minutes(2));
    const qint64 took = clock.elapsed();
    ASSERT_GT(took, 3 * AppController::progressPeriod.count());
    EXPECT_GE(progressOnlyNotices, 1);
    EXPECT_LE(progressOnlyNotices, took / AppController::progressPeriod.count() + 1)
        << progressOnlyNotices << " notices in " << took << " ms";
}

TEST(ProgressText, NamesTheStageTheMonthAndWhatWasSent) {
    RunProgress progress;
    progress.stage = QStringLiteral("reading the entries of Apr 2026 from Tally");
    progress.groupsOk = 212;
    progress.ledgersOk = 1400;
    progress.vouchersSent = 12345;
    progress.monthsTotal = 12;
    // The month shown is the one being worked on, monthsDone + 1: with 0 done out of 12 it reads
    // "month 1 of 12". The stage's first letter is raised and thousands get a comma.
    EXPECT_EQ(progressText(progress),
              QStringLiteral("Reading the entries of Apr 2026 from Tally (month 1 of 12) · "
                             "212 groups, 1,400 ledgers and 12,345 vouchers sent"));
    // With all 12 months done the month part is left out, as counting on would give "month 13 of
    // 12".
    progress.monthsDone = 12;
    progress.stage = QStringLiteral("closing the run");
    EXPECT_EQ(progressText(progress),
              QStringLiteral("Closing the run · 212 groups, 1,400 ledgers and 12,345 vouchers sent"));
    // An empty stage drops the separating dot too, and the zero counts are still written out.
    EXPECT_EQ(progressText(RunProgress{}), QStringLiteral("0 groups, 0 ledgers and 0 vouchers sent"));
}

} // namespace
