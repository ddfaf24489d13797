// Runs that stop half-way: where they stopped, why in plain words, what they still told the service, and
// the counts as they stood.
#include "engine_fixture.h"

#include "kovra_sim/faults.h"

#include <gtest/gtest.h>

using namespace engine_testing;
using kovrasim::Fault;

namespace {

// Adds one shared check to the fixture: a stopped run that had been opened must still report the
// stop to the service and then close the run, with the counts reached so far.
class EngineStop : public EngineFixture {
protected:
    // The stop's report and finish as the service received them, checked against the summary.
    void expectClosedOnService(const SyncSummary& summary, const QString& stopText) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        const std::vector<kovrasim::Json> reports = bodiesTo(errorPath);
        ASSERT_FALSE(reports.empty());
        // The last report is the one for the stop, since skipped records may have been reported
        // earlier. A stop belongs to no record, so its type is "run" and its GUID is null.
        EXPECT_EQ(reports.back().at("errors").dump(),
                  (kovrasim::Json::array(
                       {{{"entityType", "run"}, {"guid", nullptr}, {"message", stopText.toStdString()}}}))
                      .dump());
        const std::vector<kovrasim::Json> finishes = bodiesTo(finishPath);
        ASSERT_FALSE(finishes.empty());
        const kovrasim::Json& finish = finishes.back();
        EXPECT_EQ(finish.at("status"), runStatusText(summary.status).toStdString());
        EXPECT_EQ(finish.at("groups"), summary.groups);
        EXPECT_EQ(finish.at("ledgers"), summary.ledgers);
        EXPECT_EQ(finish.at("vouchers"), summary.vouchers);
        EXPECT_EQ(finish.at("errors"), summary.errors);
        // A stopped run moves no mark, and 0 is the value for a company that has not yet finished
        // a run. The helper therefore suits only tests without an earlier successful run.
        EXPECT_EQ(finish.at("masterAlterId"), 0);
        EXPECT_EQ(finish.at("voucherAlterId"), 0);
        // The finish has to be the very last call, after the error report.
        EXPECT_EQ(servicePaths().back(), finishPath);
    }
};

// Closes the company after a given number of answered requests, each time just before an open
// check. The stop must name the stage of that check and keep what was already sent. It ends as
// partial, where the other stops in these tests end as failed.
TEST_F(EngineStop, ACompanyClosedInTallyStopsTheRunAtTheNextCheck) {
    struct Case {
        // With 10, for example, April has been read and check 11 fails, so no voucher has gone.
        // With 11, April's batch is through and check 12, for May, fails with 1 voucher counted.
        int requestsBeforeClosing;
        const char* stage;
        qint64 groups;
        qint64 ledgers;
        qint64 vouchers;
    };
    // Tally's requests in a run: 1 check, 2 groups, 3 check (group batch), 4 check, 5 ledgers, 6 check
    // (ledger batch), 7 check, 8 ledgers for the stagers, 9 check, 10 April, 11 check (April batch), 12 check
    // (May).
    const Case cases[] = {
        {0, "reading the groups from Tally", 0, 0, 0},
        {2, "sending the groups to Kovra", 0, 0, 0},
        {3, "reading the ledgers from Tally", 30, 0, 0},
        {5, "sending the ledgers to Kovra", 30, 0, 0},
        {6, "sending the ledgers to Kovra", 30, 7, 0},
        {8, "reading the entries of Apr 2024 from Tally", 30, 7, 0},
        {10, "sending the entries of Apr 2024", 30, 7, 0},
        {11, "reading the entries of May 2024 from Tally", 30, 7, 1},
    };
    const QString reason = QStringLiteral("Engine Test Traders is no longer open in Tally");
    for (const Case& each : cases) {
        // The case before left the company closed. No mark has moved either, so every case is a
        // full run with the same numbering of requests.
        tally->simulator().open(companyName);
        tallyFaults({.closeAfter = each.requestsBeforeClosing});
        clearRequests();
        const SyncSummary summary = runEngine();
        const QString stopText =
            QStringLiteral("Stopped while %1: %2").arg(QLatin1String(each.stage), reason);
        EXPECT_EQ(summary, (SyncSummary{.status = RunStatus::partial,
                                        .groups = each.groups,
                                        .ledgers = each.ledgers,
                                        .vouchers = each.vouchers,
                                        .errors = 1,
                                        .reason = reason,
                                        .clientsAnswered = false,
                                        .cancelledRechecked = false,
                                        .problems = {stopText}}))
            << each.stage;
        expectClosedOnService(summary, stopText);
        EXPECT_EQ(logLinesStarting(QStringLiteral("Sync stopped: ")),
                  QStringList{QStringLiteral("Sync stopped: CompanyShut: ") + reason});
        // The total is logged only when the pass over the months is complete.
        EXPECT_TRUE(logLinesStarting(QStringLiteral("Vouchers: Tally returned")).isEmpty());
    }
}

