/*
 * Checks that the demo firm on the simulated service fits the demo company of the simulated Tally.
 * The fixture signs in, registers the company and reads the accounts and invoices of the service
 * into two maps, which the tests then compare with the ledgers, bills and vouchers of the
 * generated company. The last test goes the other way: it builds proposals from real vouchers of
 * the company and expects the service to take them. The ids in those proposals come from the same
 * maps, so a gap in the seed data shows up there as well.
 */
#include "sim_fixture.h"

#include "tally_sim/company_generator.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace kovra_sim_testing {
namespace {

using tallysim::Paise;

// Writes paise as rupees without the sign, so the caller has to carry the direction elsewhere:
// -150005 becomes "1500.05". The padding to two digits matters here, since without it 5 paise
// would read as 50.
std::string twoDecimals(Paise paise) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(std::llabs(paise) / 100),
                  static_cast<long long>(std::llabs(paise) % 100));
    return text;
}

// Cancelled and optional vouchers do not count in the books of Tally, so the tests neither expect
// invoices for them nor propose them.
bool live(const tallysim::Voucher& voucher) {
    return !voucher.cancelled && !voucher.optional;
}

// The demo company of tally-sim against the demo firm, looked at as the agent looks: the account of a
// customer in "Client", of a supplier in "Vendor", of any other ledger in its Tally group.
class DemoSeedTest : public SimFixture {
protected:
    // The order matters: the token is needed for each later request, and the company is registered
    // before anything is read.
    void SetUp() override {
        SimFixture::SetUp();
        token = signIn("demo", "demo");
        companyId = registerCompany(token, company.guid, company.name);
        const SimJson groups = post("/account/master/group/list", {{"accountId", 501}}, token).data()["rs0"];
        for (const SimJson& group : groups) {
            // Accounts are asked for one group at a time, so that each is filed under the name of
            // its group. The same account name in two groups then stays two entries.
            const SimJson rows =
                post("/account/master/list",
                     {{"accountGroupId", SimJson::array({group["account_group_id"]})}}, token)
                    .data()["rs0"];
            for (const SimJson& row : rows) {
                accounts[group["group_name"]][row["account_name"]] = row["account_id"];
            }
        }
        // The range is far wider than the demo data, so no invoice is missed because of its date.
        const SimJson body = {{"fromDate", "2000-01-01"}, {"toDate", "2100-12-31"}, {"searchStr", nullptr}};
        for (const char* kind : {"sales", "purchase"}) {
            const SimJson rows =
                post(std::string("/account/") + kind + "/transaction/list", body, token).data()["rs0"];
            for (const SimJson& row : rows) {
                // Rows are collected per invoice number, so a number that comes twice loses
                // nothing. The tests read the first row.
                invoices[row["journal_entry_number"]].push_back(row);
            }
        }
    }

