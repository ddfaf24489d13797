// The voucher pass inside whole runs: the months read, the one-way road with its refusals, vouchers that
// came from the service, the stagers' answers, and the incremental, filling and recheck kinds of run.
#include "engine_fixture.h"

#include "run_task.h"

#include "common/failures.h"
#include "kovra_sim/faults.h"
#include "sync/group_nature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace engine_testing;
using kovrasim::Fault;
using testing_support::runTask;

namespace {

// Runs the whole engine against a simulated Tally and a simulated service, then judges the voucher
// pass by what each side saw. A test changes the simulated company first, calls runEngine, and
// compares the summary with the requests to Tally, the bodies sent to the service and the log.
// Where stagers matter, scripted handlers take their place and record the vouchers they were
// offered. The fixture's company starts with four vouchers, SI/1, RC/1, PU/1 and PY/1, in four
// different months, and most expected counts build on those four.
class VoucherPassRun : public EngineFixture {
protected:
    // Keeps the requests that start with "vouchers" and drops the open checks, groups and ledgers.
    // An entry looks like "vouchers 20240501-20240531>0": the dates of the month, then the AlterID
    // after which vouchers are wanted, so the ending tells a full read from an incremental one.
    std::vector<std::string> voucherReads() const {
        std::vector<std::string> reads = tallyRequests();
        std::erase_if(reads, [](const std::string& read) { return !read.starts_with("vouchers"); });
        return reads;
    }
    // Every voucher the company holds now: MASTERIDs and the highest AlterID.
    QSet<qint64> masterIds() {
        QSet<qint64> ids;
        changeCompany([&ids](tallysim::Company& company) {
            for (const tallysim::Voucher& voucher : company.vouchers) {
                ids.insert(voucher.masterId);
            }
        });
        return ids;
    }
    // Puts one voucher into the simulated company and hands back its GUID, which tests need to
    // recognise the voucher in error reports and request bodies.
    std::string add(const VoucherPlan& plan) {
        std::string guid;
        changeCompany([&](tallysim::Company& company) { guid = addVoucher(company, plan); });
        return guid;
    }
    // A factory of one scripted handler per memory given, in that order; the handlers stay readable after
    // the run through the returned list of their offer records.
    struct Scripted {
        // Not owned: the handler is built on a reference to this memory, so the memory has to
        // outlive the run.
        ScreenMemory* memory;
        // Keyed by voucher number. A voucher without an entry is answered with other, which passes
        // it to the next stager and, after the last one, to the one-way road.
        QMap<QString, ScriptedHandler::Answer> script;
    };
    // The record lists are made here and not in the factory, so the caller holds them before the
    // run starts. offers[i] belongs to handlers[i], whatever the vector held before the call.
    StagerFactory scripted(std::vector<Scripted> handlers,
                           std::vector<std::shared_ptr<QStringList>>& offers) {
        offers.clear();
        for (std::size_t index = 0; index < handlers.size(); ++index) {
            offers.push_back(std::make_shared<QStringList>());
        }
        // Both captures are copies, because the parameter handlers is gone by the time the engine
        // calls the factory. Copying offers copies shared pointers, so the handlers and the test
        // still write and read the same lists.
        return [handlers, offers](const StagerInputs& inputs) {
            Stagers made;
            for (std::size_t index = 0; index < handlers.size(); ++index) {
                auto handler = std::make_unique<ScriptedHandler>(*handlers[index].memory, inputs.tap,
                                                                 handlers[index].script);
                // Swaps in the shared list before the handler is given away; the handler belongs
                // to the run's Stagers afterwards, and the test keeps no pointer to it.
                handler->offered = offers[index];
                made.push_back(std::move(handler));
            }
            return made;
        };
    }
};

TEST_F(VoucherPassRun, RefusesUnbalancedAndOneLineVouchersAndSendsTheRest) {
    // Negative amounts are debits and amounts are in hundredths: -10000 against 10001 gives debits
    // of 100.00 and credits of 100.01, so a difference of a single hundredth is enough for a
    // refusal.
    const std::string unbalanced =
        add({{2024, 7, 2}, "Journal", "JV/9", {{"Rent", -10000}, {"Cash", 10001}}});
    // The Cash line of zero does not count as a line with an amount, which leaves one. The voucher
    // is out of balance too, yet the expected message speaks of the lines: that refusal comes
    // before the one about the balance.
    const std::string oneLine = add({{2024, 7, 3}, "Journal", "JV/10", {{"Rent", -5000}, {"Cash", 0}}});
    // With an empty number the voucher's label keeps its blank, hence "Journal :" in the refusals
    // below.
    const std::string unnumbered = add({{2024, 7, 4}, "Journal", "", {{"Rent", -5000}}});
    const SyncSummary summary = runEngine();

    const QStringList refusals{"Journal JV/9: debits 100.00 do not equal credits 100.01",
                               "Journal JV/10: fewer than two ledger lines with an amount",
                               "Journal : fewer than two ledger lines with an amount"};
    EXPECT_EQ(summary.status, RunStatus::partial);
    EXPECT_EQ(summary.errors, 3);
    EXPECT_EQ(summary.vouchers, 4);
    EXPECT_EQ(summary.problems, refusals);
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"SI/1", "RC/1", "PU/1", "PY/1"}));
    const std::string guids[] = {unbalanced, oneLine, unnumbered};
    const std::vector<kovrasim::Json> reports = bodiesTo(errorPath);
    ASSERT_EQ(reports.size(), 3u);
    for (int index = 0; index < 3; ++index) {
        // Comparing the dumped array as a whole also proves that each report holds exactly one
        // error. Three refused vouchers make three requests, in the order in which the vouchers
        // were read.
        EXPECT_EQ(reports[index].at("errors").dump(),
                  (kovrasim::Json::array({{{"entityType", "voucher"},
                                           {"guid", guids[index]},
                                           {"message", refusals[index].toStdString()}}}))
                      .dump());
        EXPECT_TRUE(log.contains(QStringLiteral("Skipped voucher %1: %2")
                                     .arg(QString::fromStdString(guids[index]), refusals[index])));
    }
    EXPECT_TRUE(logLinesStarting(QStringLiteral("Vouchers 2024-07")).isEmpty())
        << "a month whose every voucher was refused sends nothing and logs no month line";
    // Counts what was read and not what was sent: the fixture's four and the three refused ones.
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers: Tally returned")),
              QStringList{"Vouchers: Tally returned 7"});
    EXPECT_EQ(bodiesTo(finishPath).front().at("errors"), 3);
}

