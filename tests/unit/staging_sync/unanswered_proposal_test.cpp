// Whole two-way runs against both simulators in which the service cannot answer one call of one voucher's
// proposal, or refuses it in its own words: which voucher the next run proposes again, and the voucher
// mark that each run closes with.
#include "engine_fixture.h"

#include "kovra_sim/faults.h"
#include "run_task.h"
#include "sync/default_stagers.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

using namespace engine_testing;
using kovrasim::Fault;
using testing_support::runTask;

const std::string stagePath = "/account/tally/stage/add";

// A voucher of the company as a test follows it through the runs.
struct Followed {
    std::string guid;
    std::int64_t alterId = 0;
};

// A proposal as the service holds it: the voucher's GUID and "post" or "void".
using Proposal = std::pair<std::string, std::string>;

class UnansweredProposal : public EngineFixture {
protected:
    // Memories filled before any of the company's vouchers: every voucher is new to staging.
    ScreenMemory receipts{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    ScreenMemory sales{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};

    RunOptions twoWay(bool recheckCancelled = false) {
        return {.recheckCancelled = recheckCancelled,
                .memories = {.receiptsMemory = &receipts, .salesMemory = &sales},
                .stagerFactory = defaultStagers};
    }

    // The voucher of that number, cancelled in Tally now.
    void cancel(tallysim::Company& company, const std::string& number) {
        for (tallysim::Voucher& voucher : company.vouchers) {
            if (voucher.number == number) {
                voucher.cancelled = true;
                voucher.alterId = company.nextAlterId();
                vouchers[number] = {voucher.guid, voucher.alterId};
            }
        }
    }
    tallysim::Voucher& add(tallysim::Company& company, const VoucherPlan& plan) {
        addVoucher(company, plan);
        tallysim::Voucher& added = company.vouchers.back();
        vouchers[plan.number] = {added.guid, added.alterId};
        return added;
    }
    // A receipt from Acme Tools into HDFC Bank.
    tallysim::Voucher& receipt(tallysim::Company& company, tallysim::Date date, const char* number,
                               tallysim::Paise amount) {
        return add(company, {date, "Receipt", number, {{"HDFC Bank", -amount}, {"Acme Tools", amount}}});
    }

    // After a first run that proposed the sale SI/1 and the receipt RC/1: RC/1 cancelled; the receipts
    // RC/2, RC/3 (against the bill SI/1) and RC/4; and SI/2, a sale of a stock item, in that order.
    void changeAfterFirstRun() {
        changeCompany([this](tallysim::Company& company) {
            cancel(company, "RC/1");
            receipt(company, {2024, 9, 3}, "RC/2", 50000);
            tallysim::Voucher& settling = receipt(company, {2024, 10, 3}, "RC/3", 100000);
            settling.bills.push_back({1, "SI/1", "Agst Ref", 100000});
            const std::uint32_t rod = static_cast<std::uint32_t>(company.items.size());
            company.addItem("Steel Rod", "kg");
            tallysim::Voucher& sale =
                add(company, {{2024, 11, 5}, "Sales", "SI/2", {{"Acme Tools", -50000}}});
            sale.invoice = true;
            sale.inventory.push_back({rod, *company.findLedger("Sales"), 2000, 25000, 50000});
            receipt(company, {2024, 12, 3}, "RC/4", 70000);
        });
    }

    // The GUIDs and actions of the voucher entries proposed from Tally that the service holds, with how
    // many entries each has (the parties' contact proposals are not counted).
    [[nodiscard]] std::map<Proposal, int> heldByService() const {
        std::map<Proposal, int> held;
        const kovrasim::Json state = kovra->service().dump();
        for (const kovrasim::Json& entry : state.at("staged")) {
            const bool voucherEntry = entry.at("action") == "post" || entry.at("action") == "void";
            if (voucherEntry && entry.at("direction") != "to_tally") {
                ++held[{entry.at("guid"), entry.at("action")}];
            }
        }
        return held;
    }
    // The proposals of this run's stage/add calls, in order.
    [[nodiscard]] std::vector<Proposal> proposalsSent() const {
        std::vector<Proposal> sent;
        for (const kovrasim::Json& body : bodiesTo(stagePath)) {
            sent.emplace_back(body.at("guid"), body.at("action"));
        }
        return sent;
    }
    // Approves the voucher's pending proposal on the service, which makes its entry there.
    void approveProposalOf(const std::string& guid) {
        const qint64 companyId = serviceCompany().at("id").get<qint64>();
        const StageList waiting = runTask(api->stageList(companyId, std::nullopt, QStringLiteral("Pending")));
        QList<qint64> ids;
        for (const Json& row : waiting.rows) {
            if (kovra_json::textOf(kovra_json::member(row, "guid")) == QString::fromStdString(guid)) {
                ids.append(KovraApi::intOf(kovra_json::member(row, "stage_id")));
            }
        }
        ASSERT_EQ(ids.size(), 1);
        runTask(api->stageDecide(companyId, ids, StageDecision::approve, QString()));
    }
    [[nodiscard]] std::int64_t closingVoucherMark() const {
        return bodiesTo(finishPath).back().at("voucherAlterId");
    }
    [[nodiscard]] Proposal post(const std::string& number) { return {vouchers.at(number).guid, "post"}; }
    [[nodiscard]] Proposal removal(const std::string& number) { return {vouchers.at(number).guid, "void"}; }

    std::map<std::string, Followed> vouchers;
};

// A reply that stands for a service that could not answer, on one path: the call is the one made for the
// named voucher (stage/add is matched to it by its GUID, every other path meets the fault once).
struct UnansweredCase {
    const char* name;
    std::string path;
    Fault fault;
    const char* number;
    const char* action;
    const char* problem;
};

void PrintTo(const UnansweredCase& scenario, std::ostream* out) {
    *out << scenario.name;
}

const Fault unavailable = Fault::raw(503, "Service Unavailable", "text/plain");
const Fault internalError = Fault::refuse("Internal error", 500);

class ProposalTheServiceCouldNotAnswer : public UnansweredProposal,
                                         public testing::WithParamInterface<UnansweredCase> {};

TEST_P(ProposalTheServiceCouldNotAnswer, IsProposedByTheNextRunAndProposedOnce) {
    const UnansweredCase& scenario = GetParam();
    ASSERT_EQ(runEngine(twoWay()).status, RunStatus::success);
    vouchers["RC/1"] = {model.vouchers[1].guid, model.vouchers[1].alterId};
    vouchers["SI/1"] = {model.vouchers[0].guid, model.vouchers[0].alterId};
    changeAfterFirstRun();
    if (scenario.path == "/account/receipt/list") {
        // RC/3 asks for Acme's entries only when the service holds its bill SI/1 as an invoice.
        approveProposalOf(vouchers.at("SI/1").guid);
    }
    const Followed held = vouchers.at(scenario.number);
    Fault fault = scenario.fault;
    if (scenario.path == stagePath) {
        fault.whenBodyHolds(held.guid);
    }
    kovra->setFault(scenario.path, fault.only(1));
    clearRequests();

    const SyncSummary unanswered = runEngine(twoWay());
    EXPECT_EQ(unanswered.status, RunStatus::partial);
    EXPECT_EQ(unanswered.vouchers, 4) << "the other vouchers went as before";
    EXPECT_EQ(unanswered.errors, 1);
    EXPECT_EQ(unanswered.problems, QStringList{QString::fromUtf8(scenario.problem)});
    EXPECT_EQ(logLinesStarting(QString::fromUtf8(scenario.problem)).size(), 1);
    EXPECT_EQ(closingVoucherMark(), held.alterId - 1) << "the mark stays below the voucher held back";

    clearRequests();
    const SyncSummary next = runEngine(twoWay());
    EXPECT_EQ(next.status, RunStatus::success) << next.problems.join("\n").toStdString();
    const std::vector<Proposal> sent = proposalsSent();
    const Proposal wanted{held.guid, scenario.action};
    EXPECT_EQ(std::count(sent.begin(), sent.end(), wanted), 1) << "the next run proposes it";
    EXPECT_EQ(closingVoucherMark(), vouchers.at("RC/4").alterId);
    const std::map<Proposal, int> expected{{post("SI/1"), 1}, {post("RC/1"), 1}, {removal("RC/1"), 1},
                                           {post("RC/2"), 1}, {post("RC/3"), 1}, {post("SI/2"), 1},
                                           {post("RC/4"), 1}};
    EXPECT_EQ(heldByService(), expected) << "every voucher proposed, and each once";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ProposalTheServiceCouldNotAnswer,
    testing::Values(
        UnansweredCase{"stageAddUnavailable", stagePath, unavailable, "RC/3", "post",
                       "Receipt RC/3: Unexpected reply from the server (HTTP 503)"},
        UnansweredCase{"stageAddHtmlBadGateway", stagePath, Fault::html502(), "RC/3", "post",
                       "Receipt RC/3: Unexpected reply from the server (HTTP 502)"},
        UnansweredCase{"stageAddInternalErrorEnvelope", stagePath, internalError, "RC/3", "post",
                       "Receipt RC/3: Internal error"},
        UnansweredCase{"accountGroupList", "/account/master/group/list", unavailable, "RC/2", "post",
                       "Receipt RC/2: Unexpected reply from the server (HTTP 503)"},
        UnansweredCase{"accountList", "/account/master/list", Fault::refuse("Service Unavailable", 503),
                       "RC/2", "post", "Receipt RC/2: Service Unavailable"},
        UnansweredCase{"invoiceList", "/account/sales/transaction/list", Fault::html502(), "RC/3", "post",
                       "Receipt RC/3: Unexpected reply from the server (HTTP 502)"},
        UnansweredCase{"partyEntries", "/account/receipt/list", internalError, "RC/3", "post",
                       "Receipt RC/3: Internal error"},
        UnansweredCase{"stockItemUpsert", "/account/tally/item/upsert", unavailable, "SI/2", "post",
                       "Sales SI/2: \"Steel Rod\": Unexpected reply from the server (HTTP 503)"},
        UnansweredCase{"branchList", "/commons/branch/list", Fault::html502(), "SI/2", "post",
                       "Sales SI/2: Unexpected reply from the server (HTTP 502)"},
        UnansweredCase{"removalUnavailable", stagePath, unavailable, "RC/1", "void",
                       "Receipt RC/1: Unexpected reply from the server (HTTP 503)"},
        // Words that would be a verdict from the service are none on a reply it could not give.
        UnansweredCase{"removalNoLinkOnAServerError", stagePath,
                       Fault::refuse("NOLINK: Kovra holds no entry made from this voucher", 500), "RC/1",
                       "void", "Receipt RC/1: NOLINK: Kovra holds no entry made from this voucher"}),
    [](const testing::TestParamInfo<UnansweredCase>& info) { return std::string(info.param.name); });

// The service's own refusal of a proposal is its answer: the voucher is counted failed, told, and moved
// past as before.
TEST_F(UnansweredProposal, AProposalTheServiceRefusesInItsOwnWordsIsMovedPast) {
    const std::pair<Fault, const char*> refusals[] = {
        {Fault::refuse("Duplicate entry"), "Receipt RC/3: Duplicate entry"},
        {Fault::refuse("Entry is locked", 409), "Receipt RC/3: Entry is locked"},
    };
    ASSERT_EQ(runEngine(twoWay()).status, RunStatus::success);
    for (const auto& [refusal, problem] : refusals) {
        SCOPED_TRACE(problem);
        // Each round adds three new receipts of these numbers.
        changeCompany([this](tallysim::Company& company) {
            receipt(company, {2024, 9, 3}, "RC/2", 50000);
            receipt(company, {2024, 10, 3}, "RC/3", 100000);
            receipt(company, {2024, 12, 3}, "RC/4", 70000);
        });
        Fault fault = refusal;
        kovra->setFault(stagePath, fault.whenBodyHolds(vouchers.at("RC/3").guid).only(1));
        clearRequests();

        const SyncSummary refused = runEngine(twoWay());
        EXPECT_EQ(refused.status, RunStatus::partial);
        EXPECT_EQ(refused.vouchers, 2);
        EXPECT_EQ(refused.errors, 1);
        EXPECT_EQ(refused.problems, QStringList{QString::fromUtf8(problem)});
        EXPECT_EQ(closingVoucherMark(), vouchers.at("RC/4").alterId) << "moved past the refused voucher";

        clearRequests();
        const SyncSummary next = runEngine(twoWay());
        EXPECT_EQ(next.status, RunStatus::success) << next.problems.join("\n").toStdString();
        EXPECT_TRUE(proposalsSent().empty()) << "the refused voucher is not proposed again";
        EXPECT_EQ(closingVoucherMark(), vouchers.at("RC/4").alterId);
        const std::map<Proposal, int> held = heldByService();
        EXPECT_FALSE(held.contains(post("RC/3")));
        EXPECT_EQ(held.at(post("RC/2")), 1);
        EXPECT_EQ(held.at(post("RC/4")), 1);
    }
}

// The first two-way run of a company reads the whole year to fill its memories, and proposes only
// removals: one that the service could not answer is proposed by the next run, which reads changes only.
TEST_F(UnansweredProposal, AFillingRunKeepsTheMarkBelowARemovalTheServiceCouldNotAnswer) {
    switchTwoWay(false);
    ASSERT_EQ(runEngine(twoWay()).status, RunStatus::success) << "every voucher goes one-way";
    switchTwoWay(true);
    changeCompany([this](tallysim::Company& company) {
        cancel(company, "RC/1");
        receipt(company, {2024, 9, 3}, "RC/2", 50000);
    });
    receipts = ScreenMemory{};
    sales = ScreenMemory{};
    kovra->setFault(stagePath, Fault(unavailable).whenBodyHolds(vouchers.at("RC/1").guid).only(1));
    clearRequests();

    const SyncSummary filling = runEngine(twoWay());
    EXPECT_EQ(filling.status, RunStatus::partial);
    EXPECT_EQ(filling.problems, QStringList{"Receipt RC/1: Unexpected reply from the server (HTTP 503)"});
    const std::vector<std::string> reads = tallyRequests();
    EXPECT_NE(std::find(reads.begin(), reads.end(), "vouchers 20240401-20240430>0"), reads.end())
        << "a filling run reads the whole year";
    EXPECT_EQ(closingVoucherMark(), vouchers.at("RC/1").alterId - 1);
    EXPECT_TRUE(receipts.filled());

    clearRequests();
    const SyncSummary next = runEngine(twoWay());
    EXPECT_EQ(next.status, RunStatus::success) << next.problems.join("\n").toStdString();
    EXPECT_EQ(proposalsSent(), std::vector<Proposal>{removal("RC/1")})
        << "RC/2 was in Tally at the fill: it stays one-way";
    EXPECT_EQ(closingVoucherMark(), vouchers.at("RC/2").alterId);
    EXPECT_EQ(heldByService(), (std::map<Proposal, int>{{removal("RC/1"), 1}}));
}

// The recheck reads the whole year for cancelled vouchers that lie below the mark the run started from.
// One whose removal the service could not answer comes again with the next recheck (the run was no
// success); it does not hold the mark back over the vouchers that did go.
TEST_F(UnansweredProposal, ARecheckedRemovalTheServiceCouldNotAnswerLeavesTheMarkWhereTheRunGot) {
    switchTwoWay(false);
    ASSERT_EQ(runEngine(twoWay()).status, RunStatus::success) << "RC/1 goes one-way";
    changeCompany([this](tallysim::Company& company) { cancel(company, "RC/1"); });
    ASSERT_EQ(runEngine(twoWay()).status, RunStatus::success) << "the cancelled RC/1 goes nowhere";
    ASSERT_EQ(serviceCompany().at("lastVoucherAlterId"), vouchers.at("RC/1").alterId);
    switchTwoWay(true);
    changeCompany([this](tallysim::Company& company) { receipt(company, {2024, 9, 3}, "RC/2", 50000); });
    kovra->setFault(stagePath, Fault(unavailable).whenBodyHolds(vouchers.at("RC/1").guid).only(1));
    clearRequests();

    const SyncSummary rechecked = runEngine(twoWay(true));
    EXPECT_EQ(rechecked.status, RunStatus::partial);
    EXPECT_TRUE(rechecked.cancelledRechecked);
    EXPECT_EQ(rechecked.problems, QStringList{"Receipt RC/1: Unexpected reply from the server (HTTP 503)"});
    EXPECT_EQ(proposalsSent(), (std::vector<Proposal>{removal("RC/1"), post("RC/2")}));
    EXPECT_EQ(closingVoucherMark(), vouchers.at("RC/2").alterId);

    clearRequests();
    const SyncSummary again = runEngine(twoWay(true));
    EXPECT_EQ(again.status, RunStatus::success) << again.problems.join("\n").toStdString();
    EXPECT_EQ(proposalsSent(), std::vector<Proposal>{removal("RC/1")}) << "RC/2 is not read again";
    EXPECT_EQ(heldByService(), (std::map<Proposal, int>{{removal("RC/1"), 1}, {post("RC/2"), 1}}));
}

} // namespace
