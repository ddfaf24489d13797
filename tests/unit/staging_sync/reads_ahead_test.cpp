// Whole two-way runs against both simulators in which the stagers ask the service for its catalog and the
// accounts of stock items ahead of the vouchers that need them: what the service is asked, and once; that
// the reads go out together and beside the proposals; and that a call made ahead that fails is met by the
// voucher that needs it, in the words, with the count and the mark that the voucher's own call gives.
#include "engine_fixture.h"

#include "kovra_sim/faults.h"
#include "run_task.h"
#include "sync/default_stagers.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace engine_testing;
using kovrasim::Fault;
using testing_support::runTask;

const std::string aheadStagePath = "/account/tally/stage/add";
const std::string aheadListPath = "/account/master/list";
const std::string aheadGroupListPath = "/account/master/group/list";
const std::string aheadItemPath = "/account/tally/item/upsert";
const std::string aheadBranchPath = "/commons/branch/list";
const std::string aheadSalesInvoicesPath = "/account/sales/transaction/list";
const std::string aheadPurchaseInvoicesPath = "/account/purchase/transaction/list";
const Fault aheadUnavailable = Fault::raw(503, "Service Unavailable", "text/plain");

// One stock line of a bill: the item, and its amount in paise signed as Tally signs it.
struct AheadStock {
    std::string item;
    tallysim::Paise amount = 0;
};

// Reads through the company's Tally source, except that the stock items are read only once the probe
// completes.
class StockProbedSource final : public TallySource {
public:
    StockProbedSource(TallySource& tally, std::function<Task<>()> probe)
        : tally(tally)
        , probe(std::move(probe)) {}

    Task<QList<TallyGroup>> groups() override { return tally.groups(); }
    Task<QList<TallyLedger>> ledgers(qint64 afterAlter) override { return tally.ledgers(afterAlter); }
    Task<QList<TallyVoucher>> vouchers(QDate from, QDate to, qint64 afterAlter) override {
        return tally.vouchers(from, to, afterAlter);
    }
    Task<QList<TallyLedger>> stockItems() override {
        co_await probe();
        QList<TallyLedger> items = co_await tally.stockItems();
        co_return items;
    }

private:
    TallySource& tally;
    std::function<Task<>()> probe;
};

// What one run gave, for the comparison of runs with different room.
struct AheadRun {
    SyncSummary summary;
    QStringList log;
    kovrasim::Json finish;
    // The GUIDs of the proposals the service was sent, in GUID order.
    std::vector<std::string> proposed;
    std::map<std::string, ScreenMemory> memories;
};