TEST_F(VoucherPassRun, AMonthOfManyVouchersGoesInBatchesOfFifty) {
    changeCompany([](tallysim::Company& company) {
        // With SI/1, which also lies in April, the month holds 120 vouchers and is cut into 50, 50
        // and 20. The other three months send a batch of one each, because a batch does not reach
        // across months, and 119 + 4 gives the 123 of the summary.
        for (int index = 0; index < 119; ++index) {
            addVoucher(
                company,
                {{2024, 4, 10}, "Journal", "JV/" + std::to_string(index), {{"Rent", -100}, {"Cash", 100}}});
        }
    });
    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.vouchers, 123);
    // The batches of a month go out together, so they may come in any order.
    EXPECT_THAT(batchSizes(voucherPath), ::testing::UnorderedElementsAre(50, 50, 20, 1, 1, 1));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers 2024-04")),
              QStringList{"Vouchers 2024-04: 120 ok, 0 failed"});
}

TEST_F(VoucherPassRun, CancelledAndOptionalVouchersThatNoStagerTakesGoNowhere) {
    // The last two values of the plan mark a voucher as cancelled and as optional; this one is
    // cancelled, the next one optional. Both balance and have two lines, so nothing but these
    // marks can keep them back.
    add({{2024, 9, 1}, "Payment", "PY/9", {{"Rent", -100}, {"Cash", 100}}, "", true, false});
    add({{2024, 9, 2}, "Receipt", "RC/9", {{"Cash", -700}, {"Acme Tools", 700}}, "", false, true});
    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.status, RunStatus::success);
    EXPECT_EQ(summary.vouchers, 4);
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"SI/1", "RC/1", "PU/1", "PY/1"}));
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains(QStringLiteral("PY/9")) || line.contains(QStringLiteral("RC/9")))
            << line.toStdString();
    }
    EXPECT_TRUE(logLinesStarting(QStringLiteral("Vouchers 2024-09")).isEmpty());
    // The two vouchers were read, which makes six, but they are neither an error nor a line in the
    // log.
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers: Tally returned")),
              QStringList{"Vouchers: Tally returned 6"});
}