    // Climbs from the group through its parents until the target is met or no parent is left. The
    // target has to be given in the form nameKey() returns, such as "sundry debtors". The step
    // limit ends the walk even if the parents form a circle, and an unknown group ends it too.
    [[nodiscard]] bool under(std::string group, const std::string& target) const {
        for (std::size_t step = 0; !group.empty() && step <= company.groups.size(); ++step) {
            if (tallysim::nameKey(group) == target) {
                return true;
            }
            const auto found = company.findGroup(group);
            group = found ? company.groups[*found].parent : std::string();
        }
        return false;
    }
    // Customers and suppliers are recognised at any depth below their Tally group, so a ledger in
    // a subgroup of Sundry Debtors also belongs to "Client".
    [[nodiscard]] std::string serviceGroupOf(const tallysim::Ledger& ledger) const {
        return under(ledger.parent, "sundry debtors")     ? "Client"
               : under(ledger.parent, "sundry creditors") ? "Vendor"
                                                          : ledger.parent;
    }
    // The account of the ledger, or 0.
    [[nodiscard]] std::int64_t accountOf(std::uint32_t ledger) const {
        // Takes an index into the ledgers of the company and does not check it. 0 stands for both
        // a missing group and a missing name, which lets a test check for either with one
        // comparison.
        const tallysim::Ledger& found = company.ledgers[ledger];
        const auto group = accounts.find(serviceGroupOf(found));
        if (group == accounts.end() || !group->second.contains(found.name)) {
            return 0;
        }
        return group->second.at(found.name);
    }
    // Returns a pointer into the vouchers of the fixture, which is valid as long as the fixture,
    // or null if no live voucher fits. Callers assert on it before reading.
    [[nodiscard]] const tallysim::Voucher*
    first(const std::string& type, const std::function<bool(const tallysim::Voucher&)>& fits) const {
        for (const tallysim::Voucher& voucher : company.vouchers) {
            if (voucher.type == type && live(voucher) && fits(voucher)) {
                return &voucher;
            }
        }
        return nullptr;
    }
    // Holds the fields that all kinds of proposal share. The caller adds what its kind needs, such
    // as lines, or a party and an amount.
    [[nodiscard]] SimJson start(const tallysim::Voucher& voucher) const {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", voucher.date.year, voucher.date.month,
                      voucher.date.day);
        return {{"companyId", companyId}, {"kind", voucher.type},
                {"guid", voucher.guid},   {"alterId", voucher.alterId},
                {"date", date},           {"number", voucher.number},
                {"action", "post"},       {"narration", voucher.narration}};
    }
    // The bills that the voucher settles and that have an invoice on the service.
    [[nodiscard]] SimJson allocations(const tallysim::Voucher& voucher) const {
        // A bill without an invoice is left out, so the amounts may add up to less than the
        // voucher, and the array may be empty.
        SimJson made = SimJson::array();
        for (const tallysim::BillAllocation& bill : voucher.bills) {
            if (bill.type == "Agst Ref" && invoices.contains(bill.name)) {
                const SimJson& row = invoices.at(bill.name)[0];
                // The total stands on the debit or the credit side depending on the kind of
                // invoice, and the larger of the two is taken. If an invoice of 1180.00 is settled
                // with 50000 paise, the amount is 500.00 and the balance 680.00.
                const double total = std::max(std::stod(row["debit_amount"].get<std::string>()),
                                              std::stod(row["credit_amount"].get<std::string>()));
                const double amount = static_cast<double>(std::llabs(bill.amount)) / 100.0;
                made.push_back({{"invoiceId", row["journal_entry_id"]},
                                {"invoiceNumber", bill.name},
                                {"invoiceTotal", total},
                                {"amount", amount},
                                {"balance", total - amount}});
            }
        }
        return made;
    }

    const tallysim::Company company = tallysim::demoCompany();
    std::string token;
    std::int64_t companyId = 0;
    // Account ids by group name, then by account name.
    std::map<std::string, std::map<std::string, std::int64_t>> accounts;
    // Sales and purchase rows together, by invoice number.
    std::map<std::string, std::vector<SimJson>> invoices;
};

TEST_F(DemoSeedTest, TheDemoFirmSyncsBothWays) {
    EXPECT_EQ(post("/account/tally/two-way/get", SimJson::object(), token).firstRow()["two_way_enabled"], 1);
}

TEST_F(DemoSeedTest, EveryLedgerOfTheDemoCompanyHasAnAccountWhereTheAgentLooksForIt) {
    int found = 0;
    for (std::uint32_t ledger = 0; ledger < company.ledgers.size(); ++ledger) {
        if (company.ledgers[ledger].parent.empty()) {
            continue; // Profit & Loss A/c, above every group
        }
        EXPECT_NE(accountOf(ledger), 0) << company.ledgers[ledger].name;
        ++found;
    }
    // Keeps the test from passing on a company with hardly any ledgers, where the loop would check
    // next to nothing.
    EXPECT_GT(found, 30);
    const SimJson expenses =
        post("/account/purchase/transaction/catalog", SimJson::object(), token).data()["rs0"];
    std::set<std::string> names;
    for (const SimJson& row : expenses) {
        names.insert(row["account_name"]);
    }
    EXPECT_TRUE(names.contains("Rent")) << "a ledger of a group under Indirect Expenses is an expense";
    EXPECT_TRUE(names.contains("Purchase"));
}