// An expired session signs the client out, so the stop cannot be told to the service. That is why
// this test compares the last path itself and does not use the shared check.
TEST_F(EngineStop, ASessionThatExpiresDuringTheLedgersEndsTheRunFailed) {
    kovra->setFault(ledgerPath, Fault::endSession(kovrasim::SessionEnd::Unauthorized));
    const SyncSummary summary = runEngine();
    const QString reason = QStringLiteral("Your session has expired. Sign in again.");
    EXPECT_EQ(summary, (SyncSummary{.status = RunStatus::failed,
                                    .groups = 30,
                                    .ledgers = 0,
                                    .vouchers = 0,
                                    .errors = 1,
                                    .reason = reason,
                                    .problems = {"Stopped while sending the ledgers to Kovra: " + reason}}));
    EXPECT_EQ(servicePaths().back(), ledgerPath)
        << "the error report and the finish fail locally: not signed in";
    EXPECT_FALSE(api->signedIn());
    EXPECT_EQ(logLinesStarting(QStringLiteral("Sync stopped: ")),
              QStringList{QStringLiteral("Sync stopped: ApiException: ") + reason});
}

// The first voucher call, for April, goes through and the second, for May, is refused. A refusal
// of the whole call stops the run, whereas a verdict on a single record is only counted.
TEST_F(EngineStop, AStopDuringTheVoucherPassKeepsTheMonthsAlreadyFinished) {
    kovra->setFault(voucherPath, Fault::refuse(std::string("Books are locked")).after(1));
    const SyncSummary summary = runEngine();
    const QString stopText =
        QStringLiteral("Stopped while sending the entries of May 2024: Books are locked");
    EXPECT_EQ(summary, (SyncSummary{.status = RunStatus::failed,
                                    .groups = 30,
                                    .ledgers = 7,
                                    .vouchers = 1,
                                    .errors = 1,
                                    .reason = QStringLiteral("Books are locked"),
                                    .clientsAnswered = false,
                                    .problems = {stopText}}))
        << "the client note of the ledgers does not survive a stop";
    expectClosedOnService(summary, stopText);
    EXPECT_EQ(serviceCompany().at("lastVoucherAlterId"), 0) << "a stopped run moves no mark";
}

// The finish has no stage of its own, so its failure is told under the last month, even though
// March has no vouchers. The stop then sends a second finish, which is accepted because the fault
// covers one call.
TEST_F(EngineStop, ARefusedFinishIsAStopAtTheLastMonth) {
    kovra->setFault(finishPath, Fault::refuse(std::string("Finish refused")).only(1));
    const SyncSummary summary = runEngine();
    const QString stopText = QStringLiteral("Stopped while sending the entries of Mar 2025: Finish refused");
    EXPECT_EQ(summary.status, RunStatus::failed);
    EXPECT_EQ(summary.vouchers, 4);
    EXPECT_EQ(summary.errors, 1);
    EXPECT_EQ(summary.problems, QStringList{stopText});
    ASSERT_EQ(bodiesTo(finishPath).size(), 2u);
    expectClosedOnService(summary, stopText);
}

// A refusal without a message falls back to a text with the HTTP status. Registration comes before
// the run is opened, so there is no run to report to or to close, and Tally has not been asked for
// anything yet.
TEST_F(EngineStop, ARegistrationRefusedWithoutAMessageOpensNoRun) {
    kovra->setFault(registerPath, Fault::refuse(std::nullopt, 400));
    const SyncSummary summary = runEngine();
    EXPECT_EQ(
        summary,
        (SyncSummary{.status = RunStatus::failed,
                     .errors = 1,
                     .reason = QStringLiteral("Request failed (HTTP 400)"),
                     .problems = {"Stopped while registering the company: Request failed (HTTP 400)"}}));
    EXPECT_EQ(servicePaths(), std::vector<std::string>{registerPath}) << "no error report and no finish";
    EXPECT_EQ(log, (QStringList{"Registering Engine Test Traders",
                                "Sync stopped: ApiException: Request failed (HTTP 400)"}));
    EXPECT_TRUE(tallyRequests().empty());
}