TEST_F(VoucherPassRun, VouchersWrittenFromTheServiceAreNeverSentBack) {
    // The mark in the narration tells that a voucher came from the service. Two forms are covered,
    // KVRB here and KVR below, and the second stands in the middle of the text, so the mark may
    // not be looked for at the end alone.
    add({{2024, 10, 1}, "Sales", "SI/20", {{"Acme Tools", -5000}, {"Sales", 5000}}, "Bill 20 [KVRB:12]"});
    std::int64_t highest = 0;
    changeCompany([&](tallysim::Company& company) {
        addVoucher(company, {{2024, 10, 2},
                             "Receipt",
                             "RC/20",
                             {{"Cash", -5000}, {"Acme Tools", 5000}},
                             "Paid [KVR:55] on Kovra"});
        // The voucher added last carries the highest AlterID. The finish has to report it although
        // the voucher was not sent; otherwise the next run would read both vouchers again.
        highest = company.vouchers.back().alterId;
    });
    // An empty set in old means a memory that is already filled, unlike nullopt, which would make
    // this a filling run.
    ScreenMemory receipts{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    std::vector<std::shared_ptr<QStringList>> offers;
    const SyncSummary summary = runEngine(
        {.memories = {.receiptsMemory = &receipts}, .stagerFactory = scripted({{&receipts, {}}}, offers)});
    EXPECT_EQ(summary.status, RunStatus::success);
    EXPECT_EQ(summary.vouchers, 4) << "neither counted";
    EXPECT_EQ(*offers[0], (QStringList{"SI/1", "RC/1", "PU/1", "PY/1"})) << "not offered to any stager";
    EXPECT_EQ(logLinesStarting(QStringLiteral("Sales SI/20")),
              QStringList{"Sales SI/20: came from Kovra; not sent back"});
    EXPECT_EQ(logLinesStarting(QStringLiteral("Receipt RC/20")),
              QStringList{"Receipt RC/20: came from Kovra; not sent back"});
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"SI/1", "RC/1", "PU/1", "PY/1"}));
    EXPECT_TRUE(logLinesStarting(QStringLiteral("Vouchers 2024-10")).isEmpty());
    EXPECT_EQ(bodiesTo(finishPath).front().at("voucherAlterId"), highest) << "they still raise the mark";
}

TEST_F(VoucherPassRun, StagersAnswerInTurnAndHeldBackVouchersAreReported) {
    ScreenMemory journals{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    ScreenMemory sales{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    const QString note = QStringLiteral("Receipt RC/1: Kovra has no account \"HDFC Bank\"");
    std::vector<std::shared_ptr<QStringList>> offers;
    // SI/1 fails without a note, RC/1 fails with one and PY/1 is skipped, all by the first stager.
    // PU/1 is not in its script, so it goes on to the second, which takes it. That gives one
    // voucher, two errors and nothing for the skipped one.
    const StagerFactory factory =
        scripted({{&journals,
                   {{"SI/1", {ScreenOutcome::failed}},
                    {"RC/1", {ScreenOutcome::failed, note}},
                    {"PY/1", {ScreenOutcome::skipped}}}},
                  {&sales, {{"PU/1", {ScreenOutcome::done, "Purchase PU/1: sent"}}}}},
                 offers);
    const SyncSummary summary = runEngine(
        {.memories = {.journalsMemory = &journals, .salesMemory = &sales}, .stagerFactory = factory});

    EXPECT_EQ(*offers[0], (QStringList{"SI/1", "RC/1", "PU/1", "PY/1"}));
    EXPECT_EQ(*offers[1], QStringList{"PU/1"}) << "asked only when the first answered other";
    EXPECT_EQ(summary.status, RunStatus::partial);
    EXPECT_EQ(summary.vouchers, 1);
    EXPECT_EQ(summary.errors, 2);
    // A failed voucher without a note gets the general sentence "not sent"; a note, when there is
    // one, is used word for word.
    EXPECT_EQ(summary.problems, (QStringList{"Sales SI/1: not sent", note}));
    EXPECT_TRUE(kovra->requestsTo(voucherPath).empty()) << "nothing took the one-way road";
    const std::vector<kovrasim::Json> reports = bodiesTo(errorPath);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].at("errors").front().at("entityType"), "voucher");
    EXPECT_EQ(reports[0].at("errors").front().at("guid"), model.vouchers[0].guid);
    EXPECT_EQ(reports[1].at("errors").front().at("message"), note.toStdString());
    // The prefix "Vouchers 20" picks the month lines and passes over "Vouchers: ..." lines. A
    // voucher that a stager took counts as ok in its month, just like one sent the one-way road.
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers 20")),
              (QStringList{"Vouchers 2024-04: 0 ok, 1 failed", "Vouchers 2024-05: 0 ok, 1 failed",
                           "Vouchers 2024-06: 1 ok, 0 failed"}))
        << "a month with only a skipped voucher logs nothing";
    EXPECT_TRUE(log.contains(note)) << "the note went to the log through tap";
    EXPECT_EQ(bodiesTo(finishPath).front().at("vouchers"), 1);
}

