/*
 * Posts to the simulator's endpoints for account groups, accounts, catalogs, invoices, receipts
 * and branches, and compares the rows of the replies. The main fixture signs in before each test
 * and takes the account ids from the service's own dump, so an id in a reply is checked against a
 * second source. Tests look those ids up by account name, both to build request bodies and to
 * check answers. A second, smaller fixture swaps the seed for one in which the firms answer the
 * branch list in different shapes.
 */
#include "sim_fixture.h"

namespace kovra_sim_testing {
namespace {

class CatalogEndpointsTest : public SimFixture {
protected:
    SimJson seed() const override { return smallCatalogSeed(); }
    void SetUp() override {
        // The base set-up goes first, because the sign-in and the dump below both need the server
        // that the base fixture holds.
        SimFixture::SetUp();
        token = signIn("demo", "demo");
        // The copy outlives the loop whatever dump() returns; a range-for over part of a temporary
        // would leave the loop with a dangling reference.
        const SimJson firm = server->service().dump()["firms"][0];
        for (const SimJson& account : firm["accounts"]) {
            accounts[account["name"]] = account["id"];
        }
    }
    std::string token;
    // Read with operator[], so a name the seed does not have gives 0 and makes the comparison fail
    // instead of throwing.
    std::map<std::string, std::int64_t> accounts;
};

TEST_F(CatalogEndpointsTest, GroupsOfTheBillingAccountAndTheirAccounts) {
    const Answer groups = post("/account/master/group/list", {{"accountId", 501}}, token);
    ASSERT_TRUE(groups.ok()) << groups.body;
    std::map<std::string, std::int64_t> ids;
    const SimJson groupRows = groups.data()["rs0"];
    for (const SimJson& row : groupRows) {
        ids[row["group_name"]] = row["account_group_id"];
    }
    ASSERT_TRUE(ids.contains("Client"));
    ASSERT_TRUE(ids.contains("Cash-in-Hand"));
    // The inner braces make a one-element array of the id. The last request of this test sends the
    // bare number and is refused for it.
    const Answer cash = post("/account/master/list", {{"accountGroupId", {ids["Cash-in-Hand"]}}}, token);
    ASSERT_EQ(cash.data()["rs0"].size(), 1u);
    EXPECT_EQ(cash.data()["rs0"][0]["account_name"], "Cash");
    EXPECT_EQ(cash.data()["rs0"][0]["account_id"], accounts["Cash"]);
    const Answer clients = post("/account/master/list", {{"accountGroupId", {ids["Client"]}}}, token);
    EXPECT_EQ(clients.data()["rs0"][0]["account_name"], "Sharma Stores") << "made for the seeded invoice";

    // The demo session belongs to billing account 501, so asking for 502 has to be refused with a
    // message, not answered with an empty list.
    EXPECT_EQ(post("/account/master/group/list", {{"accountId", 502}}, token).message(),
              "Billing account 502 is not yours");
    EXPECT_EQ(post("/account/master/list", {{"accountGroupId", ids["Client"]}}, token).message(),
              "Bad request: \"accountGroupId\" must be an array");
}

TEST_F(CatalogEndpointsTest, CatalogsHoldTheIncomeAndTheExpenseAccounts) {
    // Returns the names in the order of the reply, which the comparisons below therefore check
    // too. The id check has to be an EXPECT, as an ASSERT cannot be used in a lambda that returns
    // a value.
    const auto names = [&](const std::string& path) {
        std::vector<std::string> found;
        const SimJson rows = post(path, SimJson::object(), token).data()["rs0"];
        for (const SimJson& row : rows) {
            found.push_back(row["account_name"]);
            EXPECT_EQ(row["account_id"], accounts[row["account_name"]]);
        }
        return found;
    };
    EXPECT_EQ(names("/account/sales/transaction/catalog"), std::vector<std::string>{"Sales"});
    EXPECT_EQ(names("/account/purchase/transaction/catalog"), (std::vector<std::string>{"Purchase", "Rent"}));
}

TEST_F(CatalogEndpointsTest, InvoicesComeOneRowPerLineWithTheirDescription) {
    // "searchStr" has to be sent even when nothing is searched for; the last request of this test
    // leaves it out and is refused.
    const SimJson body = {{"fromDate", "2000-01-01"}, {"toDate", "2100-12-31"}, {"searchStr", nullptr}};
    const Answer sales = post("/account/sales/transaction/list", body, token);
    ASSERT_TRUE(sales.ok()) << sales.body;
    const SimJson rows = sales.data()["rs0"];
    ASSERT_EQ(rows.size(), 5u) << "two lines of INV-1, three of INV-2";
    // Rows 0 and 1 are INV-1, where a debit of 1180.00 on one line meets a credit of 1180.00 on
    // the other. Rows 2 to 4 are INV-2.
    EXPECT_EQ(rows[0]["journal_entry_number"], "INV-1");
    EXPECT_EQ(rows[0]["debit_amount"], "1180.00");
    EXPECT_EQ(rows[1]["credit_amount"], "1180.00");
    // The description is JSON text on INV-1 and a plain object on INV-2, so a reader of these rows
    // has to cope with both.
    ASSERT_TRUE(rows[0]["je_description"].is_string());
    const SimJson description = SimJson::parse(rows[0]["je_description"].get<std::string>());
    EXPECT_EQ(description, SimJson({{"journalType", "SalesInvoice"},
                                    {"invoiceNo", "INV-1"},
                                    {"clientId", accounts["Sharma Stores"]}}));
    EXPECT_TRUE(rows[2]["je_description"].is_object());
    EXPECT_EQ(rows[4]["credit_amount"], "150.00");

    const SimJson purchases = post("/account/purchase/transaction/list", body, token).data()["rs0"];
    ASSERT_EQ(purchases.size(), 2u);
    EXPECT_EQ(SimJson::parse(purchases[0]["je_description"].get<std::string>())["vendorId"],
              accounts["Iyer Agencies"]);

    // Narrowing the range to April leaves two of the five sales rows.
    const SimJson april = {{"fromDate", "2026-04-01"}, {"toDate", "2026-04-30"}, {"searchStr", nullptr}};
    EXPECT_EQ(post("/account/sales/transaction/list", april, token).data()["rs0"].size(), 2u);
    EXPECT_EQ(
        post("/account/sales/transaction/list", {{"fromDate", "2000-01-01"}, {"toDate", "2100-12-31"}}, token)
            .message(),
        "Bad request: \"searchStr\" is missing");
}

TEST_F(CatalogEndpointsTest, ReceiptsOfAClientCarryTheirAllocationsInTheirNotes) {
    const Answer receipts =
        post("/account/receipt/list", {{"idClient", accounts["Sharma Stores"]}, {"date", nullptr}}, token);
    ASSERT_TRUE(receipts.ok()) << receipts.body;
    const SimJson rows = receipts.data()["rs0"];
    ASSERT_EQ(rows.size(), 2u);
    // The first receipt has its notes as text in "json_notes", the second as an object in "notes"
    // without the other key.
    ASSERT_TRUE(rows[0]["json_notes"].is_string());
    const SimJson notes = SimJson::parse(rows[0]["json_notes"].get<std::string>());
    const SimJson invoices =
        post("/account/sales/transaction/list",
             {{"fromDate", "2000-01-01"}, {"toDate", "2100-12-31"}, {"searchStr", nullptr}}, token)
            .data()["rs0"];
    // An allocation points to an invoice by the journal_entry_id of its rows. Here 600 of the
    // invoice is settled.
    EXPECT_EQ(notes["allocations"][0]["invoiceId"], invoices[0]["journal_entry_id"]);
    EXPECT_EQ(notes["allocations"][0]["amount"], 600);
    EXPECT_TRUE(rows[1]["notes"].is_object());
    EXPECT_FALSE(rows[1].contains("json_notes"));
    EXPECT_NE(rows[0]["journal_entry_line_id"], rows[1]["journal_entry_line_id"]);

    EXPECT_EQ(
        post("/account/payment/list", {{"idVendor", accounts["Iyer Agencies"]}, {"date", nullptr}}, token)
            .data()["rs0"]
            .size(),
        0u);
    EXPECT_EQ(post("/account/receipt/list", {{"idClient", accounts["Sharma Stores"]}}, token).message(),
              "Bad request: \"date\" is missing");
}

class BranchReplyTest : public SimFixture {
protected:
    SimJson seed() const override { return branchShapesSeed(); }
};

TEST_F(BranchReplyTest, EachFirmAnswersTheBranchListInItsShape) {
    const SimJson rows = branchRows();
    struct Case {
        // Doubles as the user name: signing in under it reaches the firm that answers in this
        // shape.
        const char* shape;
        SimJson data;
    };
    const Case cases[] = {
        {"rs0", {{"rs0", rows}}},
        {"array", rows},
        {"branches", {{"rs0", nullptr}, {"branches", rows}}},
        {"named", {{"count", 3}, {"list", rows}}},
    };
    for (const Case& each : cases) {
        const Answer answer = post("/commons/branch/list", SimJson::object(), signIn(each.shape, "x"));
        EXPECT_TRUE(answer.ok()) << answer.body;
        EXPECT_EQ(answer.data(), each.data) << each.shape;
    }
}

} // namespace
} // namespace kovra_sim_testing