// The company is registered but no run was opened, so again nothing is closed. Opening the run is
// still told under the stage of registering.
TEST_F(EngineStop, ARefusedRunStartClosesNothing) {
    kovra->setFault(runStartPath, Fault::refuse(std::string("Too many runs today")));
    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.reason, QStringLiteral("Too many runs today"));
    EXPECT_EQ(summary.problems, QStringList{"Stopped while registering the company: Too many runs today"});
    EXPECT_EQ(servicePaths(), (std::vector<std::string>{registerPath, runStartPath}));
}

TEST_F(EngineStop, TallyFailuresAreToldInPlainWords) {
    struct Case {
        const char* name;
        tallysim::Faults faults;
        // Only the start is compared, since some reasons go on with details in brackets.
        QString reasonStart;
    };
    const Case cases[] = {
        {"broken", {.broken = true}, "a reply could not be read ("},
        {"not XML", {.nonXml = true}, "a reply could not be read ("},
        {"status", {.status = 503}, "Tally replied HTTP 503"},
        // Last: Tally answers one request at a time, and the slow reply holds it after the run has gone.
        {"slow", {.delayMs = 400}, "Tally or Kovra did not answer in time"},
    };
    for (const Case& each : cases) {
        tallyFaults(each.faults);
        clearRequests();
        // The limit of 150 ms lies below the 400 ms delay of the slow case, so that case runs into
        // the timeout.
        const SyncSummary summary = runEngine({.tallyLimit = std::chrono::milliseconds(150)});
        // Cleared right after the run, so that a fault does not reach into the next case.
        tallyFaults({});
        EXPECT_EQ(summary.status, RunStatus::failed) << each.name;
        // Must end the test when there is no reason, because the lines below dereference it.
        ASSERT_TRUE(summary.reason) << each.name;
        EXPECT_TRUE(summary.reason->startsWith(each.reasonStart))
            << each.name << ": " << summary.reason->toStdString();
        EXPECT_EQ(summary.problems,
                  QStringList{"Stopped while reading the groups from Tally: " + *summary.reason});
        expectClosedOnService(summary, summary.problems.back());
        EXPECT_EQ(bodiesTo(finishPath).back().at("status"), "failed");
    }
}

// Only Tally is gone. The service still answers, so the run is opened, stopped at its first
// request to Tally and closed in the normal way.
TEST_F(EngineStop, TallyOutOfReachIsAFailedConnection) {
    tally->stop();
    const SyncSummary summary = runEngine();
    ASSERT_TRUE(summary.reason);
    EXPECT_TRUE(summary.reason->startsWith(QStringLiteral("the connection failed (")))
        << summary.reason->toStdString();
    EXPECT_EQ(summary.status, RunStatus::failed);
    expectClosedOnService(summary, summary.problems.back());
}

// Without a year there are no months to read, so the run ends before registering. Unlike the other
// stops it counts no error and lists no problem; the reason alone tells what happened.
TEST_F(EngineStop, ACompanyWithoutAFinancialYearMakesNoCall) {
    struct Case {
        const char* what;
        std::optional<QDate> startingFrom;
    };
    const Case cases[] = {
        {"no first day", std::nullopt},
        {"a first day without a year end", QDate(9999, 4, 1)},
    };
    for (const Case& each : cases) {
        // A copy, so the company listed by the fixture keeps its own first day.
        TallyCompany company = listed;
        company.startingFrom = each.startingFrom;
        // Confirms that the case really has no year end. For 1 April 9999 the end would fall in
        // the year 10000, and syncTo() gives no date.
        ASSERT_FALSE(company.syncTo()) << each.what;
        clearRequests();
        log.clear();
        const SyncSummary summary = runEngine({.company = company});
        EXPECT_EQ(
            summary,
            (SyncSummary{.status = RunStatus::failed,
                         .reason = QStringLiteral("Tally did not report the company's financial year")}))
            << each.what;
        EXPECT_TRUE(serviceCalls().empty()) << each.what;
        EXPECT_TRUE(tallyRequests().empty()) << each.what;
        // Not even the line about registering is logged, which shows that the check comes before
        // everything else.
        EXPECT_TRUE(log.isEmpty()) << each.what;
    }
}

} // namespace