TEST_F(VoucherPassRun, ARefusedReportOfAHeldBackVoucherIsIgnored) {
    // Refuses the error report itself. A refusal on that path must not stop the run: the status
    // stays partial because of the held-back voucher, and the summary has no reason of a stop.
    kovra->setFault(errorPath, Fault::refuse(std::string("Run is read-only")));
    ScreenMemory journals{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    std::vector<std::shared_ptr<QStringList>> offers;
    const SyncSummary summary =
        runEngine({.memories = {.journalsMemory = &journals},
                   .stagerFactory = scripted({{&journals, {{"RC/1", {ScreenOutcome::failed}}}}}, offers)});
    EXPECT_EQ(summary.status, RunStatus::partial);
    EXPECT_EQ(summary.reason, std::nullopt);
    EXPECT_EQ(summary.problems, QStringList{"Receipt RC/1: not sent"});
}

// A stager that asks the service once for the voucher of its number, keeps any refusal to itself and
// answers as it was told: whatever a stager makes of a call the service could not answer, the pass sees
// that the call went unanswered.
class QuietStager final : public VoucherHandler {
public:
    // Keeps references to the memory and the api, so both must live as long as the stager. The
    // number and the answer are its own copies.
    QuietStager(ScreenMemory& memory, KovraApi& api, QString number, ScreenOutcome answer)
        : own(memory)
        , api(api)
        , number(std::move(number))
        , answer(answer) {}

    ScreenMemory& memory() override { return own; }
    // The voucher comes by value, so it lives in the coroutine's frame and stays valid while the
    // call to the service is awaited.
    Task<ScreenOutcome> handle(TallyVoucher voucher) override {
        // Leaves before the call for any other voucher. The test counts exactly one request to the
        // stage, which holds only if older vouchers that are read again make none.
        if (voucher.number != number) {
            co_return ScreenOutcome::other;
        }
        // Swallows the refusal, so the pass gets an ordinary answer and no exception. It has to
        // learn of the unanswered call in some other way than from the stager.
        try {
            co_await api.stageAdd(Json::object());
        } catch (const ApiException&) {
        }
        co_return answer;
    }

private:
    ScreenMemory& own;
    KovraApi& api;
    QString number;
    ScreenOutcome answer;
};

TEST_F(VoucherPassRun, AVoucherNotProposedAfterACallTheServiceCouldNotAnswerKeepsTheMarkBelowIt) {
    // A first run moves the mark past the fixture's own vouchers, so that the rounds below read
    // little more than the journal each of them adds.
    ASSERT_EQ(runEngine().status, RunStatus::success);
    struct Case {
        ScreenOutcome answer;
        bool heldBelow;
    };
    // Even other holds the mark, although the voucher then goes on to the one-way road: what
    // counts is that the call went unanswered and no proposal came of it. Only done, a voucher
    // proposed after all, lets the mark pass.
    const Case cases[] = {{ScreenOutcome::other, true},
                          {ScreenOutcome::skipped, true},
                          {ScreenOutcome::failed, true},
                          {ScreenOutcome::done, false}};
    ScreenMemory journals{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    int round = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(screenOutcomeText(each.answer).toStdString());
        // A new number for each round. A journal held back in one round is read again in the next,
        // but the stager there waits for the new number and makes no call for the old one.
        const std::string number = "JV/" + std::to_string(++round);
        std::int64_t alterId = 0;
        changeCompany([&](tallysim::Company& company) {
            addVoucher(company, {{2024, 9, 3}, "Journal", number, {{"Rent", -1000}, {"Cash", 1000}}});
            alterId = company.vouchers.back().alterId;
        });
        // Only the first call gets the 502 page, and the count of requests below shows that the
        // call is not tried a second time.
        kovra->setFault("/account/tally/stage/add", Fault::html502().only(1));
        clearRequests();
        const QString wanted = QString::fromStdString(number);
        const ScreenOutcome answer = each.answer;
        runEngine({.memories = {.journalsMemory = &journals},
                   .stagerFactory = [&journals, wanted, answer](const StagerInputs& inputs) {
                       Stagers made;
                       made.push_back(std::make_unique<QuietStager>(journals, inputs.api, wanted, answer));
                       return made;
                   }});
        EXPECT_EQ(kovra->requestsTo("/account/tally/stage/add").size(), 1u);
        // A run reads vouchers above the mark, so a mark one below the voucher brings it back:
        // with an AlterID of 41 the mark stays at 40, and the next run asks for everything after
        // 40.
        EXPECT_EQ(bodiesTo(finishPath).back().at("voucherAlterId"), each.heldBelow ? alterId - 1 : alterId)
            << "a voucher proposed in the end is moved past";
    }
}

TEST_F(VoucherPassRun, StagersAreBuiltFromTheRunsCompanyMemoriesAndRules) {
    ScreenMemory receipts;
    ScreenMemory purchases;
    // The checks inside the factory run only if the engine calls it; this flag keeps the test from
    // passing when it does not.
    bool built = false;
    runEngine({.memories = {.receiptsMemory = &receipts, .purchasesMemory = &purchases},
               .stagerFactory =
                   [&](const StagerInputs& inputs) {
                       built = true;
                       EXPECT_EQ(inputs.companyId, serviceCompany().at("id").get<qint64>());
                       EXPECT_EQ(inputs.memories.receiptsMemory, &receipts);
                       EXPECT_EQ(inputs.memories.purchasesMemory, &purchases);
                       EXPECT_EQ(inputs.memories.journalsMemory, nullptr);
                       EXPECT_EQ(inputs.branch, QStringLiteral("7"));
                       EXPECT_TRUE(inputs.nature.isMoney(QStringLiteral("HDFC Bank")));
                       EXPECT_TRUE(inputs.nature.isCustomerLedger(QStringLiteral("Acme Tools")));
                       EXPECT_TRUE(inputs.nature.isSupplierLedger(QStringLiteral("Bharat Steel")));
                       inputs.tap(QStringLiteral("stager ready"));
                       // An empty list is allowed: the factory is used here just to look at its
                       // inputs, and no stager is asked about a voucher.
                       return Stagers{};
                   },
               .branch = QStringLiteral("7")});
    EXPECT_TRUE(built);
    EXPECT_TRUE(log.contains(QStringLiteral("stager ready")));
    std::vector<std::string> requests = tallyRequests();
    // The search starts at the sixth request to pass over the first reading of the ledgers, which
    // the ledger pass makes, and to find the one made for the stagers.
    const auto ledgersForStagers = std::find(requests.begin() + 5, requests.end(), "ledgers>0");
    ASSERT_NE(ledgersForStagers, requests.end());
    EXPECT_EQ(*(ledgersForStagers - 1), "open?")
        << "the company is checked before the ledgers are read again";
}

// One memory without an old set is enough to make a filling run. It reads each month from AlterID
// 0 to collect MASTERIDs, while the mark of the last run still decides which vouchers are offered
// and sent.
TEST_F(VoucherPassRun, AFillingRunReadsTheWholeYearAndOffersOnlyChangedVouchers) {
    switchTwoWay(false);
    ASSERT_EQ(runEngine().status, RunStatus::success);
    const std::int64_t mark = serviceCompany().at("lastVoucherAlterId");
    switchTwoWay(true);
    add({{2024, 9, 3}, "Journal", "JV/5", {{"Rent", -1000}, {"Cash", 1000}}});
    clearRequests();

    ScreenMemory journals;
    ScreenMemory sales{.cutoff = 500, .sent = {}, .old = std::nullopt};
    // The untouched copy to compare with after the run. Its old set holds a value, so the memory
    // counts as filled, and its odd contents would show any rewriting.
    const ScreenMemory filledBefore{.cutoff = 3, .sent = {{"g", 4}}, .old = QSet<qint64>{1, 2}};
    ScreenMemory receipts = filledBefore;
    std::vector<std::shared_ptr<QStringList>> offers;
    const SyncSummary summary = runEngine(
        {.memories = {.receiptsMemory = &receipts, .journalsMemory = &journals, .salesMemory = &sales},
         .stagerFactory = scripted({{&receipts, {}}, {&journals, {}}, {&sales, {}}}, offers)});

    EXPECT_EQ(summary.status, RunStatus::success);
    EXPECT_FALSE(summary.cancelledRechecked);
    EXPECT_EQ(*offers[0], QStringList{"JV/5"}) << "unchanged vouchers only give their MASTERID";
    EXPECT_EQ(voucherNumbersSent(), std::vector<std::string>{"JV/5"});
    const std::vector<std::string> reads = voucherReads();
    ASSERT_EQ(reads.size(), 12u);
    EXPECT_TRUE(std::all_of(reads.begin(), reads.end(), [](const std::string& read) {
        return read.ends_with(">0");
    })) << reads.front();
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers: reading")),
              QStringList{QStringLiteral("Vouchers: reading changes after AlterID %1").arg(mark)});

    const QSet<qint64> every = masterIds();
    // The cutoff of a newly filled memory is the highest MASTERID in the company, not an AlterID.
    // The set includes JV/5, the voucher added just before this run.
    const qint64 highest = *std::max_element(every.begin(), every.end());
    EXPECT_EQ(journals, (ScreenMemory{.cutoff = highest, .sent = {}, .old = every}));
    EXPECT_EQ(sales, (ScreenMemory{.cutoff = 500, .sent = {}, .old = every})) << "a cutoff already set stays";
    EXPECT_EQ(receipts, filledBefore) << "a filled memory is left alone";
}