class ReadsAhead : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        changeCompany([](tallysim::Company& company) {
            company.addItem("Steel Rod", "kg");
            company.addItem("Cement Bag", "Nos");
            company.addItem("Copper Wire", "kg");
            company.addItem("Brass Valve", "Nos");
        });
    }

    // Memories filled before any of the company's vouchers: every voucher is new to staging.
    std::map<std::string, ScreenMemory> memories{
        {"receipts", filledAndEmpty()}, {"payments", filledAndEmpty()}, {"contras", filledAndEmpty()},
        {"journals", filledAndEmpty()}, {"sales", filledAndEmpty()},    {"purchases", filledAndEmpty()}};

    static ScreenMemory filledAndEmpty() { return {.cutoff = 0, .sent = {}, .old = QSet<qint64>{}}; }

    RunOptions twoWay(int inFlight = defaultProposalsInFlight) {
        return {.memories = {.receiptsMemory = &memories["receipts"],
                             .paymentsMemory = &memories["payments"],
                             .contrasMemory = &memories["contras"],
                             .journalsMemory = &memories["journals"],
                             .salesMemory = &memories["sales"],
                             .purchasesMemory = &memories["purchases"]},
                .stagerFactory = defaultStagers,
                .proposalsInFlight = inFlight};
    }

    // Proposes the company's own four vouchers, so that the next run reads only what is added after.
    void firstRun() { ASSERT_EQ(runEngine(twoWay()).status, RunStatus::success); }

    void add(const VoucherPlan& plan, const std::vector<AheadStock>& stock = {},
             const std::vector<std::pair<std::string, tallysim::Paise>>& settles = {}) {
        changeCompany([&](tallysim::Company& company) {
            addVoucher(company, plan);
            tallysim::Voucher& added = company.vouchers.back();
            const bool sale = plan.type == "Sales";
            for (const AheadStock& line : stock) {
                added.invoice = true;
                added.inventory.push_back({*company.findItem(line.item),
                                           *company.findLedger(sale ? "Sales" : "Purchases"), 1000,
                                           sale ? line.amount : -line.amount, line.amount});
            }
            for (const auto& [bill, amount] : settles) {
                added.bills.push_back({0, bill, "Agst Ref", amount});
            }
            numbered[plan.number] = {added.guid, added.alterId};
        });
    }
    // A bill to or from the party, of the stock lines only.
    void bill(const char* type, tallysim::Date date, const std::string& number, const char* party,
              const std::vector<AheadStock>& stock) {
        tallysim::Paise total = 0;
        for (const AheadStock& line : stock) {
            total += line.amount;
        }
        const bool sale = std::string(type) == "Sales";
        add({date, type, number, {{party, sale ? -total : total}}}, stock);
        // Tally signs a purchase's stock as a debit.
        if (!sale) {
            changeCompany([](tallysim::Company& company) {
                for (tallysim::InventoryEntry& line : company.vouchers.back().inventory) {
                    line.amount = -line.amount;
                }
            });
        }
    }
    void journal(tallysim::Date date, const std::string& number, const char* debited, const char* credited) {
        add({date, "Journal", number, {{debited, -150000}, {credited, 150000}}});
    }

    [[nodiscard]] std::int64_t serviceGroupId(const std::string& name) const {
        const kovrasim::Json state = kovra->service().dump();
        for (const kovrasim::Json& firm : state.at("firms")) {
            for (const kovrasim::Json& group : firm.at("accountGroups")) {
                if (firm.at("name") == "Kovra Demo Traders" && group.at("name") == name) {
                    return group.at("id").get<std::int64_t>();
                }
            }
        }
        ADD_FAILURE() << "the service has no group " << name;
        return 0;
    }
    [[nodiscard]] std::string serviceGroupName(std::int64_t groupId) const {
        const kovrasim::Json state = kovra->service().dump();
        for (const kovrasim::Json& firm : state.at("firms")) {
            for (const kovrasim::Json& group : firm.at("accountGroups")) {
                if (group.at("id") == groupId) {
                    return group.at("name");
                }
            }
        }
        return "group " + std::to_string(groupId);
    }
    [[nodiscard]] static std::string listBodyOf(std::int64_t groupId) {
        return R"({"accountGroupId":[)" + std::to_string(groupId) + "]}";
    }
    [[nodiscard]] std::vector<std::string> rawBodiesTo(const std::string& path) const {
        std::vector<std::string> bodies;
        for (const kovrasim::RecordedRequest& request : kovra->requestsTo(path)) {
            bodies.push_back(request.body);
        }
        return bodies;
    }
    // Where the first request to the path stands among all the service received; the end when none did.
    [[nodiscard]] std::size_t firstPlaceOf(const std::string& path) const {
        const std::vector<kovrasim::RecordedRequest> all = kovra->requests();
        const auto found =
            std::find_if(all.begin(), all.end(),
                         [&](const kovrasim::RecordedRequest& request) { return request.path == path; });
        return static_cast<std::size_t>(found - all.begin());
    }
    [[nodiscard]] std::vector<std::string> proposedGuids() const {
        std::vector<std::string> guids;
        for (const kovrasim::Json& body : bodiesTo(aheadStagePath)) {
            guids.push_back(body.at("guid"));
        }
        std::sort(guids.begin(), guids.end());
        return guids;
    }
    [[nodiscard]] std::int64_t closingMark() const {
        return bodiesTo(finishPath).back().at("voucherAlterId");
    }

    // A run of the whole year against the service as seeded, with every memory filled and empty.
    AheadRun runWith(int inFlight) {
        kovra->reset();
        runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
        for (auto& [kind, memory] : memories) {
            memory = filledAndEmpty();
        }
        clearRequests();
        AheadRun run;
        run.summary = runEngine(twoWay(inFlight));
        run.log = log;
        run.finish = bodiesTo(finishPath).back();
        run.proposed = proposedGuids();
        run.memories = memories;
        return run;
    }

    // July: bills that share their party groups and stock items, journals that share a group, and a receipt
    // and a payment that settle the first run's bills.
    void addJuly() {
        bill("Sales", {2024, 7, 1}, "SI/A", "Acme Tools", {{"Steel Rod", 50000}});
        bill("Sales", {2024, 7, 2}, "SI/B", "Acme Tools", {{"Steel Rod", 20000}, {"Cement Bag", 30000}});
        bill("Purchase", {2024, 7, 3}, "PU/A", "Bharat Steel", {{"Cement Bag", 40000}});
        journal({2024, 7, 4}, "JV/A", "Rent", "HDFC Bank");
        journal({2024, 7, 5}, "JV/B", "Rent", "Cash");
        add({{2024, 7, 6}, "Receipt", "RC/A", {{"HDFC Bank", -100000}, {"Acme Tools", 100000}}}, {},
            {{"SI/1", 100000}});
        add({{2024, 7, 7}, "Payment", "PY/A", {{"Bharat Steel", -40000}, {"HDFC Bank", 40000}}}, {},
            {{"PU/1", 40000}});
    }

    // GUID and AlterID of each voucher added, by number.
    std::map<std::string, std::pair<std::string, std::int64_t>> numbered;
};

