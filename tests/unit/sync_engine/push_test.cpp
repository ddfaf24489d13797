// Batched upserts and their verdicts, skips, problems and notes, against the service simulator.
#include "engine_fixture.h"

#include "run_task.h"

#include "api/kovra_records.h"
#include "common/failures.h"
#include "sync/run_reporter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using engine_testing::EngineFixture;
using engine_testing::groupPath;
using engine_testing::voucherPath;
using kovrasim::Fault;
using testing_support::runTask;

namespace {

// Wraps a ready answer in the Task that an open check returns. The check's lambda is no coroutine
// itself, so the answer leaves the list at the call, not when the task is awaited.
Task<bool> answer(bool open) {
    co_return open;
}

// Drives RunReporter directly, without the engine: the company is registered and a run started
// through the API, since the pushes below need both ids.
class PushTest : public EngineFixture {
protected:
    void SetUp() override {
        // The base goes first, because it creates the client and lists the company used here.
        // Clearing comes last, so that the registration and the run start are not counted at the
        // open checks.
        EngineFixture::SetUp();
        companyId = runTask(api->registerCompany(listed)).companyId;
        runId = runTask(api->runStart(companyId));
        clearRequests();
    }

    // A reporter whose open check answers from the list in turn (true once the list is used up), and
    // remembers how many service calls had been made at each check.
    std::unique_ptr<RunReporter> reporter(QList<bool> answers = {}) {
        // Shared, because std::function may copy the lambda: the copies then take their answers
        // from one list, and none is given twice.
        auto script = std::make_shared<QList<bool>>(std::move(answers));
        auto made = std::make_unique<RunReporter>(
            *api, [this](const QString& line) { log.append(line); },
            [this, script] {
                serviceCallsAtChecks.push_back(serviceCalls().size());
                return answer(script->isEmpty() ? true : script->takeFirst());
            },
            QString::fromLatin1(engine_testing::companyName));
        made->setRunId(runId);
        return made;
    }

public:
    // Public and static so that mixedGroups, which is no member, can use it. Alter ids run one
    // ahead of the index, so g-0 has 1 and g-5 has 6; the expected lowestUnanswered values rest on
    // that.
    static QList<Json> groups(int count) {
        QList<Json> records;
        for (int index = 0; index < count; ++index) {
            const TallyGroup group{QStringLiteral("g-%1").arg(index), QStringLiteral("Group %1").arg(index),
                                   QString(), index + 1};
            records.append(kovra_records::group(group, QStringLiteral("Assets")));
        }
        return records;
    }

protected:
    // A fresh run on the service, with nothing recorded and no faults.
    void startAgain() {
        // The company stays registered and just the run is new. The requests are cleared after the
        // start, so that the call for it is not counted.
        kovra->clearFaults();
        runId = runTask(api->runStart(companyId));
        clearRequests();
        log.clear();
        serviceCallsAtChecks.clear();
    }

    // The reply is the same whatever the push sent, so a test can return verdicts for records that
    // were not sent, repeat them or leave some out.
    void scriptVerdicts(const std::string& path, const kovrasim::Json& results) {
        const kovrasim::Json envelope = {{"status", 1}, {"message", ""}, {"data", {{"results", results}}}};
        kovra->setFault(path, Fault::raw(200, envelope.dump()));
    }