TEST_F(VoucherPassRun, AFillingRunWithoutVouchersStillFillsTheMemories) {
    changeCompany([](tallysim::Company& company) { company.vouchers.clear(); });
    ScreenMemory journals;
    std::vector<std::shared_ptr<QStringList>> offers;
    const SyncSummary summary = runEngine(
        {.memories = {.journalsMemory = &journals}, .stagerFactory = scripted({{&journals, {}}}, offers)});
    EXPECT_EQ(summary.status, RunStatus::success);
    // Nothing to remember still leaves a mark of having looked: old becomes an empty set instead
    // of nullopt, and the cutoff becomes 0. The next run therefore need not fill this memory
    // again.
    EXPECT_EQ(journals, (ScreenMemory{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}}));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers: Tally returned")),
              QStringList{"Vouchers: Tally returned 0"});
}

TEST_F(VoucherPassRun, AStoppedFillingRunFillsNothing) {
    kovra->setFault(voucherPath, Fault::refuse(std::string("Books are locked")));
    ScreenMemory journals;
    std::vector<std::shared_ptr<QStringList>> offers;
    const SyncSummary summary = runEngine(
        {.memories = {.journalsMemory = &journals}, .stagerFactory = scripted({{&journals, {}}}, offers)});
    EXPECT_EQ(summary.status, RunStatus::failed);
    EXPECT_EQ(summary.problems,
              QStringList{"Stopped while sending the entries of Apr 2024: Books are locked"});
    // The memory is as it was before the run, not half filled with the months read so far. With
    // old still unset, a later run starts the filling from the beginning.
    EXPECT_EQ(journals, ScreenMemory{});
}

