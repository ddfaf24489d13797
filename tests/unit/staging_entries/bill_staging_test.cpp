/*
 * Checks how sales and purchase vouchers become bill proposals: a test builds a voucher, hands it
 * to a stager and compares the outcome, the notes and the requests that the simulated service
 * recorded. Accounts are resolved before the branch is asked for, and the proposal goes out last,
 * so a failure on the way must leave no staged body. Whole bodies are compared as text, which
 * makes key order and the spelling of numbers part of what is tested. Voucher amounts are whole
 * paise, with the party's sign opposite to that of the goods, while totals and line amounts leave
 * as rupees with two decimals.
 */
#include "staging_fixture.h"

#include "common/failures.h"

#include <vector>

namespace staging_testing {
namespace {

// An account of the service by name and group.
struct AccountName {
    const char* name;
    // Has to be spelled as the expectation needs it: a purchased stock item is looked up under
    // "Purchase Account", the Purchases ledger under "Purchase Accounts".
    const char* group;
};

// One line of a bill as the service must receive it.
struct LineExpected {
    AccountName account;
    const char* amount;
    // JSON text that goes into the body as it stands, so it is either a whole object or the bare
    // word null.
    const char* description;
};

class BillStagingTest : public StagingFixture {
protected:
    // The values go into one arg() call, which does not scan inserted text again; in a chain of
    // calls, a percent sign followed by a digit in a description would be taken for a placeholder.
    // The order of the lines is kept, since the result is compared as text.
    QString linesJson(const std::vector<LineExpected>& lines) const {
        QStringList objects;
        for (const LineExpected& line : lines) {
            objects.append(QStringLiteral(R"({"accountId":%1,"amount":"%2","description":%3})")
                               .arg(QString::number(accountId(line.account.name, line.account.group)),
                                    QString::fromLatin1(line.amount), QString::fromLatin1(line.description)));
        }
        return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    // The body of a bill proposal without a branch, as the service must receive it.
    std::string billBody(const TallyVoucher& voucher, const char* kind, const char* number, AccountName party,
                         const char* total, const std::vector<LineExpected>& lines) const {
        // The date, the empty narration and the empty branchName are fixed here, so only a voucher
        // of 2024-06-12 without a narration fits. A bill without a branch has no branchId key at
        // all, not an empty one.
        return QStringLiteral(R"({"companyId":%1,"kind":"%2","guid":"%3","alterId":%4,"date":"2024-06-12",)"
                              R"("number":"%5","action":"post","narration":"","partyId":%6,"branchName":"",)"
                              R"("total":"%7","lines":%8})")
            .arg(QString::number(companyId), QString::fromLatin1(kind), voucher.guid,
                 QString::number(voucher.alterId), QString::fromLatin1(number),
                 QString::number(accountId(party.name, party.group)), QString::fromLatin1(total),
                 linesJson(lines))
            .toStdString();
    }

    // A plain sale of 1000.00 with 18% tax to Acme Tools.
    TallyVoucher sale(const std::string& number) {
        // The entries must add up to zero: -1180.00 for the party against 1000.00 of sales and two
        // taxes of 90.00.
        return tallyVoucher(
            {"Sales",
             number,
             {{"Acme Tools", -118000}, {"Sales", 100000}, {"Output CGST", 9000}, {"Output SGST", 9000}}});
    }
};

const AccountName acme{"Acme Tools", "Client"};
const AccountName bharat{"Bharat Steel", "Vendor"};

TEST_F(BillStagingTest, ASaleSpreadsItsTaxOverItsStockLinesAndTheLastTakesTheLeftoverPaisa) {
    // The tax of 10.00 is 1000 paise over three equal lines of 100.00: 333 for each of the first
    // two and the remaining 334 for the last, so 103.33 + 103.33 + 103.34 gives exactly the
    // party's 310.00. The rate follows from each line's own share, hence 3.33 twice and then 3.34.
    // In the stock rows the quantity is in thousandths and the price in paise: 2000 and 5000 mean
    // 2 at 50.00.
    const TallyVoucher voucher =
        tallyVoucher({"Sales",
                      "31",
                      {{"Acme Tools", -31000}, {"Output CGST", 500}, {"Output SGST", 500}},
                      {{"Steel Rod", "Sales", 2000, 5000, 10000},
                       {"Tile Adhesive", "Sales", 4000, 2500, 10000},
                       {"Cement Bag", "Sales", 5000, 2000, 10000}},
                      "",
                      "SI/31"});
    EXPECT_EQ(handle(*stager(EntryKind::sales), voucher), ScreenOutcome::done);
    const std::vector<LineExpected> lines{
        {{"Steel Rod", "Sales Accounts"},
         "103.33",
         R"({"quantity":2.0,"uom":"kg","unitPrice":50.0,"gstRate":3.33,"total":103.33})"},
        {{"Tile Adhesive", "Sales Accounts"},
         "103.33",
         R"({"quantity":4.0,"uom":"kg","unitPrice":25.0,"gstRate":3.33,"total":103.33})"},
        {{"Cement Bag", "Sales Accounts"},
         "103.34",
         R"({"quantity":5.0,"uom":"Nos","unitPrice":20.0,"gstRate":3.34,"total":103.34})"},
    };
    EXPECT_EQ(stageBodies(), std::vector{billBody(voucher, "Sales", "SI/31", acme, "310.00", lines)});
    // The note names the voucher number 31, although the bill itself goes out as SI/31.
    EXPECT_EQ(notes, QStringList{QStringLiteral("Sales 31: sent for approval")});
    // What is remembered under the voucher's guid is the account id of the party, not a stage id.
    EXPECT_EQ(memory.sent.value(voucher.guid), accountId("Acme Tools", "Client"));
    // One request for each of the three different items.
    EXPECT_EQ(requestsTo(itemPath), 3u);
}

TEST_F(BillStagingTest, EachBillCarriesItsPartyNumberTotalAndLines) {
    struct Case {
        const char* label;
        VoucherPlan plan;
        const char* kind;
        const char* number;
        AccountName party;
        const char* total;
        std::vector<LineExpected> lines;
        // One when the goods are booked on the stock item's account, none when the lines go to
        // ledgers.
        std::size_t itemRequests;
    };
    // In the freight case the tax of 198.00 on 1100.00 splits into 180.00 for the goods and 18.00
    // for the freight, so 1180.00 and 118.00 make up 1298.00. The goods then go to the Purchases
    // ledger as a single line of quantity 1 without a unit, not to Steel Rod. A purchase takes
    // INV/77 before BS-12, takes B-9 when the first is empty, and falls back to the voucher number
    // when both are; the sale passes over PO-5 and keeps 32.
    const std::vector<Case> cases{
        {"a sale without stock, taxed on two tax ledgers, numbered by its voucher number",
         {"Sales",
          "32",
          {{"Acme Tools", -118000}, {"Sales", 100000}, {"Output CGST", 9000}, {"Output SGST", 9000}},
          {},
          "PO-5"},
         "Sales",
         "32",
         acme,
         "1180.00",
         {{{"Sales", "Sales Accounts"},
           "1180.00",
           R"({"quantity":1.0,"uom":null,"unitPrice":1000.0,"gstRate":18.0,"total":1180.0})"}},
         0},
        {"a purchase whose stock accounts for its goods, numbered by the supplier's invoice",
         {"Purchase",
          "12",
          {{"Bharat Steel", 118000}, {"Input CGST", -9000}, {"Input SGST", -9000}},
          {{"Steel Rod", "Purchases", 10000, 10000, -100000}},
          "INV/77",
          "BS-12"},
         "Purchase",
         "INV/77",
         bharat,
         "1180.00",
         {{{"Steel Rod", "Purchase Account"},
           "1180.00",
           R"({"quantity":10.0,"uom":"kg","unitPrice":100.0,"gstRate":18.0,"total":1180.0})"}},
         1},
        {"a purchase with freight besides its stock, numbered by its new reference",
         {"Purchase",
          "13",
          {{"Bharat Steel", 129800},
           {"Freight Inward", -10000},
           {"Input CGST", -9900},
           {"Input SGST", -9900}},
          {{"Steel Rod", "Purchases", 10000, 10000, -100000}},
          "",
          "B-9"},
         "Purchase",
         "B-9",
         bharat,
         "1298.00",
         {{{"Purchases", "Purchase Accounts"},
           "1180.00",
           R"({"quantity":1.0,"uom":null,"unitPrice":1000.0,"gstRate":18.0,"total":1180.0})"},
          {{"Freight Inward", "Direct Expenses"},
           "118.00",
           R"({"quantity":1.0,"uom":null,"unitPrice":100.0,"gstRate":18.0,"total":118.0})"}},
         0},
        {"a purchase without stock or tax has no detail",
         {"Purchase", "14", {{"Bharat Steel", 50000}, {"Office Expenses", -50000}}},
         "Purchase",
         "14",
         bharat,
         "500.00",
         {{{"Office Expenses", "Indirect Expenses"}, "500.00", "null"}},
         0},
    };
    for (const Case& item : cases) {
        // The body and the item count below are those of one case, so the requests of the case
        // before have to go first.
        kovra->clearRequests();
        const EntryKind kind =
            QLatin1String(item.kind) == QLatin1String("Sales") ? EntryKind::sales : EntryKind::purchase;
        const TallyVoucher voucher = tallyVoucher(item.plan);
        EXPECT_EQ(handle(*stager(kind), voucher), ScreenOutcome::done) << item.label;
        EXPECT_EQ(stageBodies(),
                  std::vector{billBody(voucher, item.kind, item.number, item.party, item.total, item.lines)})
            << item.label;
        EXPECT_EQ(requestsTo(itemPath), item.itemRequests) << item.label;
    }
}

TEST_F(BillStagingTest, ABillGoesUnderTheOnlyBranchOrTheChosenOneOfSeveral) {
    // The rows mix the key spellings and value types that must be understood. The text "13" has to
    // leave as the number 13, while the code "MUM" stays text. A row counts as active by its
    // status, by is_active or when it says nothing of either.
    const kovrasim::Json three =
        kovrasim::Json::array({{{"branch_id", 12}, {"branch_name", "Pune"}, {"status", "Active"}},
                               {{"branchId", "13"}, {"branchName", "Nashik"}, {"is_active", 1}},
                               {{"branchId", "MUM"}, {"branchName", "Mumbai"}}});
    // With Nashik disabled only Pune is left, so Pune is used even though 13 was chosen: the
    // choice matters only among several active branches.
    const kovrasim::Json oneActive =
        kovrasim::Json::array({{{"branch_id", 12}, {"branch_name", "Pune"}, {"status", "Active"}},
                               {{"branch_id", 13}, {"branch_name", "Nashik"}, {"status", "Disabled"}}});
    struct Case {
        const char* label;
        kovrasim::Json rows;
        std::optional<QString> chosen;
        // What stands between the party and the total in the body; empty when nothing is sent.
        const char* branch;
    };
    const std::vector<Case> cases{
        {"no branches", kovrasim::Json::array(), QStringLiteral("12"), R"("branchName":"")"},
        {"the only branch, none chosen",
         kovrasim::Json::array({{{"branch_id", 1}, {"branch_name", "Head Office"}, {"status", "Active"}}}),
         std::nullopt, R"("branchId":1,"branchName":"Head Office")"},
        {"the only active branch, another chosen", oneActive, QStringLiteral("13"),
         R"("branchId":12,"branchName":"Pune")"},
        {"one of three chosen", three, QStringLiteral("13"), R"("branchId":13,"branchName":"Nashik")"},
        {"a branch with a code chosen", three, QStringLiteral("MUM"),
         R"("branchId":"MUM","branchName":"Mumbai")"},
        {"three, none chosen", three, std::nullopt, ""},
        {"three, one no longer there chosen", three, QStringLiteral("99"), ""},
    };
    for (const Case& item : cases) {
        serveBranches(item.rows);
        notes.clear();
        const TallyVoucher voucher = sale("50");
        // An empty expectation stands for a bill that must be held back, and it decides the
        // outcome, the bodies and the note checked below.
        const bool sent = *item.branch != '\0';
        EXPECT_EQ(handle(*stager(EntryKind::sales, item.chosen), voucher),
                  sent ? ScreenOutcome::done : ScreenOutcome::failed)
            << item.label;
        // The text reaches from the party to the total, so an extra key between them fails the
        // search too. For a firm without branches this shows that no branchId slips in beside the
        // empty name.
        const std::string around =
            QStringLiteral(R"("partyId":%1,%2,"total")")
                .arg(QString::number(accountId("Acme Tools", "Client")), QString::fromLatin1(item.branch))
                .toStdString();
        const std::vector<std::string> bodies = stageBodies();
        if (sent) {
            ASSERT_EQ(bodies.size(), 1u) << item.label;
            EXPECT_NE(bodies.front().find(around), std::string::npos) << item.label << ": " << bodies.front();
        } else {
            EXPECT_TRUE(bodies.empty()) << item.label;
        }
        const QString note = sent ? QStringLiteral("Sales 50: sent for approval")
                                  : QStringLiteral("Sales 50: choose a branch for this company; not sent");
        EXPECT_EQ(notes, QStringList{note}) << item.label;
    }
}

TEST_F(BillStagingTest, TheBranchListIsAskedForOncePerStager) {
    // Neither row has a status, so both are open to choice and a stager without a chosen branch
    // has to fail.
    serveBranches(kovrasim::Json::array(
        {{{"branch_id", 12}, {"branch_name", "Pune"}}, {{"branch_id", 13}, {"branch_name", "Nashik"}}}));
    auto undecided = stager(EntryKind::sales);
    EXPECT_EQ(handle(*undecided, sale("51")), ScreenOutcome::failed);
    EXPECT_EQ(handle(*undecided, sale("52")), ScreenOutcome::failed);
    auto chosen = stager(EntryKind::sales, QStringLiteral("12"));
    EXPECT_EQ(handle(*chosen, sale("53")), ScreenOutcome::done);
    EXPECT_EQ(handle(*chosen, sale("54")), ScreenOutcome::done);
    // Four bills but two stagers, so two requests. The first stager asks once although both of its
    // bills fail: the list is kept even when it leads to no branch.
    EXPECT_EQ(requestsTo(branchListPath), 2u);
}

TEST_F(BillStagingTest, TheAccountsOfTheRunAreAskedForOnceWhateverTheNumberOfBills) {
    auto sales = stager(EntryKind::sales);
    EXPECT_EQ(handle(*sales, sale("61")), ScreenOutcome::done);
    // The counts after the first bill are the baseline. The same stager must handle the later
    // bills, since the test is about what it keeps between them.
    const std::size_t groupLists = requestsTo(groupListPath);
    const std::size_t accountLists = requestsTo(accountListPath);
    EXPECT_EQ(groupLists, 1u) << "one list of groups gives every group's id";
    EXPECT_EQ(handle(*sales, sale("62")), ScreenOutcome::done);
    EXPECT_EQ(handle(*sales, sale("63")), ScreenOutcome::done);
    EXPECT_EQ(requestsTo(groupListPath), groupLists);
    EXPECT_EQ(requestsTo(accountListPath), accountLists) << "the party's group is not asked for again";
}

TEST_F(BillStagingTest, APartyOrLineTheServiceHasNoAccountForHoldsTheBillBack) {
    struct Case {
        VoucherPlan plan;
        EntryKind kind;
        const char* note;
    };
    // The first two lack the party, which is sought as a client for a sale and as a vendor for a
    // purchase. The third has a known party and a known Sales line, and one unknown line of 40.00
    // is enough to hold back the whole bill.
    const std::vector<Case> cases{
        {{"Sales", "41", {{"Walk-in Buyer", -10000}, {"Sales", 10000}}},
         EntryKind::sales,
         R"(Sales 41: Kovra has no client "Walk-in Buyer")"},
        {{"Purchase", "42", {{"Kisan Traders", 10000}, {"Purchases", -10000}}},
         EntryKind::purchase,
         R"(Purchase 42: Kovra has no vendor "Kisan Traders")"},
        {{"Sales", "43", {{"Acme Tools", -10000}, {"Sales", 6000}, {"Suspense Ledger", 4000}}},
         EntryKind::sales,
         R"(Sales 43: Kovra has no account "Suspense Ledger")"},
    };
    for (const Case& item : cases) {
        notes.clear();
        EXPECT_EQ(handle(*stager(item.kind), tallyVoucher(item.plan)), ScreenOutcome::failed) << item.note;
        EXPECT_EQ(notes, QStringList{QString::fromLatin1(item.note)});
    }
    EXPECT_TRUE(stageBodies().empty());
    EXPECT_TRUE(memory.sent.isEmpty());
    // The accounts come first: a bill that fails on them never gets as far as the branch list.
    EXPECT_EQ(requestsTo(branchListPath), 0u);
}

TEST_F(BillStagingTest, AStockItemTheServiceRefusesHoldsTheBillBackInItsWords) {
    struct Case {
        const char* item;
        std::optional<kovrasim::Fault> fault;
        const char* note;
    };
    // The first refusal comes from the simulator's own books, where the name is already taken by
    // an expense account, so it needs no fault. The second is set up as a fault, and its words
    // must reach the note unchanged after the item's name.
    const std::vector<Case> cases{
        {"Binding Wire", std::nullopt,
         R"(Sales 44: "Binding Wire": CLASH: "Binding Wire" is already an account under Indirect Expenses; not sent)"},
        {"Steel Rod", kovrasim::Fault::refuse("Stock items are locked for this company"),
         R"(Sales 44: "Steel Rod": Stock items are locked for this company)"},
    };
    for (const Case& item : cases) {
        notes.clear();
        if (item.fault) {
            kovra->setFault(itemPath, *item.fault);
        }
        const TallyVoucher voucher = tallyVoucher(
            {"Sales", "44", {{"Acme Tools", -10000}}, {{item.item, "Sales", 1000, 10000, 10000}}});
        EXPECT_EQ(handle(*stager(EntryKind::sales), voucher), ScreenOutcome::failed) << item.item;
        EXPECT_EQ(notes, QStringList{QString::fromLatin1(item.note)});
        EXPECT_TRUE(stageBodies().empty());
        // Faults stay set until cleared, and one left on the item path would reach into the next
        // case.
        kovra->clearFaults();
    }
}

TEST_F(BillStagingTest, AnExpiredSessionWhileAskingForAStockItemEndsTheRun) {
    // An ended session must not be treated like a refused item: it is thrown out of handle()
    // instead of becoming a note and a failed outcome, so the run does not go on to the next
    // voucher.
    kovra->setFault(itemPath, kovrasim::Fault::endSession(kovrasim::SessionEnd::InvalidSession));
    const TallyVoucher voucher =
        tallyVoucher({"Sales", "45", {{"Acme Tools", -10000}}, {{"Steel Rod", "Sales", 1000, 10000, 10000}}});
    // Caught by hand because the exception's own state is checked; without the failure after the
    // call, a handle() that returns would pass unnoticed.
    try {
        static_cast<void>(handle(*stager(EntryKind::sales), voucher));
        ADD_FAILURE() << "the voucher was answered";
    } catch (const ApiException& refusal) {
        EXPECT_TRUE(refusal.sessionEnded());
    }
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(BillStagingTest, AVoucherThatIsNotOneBillIsLeftToTheOneWayRoadUnasked) {
    // Two entries stand against the sales of 100.00: 0.40 on Round Off and 99.60 on the party. The
    // voucher is turned down from its entries alone, before accounts, items or branches are asked
    // for.
    const TallyVoucher voucher =
        tallyVoucher({"Sales", "46", {{"Round Off", -40}, {"Acme Tools", -9960}, {"Sales", 10000}}});
    EXPECT_EQ(handle(*stager(EntryKind::sales), voucher), ScreenOutcome::other);
    EXPECT_TRUE(kovra->requests().empty());
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(BillStagingTest, ACancelledSaleIsProposedForRemovalUnderItsVoucherNumber) {
    auto sales = stager(EntryKind::sales);
    // The plan carries SI/12 besides the voucher number 12, so the removal below can show which of
    // the two it uses.
    const TallyVoucher proposed =
        tallyVoucher({"Sales", "12", {{"Acme Tools", -10000}, {"Sales", 10000}}, {}, "", "SI/12"});
    ASSERT_EQ(handle(*sales, proposed), ScreenOutcome::done);
    // The removal is meant for a bill that the service has taken into its books, so the proposal
    // has to be approved before the voucher is cancelled.
    approvePending();
    // A copy taken before the cancellation; the last check compares it with the memory to show
    // that a removal neither drops nor changes the party kept for the voucher.
    const QMap<QString, qint64> sentBefore = memory.sent;
    kovra->clearRequests();
    notes.clear();

    const TallyVoucher cancelled =
        changedInTally(proposed.guid, [](tallysim::Voucher& voucher) { voucher.cancelled = true; });
    EXPECT_EQ(handle(*sales, cancelled), ScreenOutcome::done);
    // The guid and alterId are those of the cancelled voucher as read again after the change. The
    // last piece needs its own raw string delimiter, because the text contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    const std::string expected =
        QStringLiteral(R"({"companyId":%1,"kind":"Sales","guid":"%2","alterId":%3,"date":"2024-06-12",)"
                       R"("number":"12","action":"void","reason":"Cancelled",)"
                       R"json("summary":"Void Sales 12 of 2024-06-12 (Cancelled)"})json")
            .arg(QString::number(companyId), cancelled.guid, QString::number(cancelled.alterId))
            .toStdString();
    EXPECT_EQ(stageBodies(), std::vector{expected});
    EXPECT_EQ(notes, QStringList{QStringLiteral("Sales 12: removal sent for approval")});
    EXPECT_EQ(memory.sent, sentBefore);
}

TEST_F(BillStagingTest, AnOptionalPurchaseTheServiceNeverHeldIsSkippedSilently) {
    VoucherPlan plan{"Purchase", "15", {{"Bharat Steel", 10000}, {"Purchases", -10000}}};
    plan.optional = true;
    EXPECT_EQ(handle(*stager(EntryKind::purchase), tallyVoucher(plan)), ScreenOutcome::skipped);
    // Skipped does not mean decided locally: one removal request goes out with the reason
    // "Optional", and it is the service that has nothing to remove. Neither a note nor a memory
    // entry may come of it.
    const std::vector<kovrasim::RecordedRequest> sent = kovra->requestsTo(stagePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().json()["reason"], "Optional");
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_TRUE(memory.sent.isEmpty());
}

} // namespace
} // namespace staging_testing