    qint64 companyId = 0;
    qint64 runId = 0;
};

TEST_F(PushTest, CutsTheRecordsIntoBatchesAndChecksTheCompanyBeforeEach) {
    struct Case {
        int records;
        qsizetype batchSize;
        std::vector<std::size_t> batches;
    };
    // With 450 records and a batch size of 200 the push sends 200, 200 and 50. No records means no
    // batch and no open check either, and with 201 the single record left over gets a batch of its
    // own.
    const Case cases[] = {
        {450, 200, {200, 200, 50}}, {0, 200, {}}, {200, 200, {200}}, {201, 200, {200, 1}},
        {120, 50, {50, 50, 20}},
    };
    for (const Case& each : cases) {
        clearRequests();
        serviceCallsAtChecks.clear();
        auto run = reporter();
        const PushOutcome outcome =
            runTask(run->push(UpsertKind::group, companyId, runId, groups(each.records), each.batchSize));
        EXPECT_EQ(outcome, (PushOutcome{.clientsAnswered = false, .failed = 0, .ok = each.records}))
            << each.records;
        EXPECT_EQ(batchSizes(groupPath), each.batches) << each.records;
        std::vector<std::size_t> checkedBefore;
        // The check before batch n finds n calls, one for each batch already sent: 0, 1 and 2 for
        // 450 records. A single check at the start, or one after each batch, would give other
        // numbers.
        for (std::size_t batch = 0; batch < each.batches.size(); ++batch) {
            checkedBefore.push_back(batch);
        }
        EXPECT_EQ(serviceCallsAtChecks, checkedBefore) << "one open check right before each batch";
    }
    const kovrasim::Json first = bodiesTo(groupPath).front();
    EXPECT_EQ(first.at("companyId"), companyId);
    EXPECT_EQ(first.at("runId"), runId);
    EXPECT_EQ(first.at("groups").front().at("guid"), "g-0");
}

TEST_F(PushTest, MatchesVerdictsToRecordsByGuidWhateverTheirOrder) {
    QList<Json> records = groups(3);
    // Names unlike the GUIDs show which text goes where: rejections are logged under the GUID,
    // while the problems use the name.
    records[0]["name"] = "Alpha";
    records[1]["name"] = "Beta";
    records[2]["name"] = "Gamma";
    // One record is ok, g-2, whose second verdict adds a client note but no second count. The
    // three failures are g-0, then g-1, whose missing action counts as a rejection, and zz-9, an
    // error for a GUID that was not sent. The created verdict for zz-8 and the bare 7 change
    // nothing.
    scriptVerdicts(groupPath,
                   kovrasim::Json::array({
                       {{"guid", "g-2"}, {"action", "created"}},
                       {{"guid", "g-0"}, {"action", "error"}, {"message", "Duplicate"}},
                       {{"guid", "g-1"}},
                       {{"guid", "zz-9"}, {"action", "error"}, {"message", "Gone"}},
                       {{"guid", "zz-8"}, {"action", "created"}},
                       7,
                       {{"guid", "g-2"}, {"action", "unchanged"}, {"client", "linked to client 9"}},
                   }));
    auto run = reporter();
    const PushOutcome outcome = runTask(run->push(UpsertKind::group, companyId, runId, records, 200));
    EXPECT_EQ(outcome, (PushOutcome{.clientsAnswered = true, .failed = 3, .ok = 1}))
        << "a record is taken once however many verdicts name it, and a verdict for no record takes nothing";
    EXPECT_EQ(log, (QStringList{"group g-0: Duplicate", "group g-1: rejected", "group zz-9: Gone",
                                "Client Gamma: linked to client 9"}));
    EXPECT_EQ(run->problems(),
              (QStringList{"group Alpha: Duplicate", "group Beta: rejected", "group zz-9: Gone"}));
    EXPECT_EQ(run->errors(), 0) << "push leaves the counting of its failures to the run";
    EXPECT_TRUE(kovra->requestsTo("/account/tally/error/add").empty()) << "rejections are not reported back";
}

TEST_F(PushTest, NamesARejectedVoucherByTypeNumberAndDate) {
    TallyVoucher sale;
    sale.guid = QStringLiteral("v-1");
    sale.alterId = 9;
    sale.date = QDate(2024, 4, 5);
    sale.type = QStringLiteral("Sales");
    sale.number = QStringLiteral("SI/9");
    sale.lines = {{QStringLiteral("Acme Tools"), 10.0, 0.0}, {QStringLiteral("Sales"), 0.0, 10.0}};
    TallyVoucher unnumbered = sale;
    unnumbered.guid = QStringLiteral("v-2");
    unnumbered.number.clear();
    TallyVoucher unanswered = sale;
    unanswered.guid = QStringLiteral("v-3");
    scriptVerdicts(voucherPath,
                   kovrasim::Json::array({
                       {{"guid", "v-1"}, {"action", "error"}},
                       {{"guid", "v-2"}, {"action", "error"}, {"message", "Locked"}, {"client", "x"}},
                   }));
    auto run = reporter();
    const QList<Json> records{kovra_records::voucher(sale), kovra_records::voucher(unnumbered),
                              kovra_records::voucher(unanswered)};
    const PushOutcome outcome = runTask(run->push(UpsertKind::voucher, companyId, runId, records, 50));
    // v-1 and v-2 are rejected and v-3 has no verdict, which makes three. They share alter id 9,
    // but it is v-3 alone that makes it the lowest unanswered one.
    EXPECT_EQ(outcome, (PushOutcome{.clientsAnswered = true, .failed = 3, .ok = 0, .lowestUnanswered = 9}))
        << "a record without a verdict has failed; a rejected verdict's client note still counts";
    EXPECT_EQ(log, (QStringList{"voucher v-1: rejected", "voucher v-2: Locked", "Client v-2: x",
                                "voucher v-3: no answer from the service"}));
    EXPECT_EQ(run->problems(),
              (QStringList{"Sales SI/9 (2024-04-05): rejected", "Sales  (2024-04-05): Locked",
                           "Sales SI/9 (2024-04-05): no answer from the service"}));
}

TEST_F(PushTest, RecordsThatNoVerdictNamesHaveFailedAndKeepTheLowestAlterId) {
    struct Case {
        const char* what;
        kovrasim::Json results;
        PushOutcome outcome;
        QStringList unanswered;
    };
    // The records have alter ids 1, 2 and 3. When just g-0 is answered, g-1 and g-2 are left and 2
    // is the lowest. In the last case the rejected g-0 counts as failed but sets no
    // lowestUnanswered, because a rejection is an answer too.
    const Case cases[] = {
        {"no verdicts at all",
         kovrasim::Json::array(),
         PushOutcome{.failed = 3, .ok = 0, .lowestUnanswered = 1},
         {"g-0", "g-1", "g-2"}},
        {"verdicts for other GUIDs only",
         kovrasim::Json::array({{{"guid", "x-1"}, {"action", "created"}}, {{"action", "updated"}}}),
         PushOutcome{.failed = 3, .ok = 0, .lowestUnanswered = 1},
         {"g-0", "g-1", "g-2"}},
        {"the middle one answered",
         kovrasim::Json::array({{{"guid", "g-1"}, {"action", "created"}}}),
         PushOutcome{.failed = 2, .ok = 1, .lowestUnanswered = 1},
         {"g-0", "g-2"}},
        {"the first one answered",
         kovrasim::Json::array({{{"guid", "g-0"}, {"action", "updated"}}}),
         PushOutcome{.failed = 2, .ok = 1, .lowestUnanswered = 2},
         {"g-1", "g-2"}},
        {"every one answered, one rejected",
         kovrasim::Json::array({{{"guid", "g-2"}, {"action", "created"}},
                                {{"guid", "g-0"}, {"action", "error"}, {"message", "No"}},
                                {{"guid", "g-1"}, {"action", "unchanged"}}}),
         PushOutcome{.failed = 1, .ok = 2},
         {}},
    };
    for (const Case& each : cases) {
        log.clear();
        scriptVerdicts(groupPath, each.results);
        auto run = reporter();
        EXPECT_EQ(runTask(run->push(UpsertKind::group, companyId, runId, groups(3), 200)), each.outcome)
            << each.what;
        QStringList expectedLog;
        QStringList expectedProblems;
        for (const QString& guid : each.unanswered) {
            expectedLog.append(QStringLiteral("group %1: no answer from the service").arg(guid));
            // mid(2) cuts the "g-" off, so g-1 is expected under its name, Group 1.
            expectedProblems.append(
                QStringLiteral("group Group %1: no answer from the service").arg(guid.mid(2)));
        }
        EXPECT_EQ(logLinesStarting(QStringLiteral("group ")).filter(QStringLiteral("no answer")), expectedLog)
            << each.what;
        EXPECT_EQ(run->problems().filter(QStringLiteral("no answer")), expectedProblems) << each.what;
    }
}

TEST_F(PushTest, TheLowestUnansweredAlterIdIsKeptAcrossBatches) {
    // The batches hold the alter ids 1 and 40, then 3 and 4, then 7. The first is answered and
    // drops out, so the result is 3: the 7 of the last batch must not replace a lower value from
    // an earlier one.
    QList<Json> records = groups(5);
    records[1]["alterId"] = 40;
    records[4]["alterId"] = 7;
    // The first batch is answered in full, the second and third not at all.
    kovra->setFault(groupPath,
                    Fault::raw(200, R"({"status":1,"message":"","data":{"results":[]}})").after(1));
    auto run = reporter();
    const PushOutcome outcome = runTask(run->push(UpsertKind::group, companyId, runId, records, 2));
    EXPECT_EQ(outcome, (PushOutcome{.failed = 3, .ok = 2, .lowestUnanswered = 3}));
    EXPECT_EQ(batchSizes(groupPath), (std::vector<std::size_t>{2, 2, 1}));
}

TEST_F(PushTest, StopsBeforeTheNextBatchWhenTheCompanyCloses) {
    // The first check lets 200 records go and the second ends the push, so the remaining 50 are
    // not sent.
    auto run = reporter({true, false});
    try {
        runTask(run->push(UpsertKind::group, companyId, runId, groups(250), 200));
        ADD_FAILURE() << "the closed company went unnoticed";
    } catch (const CompanyShut& shut) {
        EXPECT_EQ(shut.message(), QStringLiteral("Engine Test Traders is no longer open in Tally"));
    }
    EXPECT_EQ(batchSizes(groupPath), (std::vector<std::size_t>{200}));
}

TEST_F(PushTest, AFailedUpsertPassesOnAndEarlierBatchesStaySent) {
    // after(1) lets the first batch through and refuses the second. That makes two requests: the
    // third batch, with the last 50 records, is not sent.
    kovra->setFault(groupPath, Fault::refuse(std::string("The run is closed")).after(1));
    auto run = reporter();
    try {
        runTask(run->push(UpsertKind::group, companyId, runId, groups(450), 200));
        ADD_FAILURE() << "the refusal was swallowed";
    } catch (const ApiException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("The run is closed"));
    }
    EXPECT_EQ(kovra->requestsTo(groupPath).size(), 2u);
    EXPECT_EQ(serviceCompany().at("groups").size(), 200u) << "the first batch is on the service";
}