TEST_F(DemoSeedTest, TheBillsOfTheFirstThreeMonthsHaveInvoicesOfTheirParties) {
    const tallysim::Date start = company.startingFrom;
    // The end is the first day outside the range: a start on 1 April gives 1 July, and a voucher
    // of 1 July is already late.
    const tallysim::Date quarterEnd = tallysim::Date::rolled(start.year, start.month + 3, start.day);
    int early = 0;
    for (const tallysim::Voucher& voucher : company.vouchers) {
        if ((voucher.type != "Sales" && voucher.type != "Purchase") || !live(voucher)) {
            continue;
        }
        for (const tallysim::BillAllocation& bill : voucher.bills) {
            if (bill.type != "New Ref") {
                continue;
            }
            // Later bills must have no invoice. This pins the seed from both sides, so that the
            // service lacks something the company has.
            if (!(voucher.date < quarterEnd)) {
                EXPECT_FALSE(invoices.contains(bill.name)) << bill.name;
                continue;
            }
            ++early;
            ASSERT_TRUE(invoices.contains(bill.name)) << bill.name;
            const SimJson& row = invoices.at(bill.name)[0];
            // The description is JSON kept as text inside the row, so it has to be parsed a second
            // time.
            const SimJson description = SimJson::parse(row["je_description"].get<std::string>());
            const char* party = voucher.type == "Sales" ? "clientId" : "vendorId";
            EXPECT_EQ(description[party], accountOf(*voucher.party)) << bill.name;
            // A sale debits the customer and a purchase credits the supplier, so the amount is
            // looked for on a different side. The sign of the bill drops out in twoDecimals().
            EXPECT_EQ(voucher.type == "Sales" ? row["debit_amount"] : row["credit_amount"],
                      twoDecimals(bill.amount))
                << bill.name;
        }
    }
    EXPECT_GT(early, 20);
}

TEST_F(DemoSeedTest, EveryKindOfTheDemoCompanysVouchersCanBeProposed) {
    // Exactly two entries are asked for so that the second can be taken as the money line below.
    // At least one bill must have an invoice, or the proposal would carry no allocation.
    const auto movement = [&](const tallysim::Voucher& voucher) {
        return voucher.entries.size() == 2 && voucher.party && !allocations(voucher).empty();
    };
    // A negative amount is a debit in Tally. The sign becomes the key and the amount is written
    // without it: -250000 gives "debit" with "2500.00".
    const auto entryLines = [&](const tallysim::Voucher& voucher) {
        SimJson lines = SimJson::array();
        for (const tallysim::LedgerEntry& line : voucher.entries) {
            lines.push_back({{"accountId", accountOf(line.ledger)},
                             {line.amount < 0 ? "debit" : "credit", twoDecimals(line.amount)}});
        }
        return lines;
    };
    std::vector<SimJson> proposals;
    for (const char* type : {"Journal", "Contra"}) {
        const tallysim::Voucher* voucher = first(type, [](const tallysim::Voucher&) { return true; });
        ASSERT_TRUE(voucher) << type;
        SimJson proposal = start(*voucher);
        proposal["lines"] = entryLines(*voucher);
        proposals.push_back(proposal);
    }
    for (const char* type : {"Sales", "Purchase"}) {
        const tallysim::Voucher* voucher =
            first(type, [](const tallysim::Voucher& each) { return each.party && !each.inventory.empty(); });
        ASSERT_TRUE(voucher) << type;
        // The first entry's amount serves as the total, and the one line below carries all of it.
        // Lines and total agree even if the voucher has several items or tax entries.
        const std::string total = twoDecimals(voucher->entries[0].amount);
        SimJson proposal = start(*voucher);
        proposal["partyId"] = accountOf(*voucher->party);
        proposal["branchId"] = 1;
        proposal["branchName"] = "Head Office";
        proposal["total"] = total;
        // The outer braces make an array with a single line object in it.
        proposal["lines"] = {{{"accountId", accountOf(voucher->inventory[0].ledger)},
                              {"amount", total},
                              {"description", nullptr}}};
        proposals.push_back(proposal);
    }
    for (const char* type : {"Receipt", "Payment"}) {
        const tallysim::Voucher* voucher = first(type, movement);
        ASSERT_TRUE(voucher) << type << " settling a bill that has an invoice";
        // Safe to index because movement accepted only vouchers with two entries.
        const tallysim::LedgerEntry& money = voucher->entries[1];
        SimJson proposal = start(*voucher);
        proposal["partyId"] = accountOf(*voucher->party);
        proposal["moneyId"] = accountOf(money.ledger);
        proposal["amount"] = twoDecimals(money.amount);
        proposal["notes"] = {{"allocations", allocations(*voucher)}};
        proposals.push_back(proposal);
    }
    // All proposals are sent even if one is refused, and the failure prints the proposal with the
    // answer, so one run shows each kind that does not pass.
    for (const SimJson& proposal : proposals) {
        const Answer answer = post("/account/tally/stage/add", proposal, token);
        EXPECT_TRUE(answer.ok()) << proposal << "\n" << answer.body;
    }
}

} // namespace
} // namespace kovra_sim_testing