TEST_F(ReadsAhead, EachListOfTheCatalogAndEachStockItemIsAskedForOnceInARun) {
    addJuly();
    const AheadRun eight = runWith(defaultProposalsInFlight);
    ASSERT_EQ(eight.summary.status, RunStatus::success) << eight.summary.problems.join('\n').toStdString();
    EXPECT_EQ(eight.proposed.size(), 10U);

    EXPECT_EQ(rawBodiesTo(aheadGroupListPath).size(), 1U);
    EXPECT_EQ(rawBodiesTo(aheadSalesInvoicesPath).size(), 1U);
    EXPECT_EQ(rawBodiesTo(aheadPurchaseInvoicesPath).size(), 1U);
    EXPECT_EQ(rawBodiesTo(aheadBranchPath).size(), 1U) << "the sales and the purchase stager share the list";
    std::multiset<std::string> listed;
    for (const kovrasim::Json& body : bodiesTo(aheadListPath)) {
        listed.insert(serviceGroupName(body.at("accountGroupId")[0].get<std::int64_t>()));
    }
    // Bank OD A/c is among the cash and bank groups, and the run's own groups brought it to the service.
    const std::multiset<std::string> groupsRead{"Client",         "Vendor",           "Bank Accounts",
                                                "Cash-in-Hand",   "Bank OD A/c",      "Indirect Expenses",
                                                "Sales Accounts", "Purchase Accounts"};
    EXPECT_EQ(listed, groupsRead) << "the accounts of each group the stagers look in, once";
    const std::vector<kovrasim::Json> upserts = bodiesTo(aheadItemPath);
    ASSERT_EQ(upserts.size(), 2U) << "each stock item once";
    std::map<std::string, std::string> filedUnder;
    for (const kovrasim::Json& body : upserts) {
        filedUnder[body.at("items")[0].at("name")] = body.at("items")[0].at("group");
    }
    // The purchase asks for Cement Bag sooner than the sale before it, which asks for Steel Rod first.
    const std::map<std::string, std::string> expected{{"Steel Rod", "Sales Accounts"},
                                                      {"Cement Bag", "Sales Accounts"}};
    EXPECT_EQ(filedUnder, expected) << "each item is filed as the first voucher that needs it asks";

    const AheadRun one = runWith(1);
    EXPECT_EQ(one.summary, eight.summary);
    EXPECT_EQ(one.log, eight.log) << "the same lines in the same order";
    EXPECT_EQ(one.finish.dump(), eight.finish.dump());
    EXPECT_EQ(one.proposed, eight.proposed);
    EXPECT_EQ(one.memories, eight.memories);
}