TEST_F(VoucherPassRun, ARecheckRunOffersTheCancelledAndOptionalVouchersOfTheWholeYear) {
    add({{2024, 6, 1}, "Payment", "PY/C", {{"Rent", -100}, {"Cash", 100}}, "", true, false});
    add({{2024, 6, 30}, "Receipt", "RC/O", {{"Cash", -700}, {"Acme Tools", 700}}, "", false, true});
    switchTwoWay(false);
    ASSERT_EQ(runEngine().status, RunStatus::success);
    switchTwoWay(true);
    add({{2024, 11, 3}, "Journal", "JV/6", {{"Rent", -1000}, {"Cash", 1000}}});
    const QSet<qint64> every = masterIds();

    struct Case {
        bool withStager;
        bool cancelledRechecked;
        bool readEverything;
        std::vector<std::string> sent;
        QStringList offered;
        qint64 vouchers;
    };
    // Without a stager the run is incremental and sends the new journal; the recheck that follows reads the
    // whole year again and offers the old cancelled and optional vouchers, but not the journal already sent.
    const Case cases[] = {
        {false, false, false, {"JV/6"}, {}, 1},
        {true, true, true, {}, {"PY/C", "RC/O"}, 1},
    };
    for (const Case& each : cases) {
        // Taken before the run, since the run itself moves lastVoucherAlterId. An incremental row
        // expects every month to be read above that mark, the recheck above 0.
        const std::string filter =
            each.readEverything ? ">0" : ">" + serviceCompany().at("lastVoucherAlterId").dump();
        clearRequests();
        // The memory is filled, so it cannot be the cause of a full reading; that has to come from
        // the recheck. The old vouchers are offered although their MASTERIDs are in the set.
        ScreenMemory payments{.cutoff = 0, .sent = {}, .old = every};
        std::vector<std::shared_ptr<QStringList>> offers;
        const StagerFactory factory = each.withStager
                                          ? scripted({{&payments, {{"PY/C", {ScreenOutcome::done}}}}}, offers)
                                          : StagerFactory{};
        const SyncSummary summary = runEngine(
            {.recheckCancelled = true, .memories = {.paymentsMemory = &payments}, .stagerFactory = factory});
        EXPECT_EQ(summary.status, RunStatus::success);
        EXPECT_EQ(summary.cancelledRechecked, each.cancelledRechecked);
        EXPECT_EQ(summary.vouchers, each.vouchers);
        const std::vector<std::string> reads = voucherReads();
        ASSERT_EQ(reads.size(), 12u);
        EXPECT_TRUE(std::all_of(reads.begin(), reads.end(),
                                [&filter](const std::string& read) { return read.ends_with(filter); }))
            << reads.front() << " rather than " << filter;
        EXPECT_EQ(voucherNumbersSent(), each.sent);
        // Without a stager scripted is not called and offers stays empty, so offers[0] must not be
        // touched.
        if (each.withStager) {
            EXPECT_EQ(*offers[0], each.offered);
        }
    }
}