// Groups in batches of two: the nature of every fifth is unknown to the service, and every seventh has
// no GUID, so that it is rejected and also left without a verdict of its own.
QList<Json> mixedGroups(int count) {
    QList<Json> records = PushTest::groups(count);
    for (int index = 0; index < count; ++index) {
        // For 20 records this marks 3, 8, 13 and 18, and the next condition marks 5, 12 and 19.
        // The first index to get both marks is 33, so below that the two kinds can be counted
        // separately.
        if (index % 5 == 3) {
            records[index]["nature"] = "Sideways";
        }
        if (index % 7 == 5) {
            records[index].erase("guid");
        }
    }
    return records;
}

// A push of the records through a plan with that many batches under way, each batch's outcome noted.
struct PlannedPush {
    PushOutcome outcome;
    std::vector<PushOutcome> batches;
};

// The plan asks for its records by range, and the range excludes its end: first 2 and end 4 give
// records 2 and 3. The judged callback may refer to the local result because runTask finishes
// before this returns.
PlannedPush pushPlanned(RunReporter& run, qint64 companyId, qint64 runId, QList<Json> records,
                        qsizetype batchSize, int inFlight) {
    PlannedPush pushed;
    const qsizetype count = records.size();
    pushed.outcome = runTask(run.push(PushPlan{
        .kind = UpsertKind::group,
        .companyId = companyId,
        .runId = runId,
        .count = count,
        .batchSize = batchSize,
        .inFlight = inFlight,
        .records = [records](qsizetype first, qsizetype end) { return records.mid(first, end - first); },
        .judged = [&pushed](const PushOutcome& batch) { pushed.batches.push_back(batch); },
    }));
    return pushed;
}