// The first of ten receipts is answered only once fourteen other requests have come since July was read,
// and the pass takes no voucher past the first eight proposals until it is: July's reads (the group list,
// the branches and the accounts of four groups), the next seven proposals, and the stock item of the sale
// after the receipts, asked for ahead.
TEST_F(ReadsAhead, ReadsGoOutBesideTheProposalsOfTheVouchersBeforeThem) {
    firstRun();
    for (int day = 1; day <= 10; ++day) {
        add({{2024, 7, day},
             "Receipt",
             "RC/J" + std::to_string(day),
             {{"HDFC Bank", -1000 * day}, {"Acme Tools", 1000 * day}}});
    }
    bill("Sales", {2024, 7, 20}, "SI/J", "Acme Tools", {{"Copper Wire", 50000}});
    Fault held = Fault::slow(std::chrono::seconds(10)).whenBodyHolds(numbered.at("RC/J1").first);
    held.untilOtherRequestsSinceSet(14).only(1);
    const int heldBefore = kovra->heldUntilLater();
    RunOptions options = twoWay();
    options.sourceAround = faultWhenRead(QDate(2024, 7, 1), aheadStagePath, held);
    clearRequests();

    const SyncSummary summary = runEngine(options);
    EXPECT_EQ(summary.status, RunStatus::success) << summary.problems.join('\n').toStdString();
    EXPECT_EQ(kovra->heldUntilLater() - heldBefore, 1) << "the stock item was asked for while RC/J1 was out";
    std::vector<std::string> order;
    for (const kovrasim::RecordedRequest& request : kovra->requests()) {
        if (request.path == aheadItemPath) {
            order.emplace_back("item");
        } else if (request.path == aheadStagePath) {
            order.push_back(request.json().at("number"));
        }
    }
    ASSERT_EQ(order.size(), 12U);
    const auto item = std::find(order.begin(), order.end(), "item");
    EXPECT_LT(item, std::find(order.begin(), order.end(), "RC/J9")) << "before the sale's turn came";
    EXPECT_NE(std::find(order.begin(), order.end(), "SI/J"), order.end());
}

// The accounts of Rent's group are read ahead for the first journal while the sale before it waits for
// Tally's stock items, and the service cannot answer that read once: the journal is held back with the
// failure, once; the sale, in whose time the failure came, is proposed and moved past; the second journal
// reads the group again and is proposed.
TEST_F(ReadsAhead, AReadAheadThatFailsIsMetOnceByTheVoucherThatNeedsIt) {
    firstRun();
    bill("Sales", {2024, 7, 1}, "SI/X", "Acme Tools", {{"Brass Valve", 50000}});
    journal({2024, 7, 2}, "JV/X", "Rent", "HDFC Bank");
    journal({2024, 7, 3}, "JV/Y", "Rent", "Cash");
    const std::string rentGroup = listBodyOf(serviceGroupId("Indirect Expenses"));
    kovra->setFault(aheadListPath, Fault(aheadUnavailable).whenBodyHolds(rentGroup).only(1));
    const qint64 unansweredBefore = api->unansweredCalls();
    bool failedWhileTheSaleWaited = false;
    RunOptions options = twoWay();
    // The sale's build waits for the stock items until the client has met the failed read.
    options.sourceAround = [&](TallySource& tally) {
        return std::make_unique<StockProbedSource>(tally, [&]() -> Task<> {
            const QDeadlineTimer deadline(std::chrono::seconds(10));
            while (api->unansweredCalls() == unansweredBefore && !deadline.hasExpired()) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }
            failedWhileTheSaleWaited = api->unansweredCalls() > unansweredBefore;
        });
    };
    clearRequests();

    const SyncSummary unanswered = runEngine(options);
    EXPECT_TRUE(failedWhileTheSaleWaited);
    const QString problem = QStringLiteral("Journal JV/X: Unexpected reply from the server (HTTP 503)");
    EXPECT_EQ(unanswered.status, RunStatus::partial);
    EXPECT_EQ(unanswered.errors, 1);
    EXPECT_EQ(unanswered.vouchers, 2);
    EXPECT_EQ(unanswered.problems, QStringList{problem});
    EXPECT_EQ(logLinesStarting(problem).size(), 1);
    EXPECT_EQ(closingMark(), numbered.at("JV/X").second - 1) << "the mark stays below the journal only";
    const std::vector<std::string> expectedProposals = [&] {
        std::vector<std::string> guids{numbered.at("SI/X").first, numbered.at("JV/Y").first};
        std::sort(guids.begin(), guids.end());
        return guids;
    }();
    EXPECT_EQ(proposedGuids(), expectedProposals);
    const std::vector<std::string> lists = rawBodiesTo(aheadListPath);
    EXPECT_EQ(std::count(lists.begin(), lists.end(), rentGroup), 2)
        << "read ahead, then by the second journal";

    clearRequests();
    const SyncSummary next = runEngine(twoWay());
    EXPECT_EQ(next.status, RunStatus::success) << next.problems.join('\n').toStdString();
    const std::vector<std::string> proposed = proposedGuids();
    EXPECT_EQ(std::count(proposed.begin(), proposed.end(), numbered.at("JV/X").first), 1);
    EXPECT_EQ(closingMark(), numbered.at("JV/Y").second);
}