TEST_F(VoucherPassRun, ReadsEveryMonthFromTheFirstDayOfTheYearToItsLastDate) {
    TallyCompany company = listed;
    // The year is cut to its own dates at the start: the first read begins on the 15th and ends
    // with April, and from then on whole months follow. April 2024 to June 2025 makes 15 reads,
    // and index 10 is February 2025 with its 28 days.
    company.startingFrom = QDate(2024, 4, 15);
    company.endingAt = QDate(2025, 6, 30);
    const SyncSummary summary = runEngine({.company = company});
    EXPECT_EQ(summary.status, RunStatus::success);
    const std::vector<std::string> reads = voucherReads();
    ASSERT_EQ(reads.size(), 15u);
    EXPECT_EQ(reads.front(), "vouchers 20240415-20240430>0") << "a year that starts on the 15th";
    EXPECT_EQ(reads[1], "vouchers 20240501-20240531>0");
    EXPECT_EQ(reads[10], "vouchers 20250201-20250228>0");
    EXPECT_EQ(reads.back(), "vouchers 20250601-20250630>0");
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"RC/1", "PU/1", "PY/1"}))
        << "the sale of 5 April lies before the year";
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers: Tally returned")),
              QStringList{"Vouchers: Tally returned 3"});
}

// A call that the service records, so that it can tell when the probe ran.
Task<> askTwoWay(KovraApi* api) {
    co_await api->twoWay();
}

// A month of nine batches: its batches go out with up to that many under way, the first of them answered
// last and with no verdict at all. Answers the Tally requests, the log, the summary and the run's finish.
struct InFlightRun {
    std::vector<std::string> tallyRequests;
    QStringList log;
    SyncSummary summary;
    kovrasim::Json finish;
    // How many answers the service held back until other requests had come, counted for this run
    // alone.
    int heldUntilLater = 0;
};

class InFlightPass : public VoucherPassRun {
protected:
    void SetUp() override {
        VoucherPassRun::SetUp();
        // 430 journals make eight batches of 50 and one of 30. The days run from 1 to 28, so all
        // of them fall in July, and each journal balances with an amount of its own.
        for (int index = 1; index <= 430; ++index) {
            const std::string guid = add({{2024, 7, 1 + index % 28},
                                          "Journal",
                                          "JV/" + std::to_string(index),
                                          {{"Rent", -100 * index}, {"Cash", 100 * index}}});
            if (index == 1) {
                // Marks the batch that the fault is meant for; the fault finds it by this GUID in
                // the request body.
                firstGuid = guid;
            }
        }
    }

    InFlightRun runWith(int inFlight) {
        // The runs of one test must start alike, so the service is put back to its first state and
        // the login is made anew before each. Without that, a second run would find the marks of
        // the first and send nothing.
        kovra->reset();
        runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
        clearRequests();
        // Set when July is read, so that the first batch of July waits for the others of its group, in
        // whatever order they come in, and then gets no verdict at all.
        Fault unanswered = Fault::raw(200, R"({"status":1,"message":"","data":{"results":[]}})")
                               .whenBodyHolds("\"" + firstGuid + "\"")
                               .only(1);
        // With eight under way the first batch waits for seven others, with three for two. One at
        // a time there is nothing to wait for, as the next batch goes out after this answer. The
        // thirty seconds bound the wait if the others do not come.
        if (inFlight > 1) {
            unanswered.untilOtherRequestsSinceSet(inFlight - 1).waiting(std::chrono::seconds(30));
        }
        // The service's counter is read before and after, so the result is the difference that
        // this run made.
        const int heldBefore = kovra->heldUntilLater();
        RunOptions options;
        options.batchesInFlight = inFlight;
        options.sourceAround = faultWhenRead(QDate(2024, 7, 1), voucherPath, unanswered);
        InFlightRun run;
        run.summary = runEngine(options);
        run.tallyRequests = tallyRequests();
        run.log = log;
        run.finish = bodiesTo(finishPath).back();
        run.heldUntilLater = kovra->heldUntilLater() - heldBefore;
        return run;
    }