TEST_F(PushTest, BatchesUnderWayAreJudgedInTheirOrderWhateverOrderTheAnswersComeIn) {
    struct Case {
        int inFlight;
        // The calls the service had received at each open check, one at a time.
        std::vector<std::size_t> checks;
    };
    // Twenty records make ten batches, and a check comes before each group: before batches 0, 4
    // and 8 with four under way, before 0 and 8 with eight. The case with one has to stay first,
    // because the others are compared with its results.
    const Case cases[] = {{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {4, {0, 4, 8}}, {8, {0, 8}}};
    std::optional<PlannedPush> oneAtATime;
    QStringList firstLog;
    QStringList firstProblems;
    for (const Case& each : cases) {
        startAgain();
        const int heldBefore = kovra->heldUntilLater();
        if (each.inFlight > 1) {
            // The first batch is answered only after the rest of its group came in, so they are answered
            // before it.
            kovra->setFault(groupPath, Fault::slow(std::chrono::seconds(30))
                                           .untilOtherRequestsSinceSet(each.inFlight - 1)
                                           .whenBodyHolds("\"g-0\"")
                                           .only(1));
        }
        auto run = reporter();
        const PlannedPush pushed = pushPlanned(*run, companyId, runId, mixedGroups(20), 2, each.inFlight);
        // The calls made by the later checks depend on how soon the batches sent just before them came in;
        // the first group is held together, so the second check always follows its four.
        ASSERT_EQ(serviceCallsAtChecks.size(), each.checks.size()) << "one open check before each group";
        if (each.inFlight == 1) {
            EXPECT_EQ(serviceCallsAtChecks, each.checks) << "one open check right before each batch";
        } else {
            // The second check follows a whole group of 4 or 8 batches. The index is in range
            // because the ASSERT above ends the test if the sizes differ.
            EXPECT_EQ(serviceCallsAtChecks[1], each.checks[1]) << each.inFlight;
        }
        EXPECT_EQ(kovra->heldUntilLater() - heldBefore, each.inFlight > 1 ? 1 : 0)
            << each.inFlight << ": the later batches went out while the first was unanswered";
        EXPECT_EQ(batchSizes(groupPath), std::vector<std::size_t>(10, 2));
        if (!oneAtATime) {
            oneAtATime = pushed;
            firstLog = log;
            firstProblems = run->problems();
            // Records 3, 8, 13 and 18 fail once, for their nature; 5, 12 and 19 fail twice each.
            // That gives 4 + 6 = 10 failures and leaves 13 ok, so the two counts may add up to
            // more than the 20 records. Record 5 has alter id 6, the lowest without a verdict.
            EXPECT_EQ(pushed.outcome, (PushOutcome{.failed = 10, .ok = 13, .lowestUnanswered = 6}))
                << "four rejected, three without a GUID both rejected and unanswered";
            EXPECT_EQ(pushed.batches.size(), 10u);
            continue;
        }
        EXPECT_EQ(pushed.outcome, oneAtATime->outcome) << each.inFlight;
        EXPECT_EQ(pushed.batches, oneAtATime->batches) << each.inFlight << ": batch by batch, in order";
        EXPECT_EQ(log, firstLog) << each.inFlight;
        EXPECT_EQ(run->problems(), firstProblems) << each.inFlight;
    }
}

TEST_F(PushTest, AFailedBatchStopsThePushOnceTheBatchesSentAfterItHaveBeenAnswered) {
    struct Case {
        int inFlight;
        std::size_t sent;
    };
    // Four batches go out together, and a fifth as soon as the first is answered, before the second is.
    for (const Case& each : {Case{1, 2}, Case{4, 5}}) {
        startAgain();
        // The second batch (g-2, g-3) is refused; the first and the third each hold a rejected record.
        kovra->setFault(groupPath, Fault::refuse(std::string("The run is closed")).whenBodyHolds("\"g-2\""));
        QList<Json> records = PushTest::groups(12);
        records[1]["nature"] = "Sideways";
        records[4]["nature"] = "Sideways";
        auto run = reporter();
        try {
            pushPlanned(*run, companyId, runId, records, 2, each.inFlight);
            ADD_FAILURE() << "the refusal was swallowed";
        } catch (const ApiException& refusal) {
            EXPECT_EQ(refusal.message(), QStringLiteral("The run is closed"));
        }
        // Twelve records make six batches. One at a time, the push stops at the second; with four
        // under way the fifth is already out when the refusal is seen, and the sixth is not sent.
        EXPECT_EQ(kovra->requestsTo(groupPath).size(), each.sent)
            << "nothing more goes out once a batch failed, and nothing under way is left behind";
        // g-4 sits in the third batch. With one under way that batch is not sent at all; with four
        // the service gets it, but its rejection is not logged because it follows the failed
        // batch.
        EXPECT_EQ(log, QStringList{"group g-1: Nature must be Assets, Liabilities, Income or Expenses"})
            << each.inFlight << ": a batch sent after the failed one is not judged";
        EXPECT_EQ(run->problems().size(), 1);
    }
}

TEST_F(PushTest, AClosedCompanyStopsThePushAfterTheBatchesUnderWayAreJudged) {
    QList<Json> records = PushTest::groups(12);
    // Record 5 is in the third batch, the last of the first group of three, so its rejection in
    // the log shows that the whole group was judged before the exception left.
    records[5]["nature"] = "Sideways";
    // The second check comes before the fourth batch and answers closed, so six of the twelve
    // records are sent.
    auto run = reporter({true, false});
    try {
        pushPlanned(*run, companyId, runId, records, 2, 3);
        ADD_FAILURE() << "the closed company went unnoticed";
    } catch (const CompanyShut&) {
    }
    EXPECT_EQ(batchSizes(groupPath), (std::vector<std::size_t>{2, 2, 2}));
    EXPECT_EQ(log, QStringList{"group g-5: Nature must be Assets, Liabilities, Income or Expenses"})
        << "the last batch sent before the check is judged";
}

TEST_F(PushTest, UnexpectedUpsertReplyPassesOn) {
    // results is an object here, not an array, and the push throws. An empty array is taken
    // differently, as records left without a verdict.
    kovra->setFault(groupPath, Fault::raw(200, R"({"status":1,"message":"","data":{"results":{}}})"));
    auto run = reporter();
    try {
        runTask(run->push(UpsertKind::group, companyId, runId, groups(2), 200));
        ADD_FAILURE() << "an unreadable reply passed";
    } catch (const ApiException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Unexpected reply to the upsert"));
    }
}

TEST_F(PushTest, SkipCountsRecordsLogsAndReportsTheRecord) {
    auto run = reporter();
    // The second skip has no GUID, which leaves a gap before the colon in the log and a null in
    // the report. Each skip sends a report of its own and adds one to errors, unlike a rejection
    // in a push.
    runTask(run->skip(QStringLiteral("voucher"), QStringLiteral("v-7"), QStringLiteral("Journal 7: wrong")));
    runTask(run->skip(QStringLiteral("group"), std::nullopt, QStringLiteral("no guid here")));
    EXPECT_EQ(run->errors(), 2);
    EXPECT_EQ(run->problems(), (QStringList{"Journal 7: wrong", "no guid here"}));
    EXPECT_EQ(log, (QStringList{"Skipped voucher v-7: Journal 7: wrong", "Skipped group : no guid here"}));
    const std::vector<kovrasim::Json> reports = bodiesTo("/account/tally/error/add");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(
        reports[0].dump(),
        (kovrasim::Json{
             {"runId", runId},
             {"errors", {{{"entityType", "voucher"}, {"guid", "v-7"}, {"message", "Journal 7: wrong"}}}}})
            .dump());
    EXPECT_TRUE(reports[1].at("errors").front().at("guid").is_null());
}

TEST_F(PushTest, ProblemsStopAtTwoHundredButErrorsCountOn) {
    auto run = reporter();
    // This fills the list to its limit, so the skip that follows finds no room. Its text is
    // missing from the problems, but it is still counted, logged and reported. The 200 direct
    // calls add nothing to errors or to the log.
    for (int index = 0; index < RunReporter::problemLimit; ++index) {
        run->problem(QStringLiteral("problem %1").arg(index));
    }
    runTask(run->skip(QStringLiteral("voucher"), QStringLiteral("v-201"), QStringLiteral("one too many")));
    EXPECT_EQ(run->problems().size(), 200);
    EXPECT_EQ(run->problems().back(), QStringLiteral("problem 199"));
    EXPECT_EQ(run->errors(), 1);
    EXPECT_EQ(log, QStringList{"Skipped voucher v-201: one too many"});
    EXPECT_EQ(kovra->requestsTo("/account/tally/error/add").size(), 1u);
}

TEST_F(PushTest, ARefusedSkipReportPassesOn) {
    kovra->setFault("/account/tally/error/add", Fault::refuse(std::string("Run 5 is finished")));
    auto run = reporter();
    EXPECT_THROW(runTask(run->skip(QStringLiteral("group"), QStringLiteral("g"), QStringLiteral("t"))),
                 ApiException);
    // The skip is counted even though its report was refused and the exception reaches the caller.
    EXPECT_EQ(run->errors(), 1);
}

TEST_F(PushTest, TapLogsAndKeepsTheLastNote) {
    auto run = reporter();
    run->tap(QStringLiteral("Journal 1: sent for approval"));
    // A problem between two notes must not change lastNote, which holds the text of the latest
    // tap.
    run->problem(QStringLiteral("unrelated"));
    run->tap(QStringLiteral("Journal 2: Kovra has no account \"Rent\""));
    EXPECT_EQ(run->lastNote(), QStringLiteral("Journal 2: Kovra has no account \"Rent\""));
    EXPECT_EQ(log, (QStringList{"Journal 1: sent for approval", "Journal 2: Kovra has no account \"Rent\""}));
    EXPECT_EQ(run->problems(), QStringList{"unrelated"}) << "notes are not problems";
}

} // namespace