// The service refuses the first stock item of a bill asked for ahead: the bill is held back in the
// service's words, its second item is never asked for, and the next bill of the same item asks again.
TEST_F(ReadsAhead, AStockItemTheServiceRefusesAheadIsMetByItsBillAlone) {
    firstRun();
    bill("Sales", {2024, 7, 1}, "SI/P", "Acme Tools", {{"Copper Wire", 30000}, {"Brass Valve", 20000}});
    bill("Sales", {2024, 7, 2}, "SI/Q", "Acme Tools", {{"Copper Wire", 10000}});
    Fault clash = Fault::refuse("CLASH: an item of that name is filed elsewhere");
    kovra->setFault(aheadItemPath, clash.whenBodyHolds("Copper Wire").only(1));
    clearRequests();

    const SyncSummary refused = runEngine(twoWay());
    EXPECT_EQ(refused.status, RunStatus::partial);
    EXPECT_EQ(refused.errors, 1);
    EXPECT_EQ(refused.problems,
              QStringList{QStringLiteral(
                  "Sales SI/P: \"Copper Wire\": CLASH: an item of that name is filed elsewhere; not sent")});
    std::vector<std::string> asked;
    for (const kovrasim::Json& body : bodiesTo(aheadItemPath)) {
        asked.push_back(body.at("items")[0].at("name"));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Copper Wire", "Copper Wire"}));
    EXPECT_EQ(proposedGuids(), std::vector<std::string>{numbered.at("SI/Q").first});
    EXPECT_EQ(closingMark(), numbered.at("SI/Q").second) << "a refusal is the service's answer";
}

// The sale waits for Tally's stock items when the service ends the session on the invoice list, read
// ahead for the receipt after it once the accounts it shares with the sale were known: the sale's own
// call is then refused for want of a session, and the run stops for the expiry the service gave.
TEST_F(ReadsAhead, ASessionThatEndsUnderAReadAheadStopsTheRunWithTheExpiry) {
    firstRun();
    bill("Sales", {2024, 7, 1}, "SI/S", "Acme Tools", {{"Brass Valve", 50000}});
    add({{2024, 7, 2}, "Receipt", "RC/S", {{"HDFC Bank", -100000}, {"Acme Tools", 100000}}}, {},
        {{"SI/1", 100000}});
    kovra->setFault(aheadSalesInvoicesPath, Fault::endSession(kovrasim::SessionEnd::InvalidSession));
    bool endedWhileTheSaleWaited = false;
    RunOptions options = twoWay();
    options.sourceAround = [&](TallySource& tally) {
        return std::make_unique<StockProbedSource>(tally, [&]() -> Task<> {
            const QDeadlineTimer deadline(std::chrono::seconds(10));
            while (api->signedIn() && !deadline.hasExpired()) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }
            endedWhileTheSaleWaited = !api->signedIn();
        });
    };
    clearRequests();

    const SyncSummary stopped = runEngine(options);
    EXPECT_TRUE(endedWhileTheSaleWaited);
    const QString expired = QStringLiteral("Your session has expired. Sign in again.");
    EXPECT_EQ(stopped.status, RunStatus::failed);
    EXPECT_EQ(stopped.reason, expired);
    ASSERT_FALSE(stopped.problems.isEmpty());
    EXPECT_EQ(stopped.problems.back(),
              QStringLiteral("Stopped while sending the entries of Jul 2024: ") + expired);
    EXPECT_TRUE(proposedGuids().empty());
}

} // namespace