    static long openChecks(const std::vector<std::string>& requests) {
        return std::count(requests.begin(), requests.end(), "open?");
    }

    std::string firstGuid;
};

TEST_F(InFlightPass, BatchesUnderWayGiveTheCountsLogAndMarksOfOneAtATime) {
    const InFlightRun one = runWith(1);
    EXPECT_EQ(one.summary.status, RunStatus::partial);
    // The fixture's 4 and the 430 journals less the unanswered batch of 50 make 384, of which 380
    // belong to July.
    EXPECT_EQ(one.summary.vouchers, 4 + 430 - 50);
    EXPECT_EQ(one.summary.errors, 50);
    EXPECT_EQ(one.log.filter(QStringLiteral("no answer from the service")).size(), 50);
    EXPECT_TRUE(one.log.contains(QStringLiteral("Vouchers 2024-07: 380 ok, 50 failed")));
    // One before the groups, the ledgers, each of their one batch, the stagers' ledgers, each of the twelve
    // months' reads, and each batch: one in each of four months, nine in July.
    EXPECT_EQ(openChecks(one.tallyRequests), 5 + 12 + 4 + 9) << "one check before each batch";

    // Eight and three cut the nine batches differently, into groups of 8 and 1 or of 3, 3 and 3.
    // The run with one at a time is the measure for both: summary, log and finish must be equal to
    // it, although the answers come in another order.
    for (const int inFlight : {8, 3}) {
        const InFlightRun many = runWith(inFlight);
        EXPECT_EQ(many.heldUntilLater, 1)
            << inFlight << ": the first batch was answered after the later ones";
        EXPECT_EQ(many.summary, one.summary) << inFlight;
        EXPECT_EQ(many.log, one.log) << inFlight << ": the same lines in the same order";
        EXPECT_EQ(many.finish.dump(), one.finish.dump()) << inFlight << ": the same marks";
        // The last term rounds 9 / inFlight up: (9 + 7) / 8 is 2 and (9 + 2) / 3 is 3. That makes
        // 23 and 24 checks in all, against 30 when the batches go one at a time.
        EXPECT_EQ(openChecks(many.tallyRequests), 5 + 12 + 4 + (9 + inFlight - 1) / inFlight)
            << inFlight << ": one check before each group of batches";
    }
}

TEST_F(VoucherPassRun, TheNextMonthIsReadWhileThisOneIsSentAndItsFailureStopsTheRunAfterIt) {
    // April's batch is answered only once the read of May has begun.
    kovra->setFault(voucherPath, Fault::slow(std::chrono::seconds(30)).untilLaterRequests(1).only(1));
    const int heldBefore = kovra->heldUntilLater();
    RunOptions options;
    // When May is read, the probe makes a call to the service and then the read fails. That call
    // is the later request that April's held batch waits for, so the hold can end this way only if
    // May's read begins before April is answered.
    options.sourceAround = [this](TallySource& tally) {
        return std::make_unique<ProbedSource>(
            tally, QDate(2024, 5, 1), [this] { return askTwoWay(api.get()); }, ProbedSource::Read::fails);
    };
    const SyncSummary summary = runEngine(options);

    EXPECT_EQ(kovra->heldUntilLater() - heldBefore, 1) << "May was read while April's batch was under way";
    EXPECT_EQ(summary.status, RunStatus::failed);
    // The failure of May is known while April is still under way, but it is acted on after April's
    // answer has been counted and logged.
    EXPECT_EQ(summary.vouchers, 1) << "April is counted: it was sent before May's failure was met";
    EXPECT_EQ(summary.reason, QStringLiteral("Tally replied HTTP 500"));
    ASSERT_FALSE(summary.problems.isEmpty());
    EXPECT_EQ(
        summary.problems.back(),
        QStringLiteral("Stopped while reading the entries of May 2024 from Tally: Tally replied HTTP 500"));
    const qsizetype april = log.indexOf(QStringLiteral("Vouchers 2024-04: 1 ok, 0 failed"));
    const qsizetype stopped = log.indexOf(QStringLiteral("Sync stopped: Tally replied HTTP 500"));
    // indexOf gives -1 for a line that is not there, and a missing April line would satisfy the
    // comparison below by itself, so its presence is checked first.
    EXPECT_NE(april, -1);
    EXPECT_GT(stopped, april);
    EXPECT_EQ(voucherNumbersSent(), std::vector<std::string>{"SI/1"});
}

} // namespace
