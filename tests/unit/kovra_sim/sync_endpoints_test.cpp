/*
 * Tests the sync endpoints by posting JSON bodies and checking the answer, the service's stored
 * state, or both. Each test begins with a signed-in demo session, a registered company and one
 * open run, held in token, companyId and runId. Records depend on those before them: groups come
 * first, then ledgers that name a group, then vouchers or party data that name a ledger. A refused
 * record shows up as an entry among the results, while a refused request shows up in the answer's
 * message.
 */
#include "sim_fixture.h"

namespace kovra_sim_testing {
namespace {

class SyncEndpointsTest : public SimFixture {
protected:
    // Each call needs the result of the one before: the token registers the company, and the
    // company's id opens the run.
    void SetUp() override {
        SimFixture::SetUp();
        token = signIn("demo", "demo");
        companyId = registerCompany(token, "guid-demo");
        runId = runStart(token, companyId);
    }

    // Sends the records under the run that SetUp() opened, so it is refused once that run is
    // finished. The path takes the singular word, the body the plural key, such as group and
    // groups.
    Answer upsert(const std::string& word, const std::string& key, const SimJson& records) const {
        return post("/account/tally/" + word + "/upsert",
                    {{"companyId", companyId}, {"runId", runId}, {key, records}}, token);
    }
    // An accepted answer says nothing about single records: one that was refused is still listed,
    // with action "error", so callers check the entries themselves.
    SimJson results(const std::string& word, const std::string& key, const SimJson& records) const {
        const Answer answer = upsert(word, key, records);
        EXPECT_TRUE(answer.ok()) << answer.body;
        return answer.data()["results"];
    }
    void sendGroups() const {
        results("group", "groups",
                {{{"guid", "g-debtors"},
                  {"name", "Sundry Debtors"},
                  {"nature", "Assets"},
                  {"parent", ""},
                  {"alterId", 3}},
                 {{"guid", "g-bank"},
                  {"name", "Bank Accounts"},
                  {"nature", "Assets"},
                  {"parent", ""},
                  {"alterId", 4}},
                 {{"guid", "g-sales"},
                  {"name", "Sales Accounts"},
                  {"nature", "Income"},
                  {"parent", ""},
                  {"alterId", 5}}});
    }
    // Leaves out isClient, so a ledger is marked as a customer only where the test adds that key.
    static SimJson ledger(const std::string& guid, const std::string& name, const std::string& group,
                          int alterId) {
        return {{"guid", guid},     {"name", name},   {"group", group},    {"openingBalance", nullptr},
                {"gstin", nullptr}, {"pan", nullptr}, {"alterId", alterId}};
    }
    // Each line fills one side and has 0 on the other, so the voucher's totals are just debit and
    // credit, and unequal arguments make it unbalanced. Both ledgers have to be synced first.
    static SimJson voucher(const std::string& guid, double debit, double credit) {
        return {{"guid", guid},
                {"alterId", 40},
                {"date", "2026-04-02"},
                {"type", "Receipt"},
                {"number", "RC/1"},
                {"narration", ""},
                {"lines",
                 {{{"ledger", "HDFC Bank"}, {"debit", debit}, {"credit", 0}},
                  {{"ledger", "Sharma Stores"}, {"debit", 0}, {"credit", credit}}}}};
    }
    // The counts are fixed and needn't match what the run took; tests vary the status and the two
    // marks. The run is an argument, so a test can finish runs other than runId.
    SimJson finish(std::int64_t run, const std::string& status, int master, int voucherMark) const {
        return {{"runId", run},
                {"status", status},
                {"groups", 3},
                {"ledgers", 2},
                {"vouchers", 1},
                {"errors", 0},
                {"masterAlterId", master},
                {"voucherAlterId", voucherMark}};
    }

    std::string token;
    std::int64_t companyId = 0;
    std::int64_t runId = 0;
};

TEST_F(SyncEndpointsTest, ACompanyKeepsItsIdPerFirmAndGuid) {
    EXPECT_EQ(registerCompany(token, "guid-demo", "Kovra Demo Traders (2026-27)"), companyId);
    EXPECT_EQ(server->service().company("guid-demo")["name"], "Kovra Demo Traders (2026-27)");
    EXPECT_NE(registerCompany(token, "guid-second"), companyId);
    const std::string otherFirm = signIn("khanna", "khanna");
    // The guid identifies a company only within one firm, so demo's guid gets a new id here.
    EXPECT_NE(registerCompany(otherFirm, "guid-demo"), companyId)
        << "another firm's company is another company";
}

TEST_F(SyncEndpointsTest, RegistrationChecksItsFields) {
    struct Case {
        SimJson body;
        std::string message;
    };
    // Each body has one fault. 2026-02-30 has the right shape but is no calendar day, and a guid
    // of one space is text, so it passes the type check and is refused as no GUID at all.
    const Case cases[] = {
        {{{"guid", "g"}, {"name", "N"}, {"fyStart", "2026-04-01"}, {"fyEnd", "2027-03-31"}},
         "Bad request: \"booksFrom\" is missing"},
        {{{"guid", "g"}, {"name", "N"}, {"fyStart", "01-04-2026"}, {"fyEnd", ""}, {"booksFrom", ""}},
         "Bad request: \"fyStart\" must be a date written yyyy-MM-dd or empty text"},
        {{{"guid", "g"}, {"name", "N"}, {"fyStart", "2026-02-30"}, {"fyEnd", ""}, {"booksFrom", ""}},
         "Bad request: \"fyStart\" must be a date written yyyy-MM-dd or empty text"},
        {{{"guid", 12}, {"name", "N"}, {"fyStart", ""}, {"fyEnd", ""}, {"booksFrom", ""}},
         "Bad request: \"guid\" must be text"},
        {{{"guid", " "}, {"name", "N"}, {"fyStart", ""}, {"fyEnd", ""}, {"booksFrom", ""}},
         "The company has no GUID"},
    };
    for (const Case& each : cases) {
        const Answer answer = post("/account/tally/company/register", each.body, token);
        EXPECT_EQ(answer.envelope["status"], 0) << each.body;
        EXPECT_EQ(answer.message(), each.message) << each.body;
    }
}

TEST_F(SyncEndpointsTest, UpsertsSayWhatTheyDidWithEachRecord) {
    const SimJson group = {{"guid", "g-debtors"},
                           {"name", "Sundry Debtors"},
                           {"nature", "Assets"},
                           {"parent", ""},
                           {"alterId", 3}};
    // Only alterId differs, 3 against 9, and that alone makes the record count as updated.
    SimJson changed = group;
    changed["alterId"] = 9;
    SimJson badNature = group;
    badNature["guid"] = "g-odd";
    badNature["nature"] = "Equity";
    // array() makes the single record a list explicitly; braces around one value may be taken as a
    // copy of it.
    const SimJson first = results("group", "groups", SimJson::array({group}));
    EXPECT_EQ(first, SimJson::parse(R"([{"guid":"g-debtors","action":"created"}])"));
    // The results come in the order of the records, one for each: the same group again, the
    // changed one, a bad nature and a number instead of an object. The two refusals don't stop the
    // others, and 17 has no guid to report, hence null.
    const SimJson second = results("group", "groups", {group, changed, badNature, 17});
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0]["action"], "unchanged");
    EXPECT_EQ(second[1]["action"], "updated");
    EXPECT_EQ(second[2]["action"], "error");
    EXPECT_EQ(second[2]["message"], "Nature must be Assets, Liabilities, Income or Expenses");
    EXPECT_EQ(second[3]["action"], "error");
    EXPECT_EQ(second[3]["guid"], nullptr);
}

TEST_F(SyncEndpointsTest, LedgersNeedAKnownGroupAndCustomersAreLinkedToClients) {
    sendGroups();
    SimJson customer = ledger("l-sharma", "Sharma Stores", "Sundry Debtors", 11);
    // This key asks for the link to a client; the bank ledger lacks it and gets no client entry.
    customer["isClient"] = true;
    const SimJson first = results(
        "ledger", "ledgers",
        {customer, ledger("l-hdfc", "HDFC Bank", "Bank Accounts", 12), ledger("l-odd", "Odd", "Nowhere", 13),
         ledger("l-vendor", "Iyer Agencies", "Vendor", 14), ledger("l-pl", "Profit & Loss A/c", "", 15)});
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0]["action"], "created");
    ASSERT_TRUE(first[0].contains("client"));
    // rfind() at position 0 tests for a prefix, which leaves the rest of the text open.
    EXPECT_EQ(first[0]["client"].get<std::string>().rfind("new client ", 0), 0u);
    EXPECT_FALSE(first[1].contains("client"));
    EXPECT_EQ(first[2]["message"], "Unknown group \"Nowhere\"");
    EXPECT_EQ(first[3]["action"], "created") << "suppliers are filed under Vendor without such a Tally group";
    EXPECT_EQ(first[4]["action"], "created") << "Tally's own top-level ledger has no group";

    // An unchanged ledger still reports its client, now as linked instead of new.
    const SimJson again = results("ledger", "ledgers", SimJson::array({customer}));
    EXPECT_EQ(again[0]["action"], "unchanged");
    EXPECT_EQ(again[0]["client"].get<std::string>().rfind("linked to client ", 0), 0u);

    // The synced ledgers are accounts of the firm now, found under their groups.
    const SimJson firm = server->service().dump()["firms"][0];
    std::vector<std::string> names;
    for (const SimJson& account : firm["accounts"]) {
        names.push_back(account["name"]);
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "Sharma Stores"), 2)
        << "under Sundry Debtors and Client";
    EXPECT_EQ(std::count(names.begin(), names.end(), "HDFC Bank"), 1);
    // The refused ledger leaves no account, and neither does the one without a group, although its
    // action was "created".
    EXPECT_EQ(std::count(names.begin(), names.end(), "Odd"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Profit & Loss A/c"), 0);
}

TEST_F(SyncEndpointsTest, VouchersMustBalanceAndNameKnownLedgers) {
    sendGroups();
    results("ledger", "ledgers",
            {ledger("l-sharma", "Sharma Stores", "Sundry Debtors", 11),
             ledger("l-hdfc", "HDFC Bank", "Bank Accounts", 12)});
    SimJson strange = voucher("v-3", 100, 100);
    // Index 1 is the credit line; the amounts still balance, so only the unknown name can fail.
    strange["lines"][1]["ledger"] = "Nobody";
    SimJson badDate = voucher("v-4", 100, 100);
    badDate["date"] = "20260402";
    // The difference in v-2 is 0.004, under half a paisa (0.005), and passes; in v-5 it is 0.01
    // and fails. Its message gives both totals with two decimals.
    const SimJson verdicts = results("voucher", "vouchers",
                                     {voucher("v-1", 100, 100), voucher("v-2", 100.004, 100), strange,
                                      badDate, voucher("v-5", 100.01, 100)});
    ASSERT_EQ(verdicts.size(), 5u);
    EXPECT_EQ(verdicts[0]["action"], "created");
    EXPECT_EQ(verdicts[1]["action"], "created") << "within half a paisa";
    EXPECT_EQ(verdicts[2]["message"], "Unknown ledger \"Nobody\"");
    EXPECT_EQ(verdicts[3]["message"], "The date must be written yyyy-MM-dd");
    EXPECT_EQ(verdicts[4]["message"], "Debits 100.01 and credits 100.00 differ");
}

TEST_F(SyncEndpointsTest, AFinishedRunMovesTheMarksForwardOnly) {
    ASSERT_TRUE(post("/account/tally/run/finish", finish(runId, "success", 120, 480), token).ok());
    SimJson state = server->service().company("guid-demo");
    EXPECT_EQ(state["lastMasterAlterId"], 120);
    EXPECT_EQ(state["lastVoucherAlterId"], 480);

    // A failed run that reports 0 for both marks must not pull them back.
    const std::int64_t stopped = runStart(token, companyId);
    ASSERT_TRUE(post("/account/tally/run/finish", finish(stopped, "failed", 0, 0), token).ok());
    // Each mark keeps its own maximum: master 100 is below 120 and is passed over, voucher 500 is
    // above 480 and is taken, although the run was only partial.
    const std::int64_t lower = runStart(token, companyId);
    ASSERT_TRUE(post("/account/tally/run/finish", finish(lower, "partial", 100, 500), token).ok());

    const Answer registered = post("/account/tally/company/register",
                                   {{"guid", "guid-demo"},
                                    {"name", "Kovra Demo Traders"},
                                    {"fyStart", "2026-04-01"},
                                    {"fyEnd", "2027-03-31"},
                                    {"booksFrom", ""}},
                                   token);
    EXPECT_EQ(registered.firstRow()["last_master_alter_id"], 120);
    EXPECT_EQ(registered.firstRow()["last_voucher_alter_id"], 500);

    // Even an empty list is refused, so the run is checked whatever the records are.
    const Answer late = upsert("group", "groups", SimJson::array());
    EXPECT_EQ(late.message(), "Run " + std::to_string(runId) + " is already finished");
    const Answer twice = post("/account/tally/run/finish", finish(runId, "success", 1, 1), token);
    EXPECT_EQ(twice.message(), "Run " + std::to_string(runId) + " is already finished");
}

TEST_F(SyncEndpointsTest, ARunCountsWhatItTookAndKeepsItsErrors) {
    sendGroups();
    // The nature "?" gets this group refused, so it mustn't be counted: three groups, not four.
    results("group", "groups",
            {{{"guid", "bad"}, {"name", "X"}, {"nature", "?"}, {"parent", ""}, {"alterId", 1}}});
    const Answer error =
        post("/account/tally/error/add",
             {{"runId", runId},
              {"errors", {{{"entityType", "run"}, {"guid", nullptr}, {"message", "Stopped while x: y"}}}}},
             token);
    EXPECT_TRUE(error.ok()) << error.body;
    ASSERT_TRUE(post("/account/tally/run/finish", finish(runId, "partial", 5, 0), token).ok());
    const SimJson run = server->service().dump()["runs"].back();
    EXPECT_EQ(run["groups"], 3);
    EXPECT_EQ(run["status"], "partial");
    EXPECT_EQ(run["agentVersion"], "0.2.5");
    // The added error comes first although a group was refused before it, so a refused record puts
    // nothing ahead of it in this list.
    EXPECT_EQ(run["errors"][0]["message"], "Stopped while x: y");
    EXPECT_EQ(run["finish"]["masterAlterId"], 5);
}

TEST_F(SyncEndpointsTest, ErrorMessagesOverAThousandCharactersAreRefused) {
    // The limit is inclusive: 1000 characters pass, 1001 are refused. With x as filler, characters
    // and bytes are the same number.
    for (const std::size_t length : {1000u, 1001u}) {
        const Answer answer = post(
            "/account/tally/error/add",
            {{"runId", runId},
             {"errors", {{{"entityType", "voucher"}, {"guid", "v"}, {"message", std::string(length, 'x')}}}}},
            token);
        EXPECT_EQ(answer.ok(), length == 1000u) << length;
    }
}

TEST_F(SyncEndpointsTest, FieldsOfTheWrongTypeAreBadRequests) {
    struct Case {
        std::string path;
        SimJson body;
        std::string message;
    };
    // The body with status "done" lacks the counts too, yet the answer names the status, so that
    // is checked first. The next body has groups, and the first key then found missing is ledgers.
    // Text that holds a number, 1.5 as an id and 1 as a truth value are refused and not converted.
    const Case cases[] = {
        {"/account/tally/run/start",
         {{"companyId", std::to_string(companyId)}, {"agentVersion", "0.2.5"}},
         "Bad request: \"companyId\" must be an integer"},
        {"/account/tally/run/start",
         {{"companyId", 1.5}, {"agentVersion", "0.2.5"}},
         "Bad request: \"companyId\" must be an integer"},
        {"/account/tally/group/upsert",
         {{"companyId", companyId}, {"runId", runId}, {"groups", SimJson::object()}},
         "Bad request: \"groups\" must be an array"},
        {"/account/tally/run/finish",
         {{"runId", runId}, {"status", "done"}},
         "Bad request: \"status\" must be success, partial or failed"},
        {"/account/tally/run/finish",
         {{"runId", runId}, {"status", "success"}, {"groups", 1}},
         "Bad request: \"ledgers\" is missing"},
        {"/account/tally/two-way/set", {{"on", 1}}, "Bad request: \"on\" must be true or false"},
    };
    for (const Case& each : cases) {
        const Answer answer = post(each.path, each.body, token);
        EXPECT_EQ(answer.status, 400) << each.path << " " << each.body;
        EXPECT_EQ(answer.message(), each.message) << each.path << " " << each.body;
    }
}

TEST_F(SyncEndpointsTest, AnotherFirmsCompanyIsUnknown) {
    const std::string otherFirm = signIn("khanna", "khanna");
    // The id exists, but under demo's firm; to another firm it reads as unknown.
    const Answer answer =
        post("/account/tally/run/start", {{"companyId", companyId}, {"agentVersion", "0.2.5"}}, otherFirm);
    EXPECT_EQ(answer.message(), "Unknown company " + std::to_string(companyId));
}

TEST_F(SyncEndpointsTest, StockItemsGetAnAccountUnlessTheNameIsTakenElsewhere) {
    sendGroups();
    // Takes the name HDFC Bank, which the clash below depends on.
    results("ledger", "ledgers", SimJson::array({ledger("l-hdfc", "HDFC Bank", "Bank Accounts", 12)}));
    const auto item = [&](const std::string& guid, const std::string& name) {
        return post(
            "/account/tally/item/upsert",
            {{"companyId", companyId},
             {"items", {{{"guid", guid}, {"name", name}, {"group", "Sales Accounts"}, {"alterId", 7}}}}},
            token);
    };
    const Answer first = item("i-1", "Cotton Shirt M");
    ASSERT_TRUE(first.ok()) << first.body;
    const SimJson result = first.data()["results"][0];
    EXPECT_EQ(result["action"], "created");
    ASSERT_TRUE(result["localId"].is_string()) << "the service writes the account number as text";
    // Sending the item again returns the same account number, so no second account is made.
    EXPECT_EQ(item("i-1", "Cotton Shirt M").data()["results"][0]["localId"], result["localId"]);
    // Lower case and a trailing space still clash with HDFC Bank, so the comparison ignores both,
    // while the message quotes the name as sent.
    const SimJson clash = item("i-2", "hdfc bank ").data()["results"][0];
    EXPECT_EQ(clash["action"], "error");
    EXPECT_EQ(clash["message"], "CLASH: \"hdfc bank \" is already an account under Bank Accounts");
    EXPECT_FALSE(clash.contains("localId"));
}

TEST_F(SyncEndpointsTest, ContactsAreProposedOnceAndDetailsSetThenStaged) {
    sendGroups();
    results("ledger", "ledgers", SimJson::array({ledger("l-sharma", "Sharma Stores", "Sundry Debtors", 11)}));
    const SimJson contact = {{"companyId", companyId}, {"ledgerGuid", "l-sharma"}, {"phone", "080-2222"}};
    EXPECT_EQ(post("/account/tally/party/contact", contact, token).firstRow()["action"], "staged");
    // The same number again adds no second proposal; the count of staged entries below relies on
    // it.
    EXPECT_EQ(post("/account/tally/party/contact", contact, token).firstRow()["action"], "unchanged");
    SimJson unknown = contact;
    unknown["ledgerGuid"] = "l-none";
    EXPECT_EQ(post("/account/tally/party/contact", unknown, token).message(),
              "Kovra has no ledger l-none for this company");
    EXPECT_EQ(
        post("/account/tally/party/contact", {{"companyId", companyId}, {"ledgerGuid", "l-sharma"}}, token)
            .message(),
        "Send a phone number or an e-mail address");

    const SimJson details = {{"companyId", companyId},
                             {"ledgerGuid", "l-sharma"},
                             {"pincode", "560001"},
                             {"gst", "29ABCDE1234F1Z5"}};
    // The first details are set at once and the same again change nothing, but a different PIN
    // code is only staged.
    EXPECT_EQ(post("/account/tally/party/details", details, token).firstRow()["action"], "set");
    EXPECT_EQ(post("/account/tally/party/details", details, token).firstRow()["action"], "unchanged");
    SimJson moved = details;
    moved["pincode"] = "560002";
    EXPECT_EQ(post("/account/tally/party/details", moved, token).firstRow()["action"], "staged");

    const SimJson staged = server->service().dump()["staged"];
    // Two entries: the first contact and the moved details. The repeats, the refused contacts and
    // the details that were set left none.
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_EQ(staged[0]["action"], "contact");
    EXPECT_EQ(staged[0]["kind"], "Client");
    EXPECT_EQ(staged[1]["action"], "details");
    EXPECT_EQ(staged[1]["payload"]["pincode"], "560002");
}

TEST_F(SyncEndpointsTest, DetailsOfTheWrongFormatAreRefused) {
    sendGroups();
    results("ledger", "ledgers", SimJson::array({ledger("l-sharma", "Sharma Stores", "Sundry Debtors", 11)}));
    struct Case {
        const char* key;
        const char* value;
        std::string message;
    };
    // One key per request, so no other detail can cause the refusal. The first PIN code has a
    // space and the second five digits; the first GSTIN is in lower case and the second has X
    // instead of Z in the fourteenth place; the PAN has nine characters instead of ten.
    const Case cases[] = {
        {"pincode", "560 001", "Invalid PIN code 560 001"},
        {"pincode", "56001", "Invalid PIN code 56001"},
        {"gst", "29abcde1234f1z5", "Invalid GSTIN 29abcde1234f1z5"},
        {"gst", "29ABCDE1234F1X5", "Invalid GSTIN 29ABCDE1234F1X5"},
        {"pan", "ABCDE1234", "Invalid PAN ABCDE1234"},
    };
    for (const Case& each : cases) {
        const Answer answer =
            post("/account/tally/party/details",
                 {{"companyId", companyId}, {"ledgerGuid", "l-sharma"}, {each.key, each.value}}, token);
        EXPECT_EQ(answer.message(), each.message);
    }
}

TEST_F(SyncEndpointsTest, TwoWayIsSwitchedByOwnersAndPartnersOnly) {
    // The set call takes a JSON boolean, while get answers with the number 1 or 0.
    EXPECT_EQ(post("/account/tally/two-way/get", SimJson::object(), token).firstRow(),
              SimJson::parse(R"({"two_way_enabled":1,"reason":""})"));
    const std::string staff = signIn("staff", "staff");
    EXPECT_EQ(post("/account/tally/two-way/set", {{"on", false}}, staff).message(),
              "Only an Owner or a Partner can switch two-way sync");
    ASSERT_TRUE(post("/account/tally/two-way/set", {{"on", false}}, token).ok());
    // The reason names the login that switched it off, and staff may read what they can't change.
    EXPECT_EQ(post("/account/tally/two-way/get", SimJson::object(), staff).firstRow(),
              SimJson::parse(R"({"two_way_enabled":0,"reason":"Switched off by demo"})"));
    const std::string otherFirm = signIn("khanna", "khanna");
    EXPECT_EQ(post("/account/tally/two-way/get", SimJson::object(), otherFirm).firstRow()["reason"],
              "Two-way sync is not part of this plan");
}

TEST_F(SyncEndpointsTest, ASyncRequestIsAnsweredOnceToItsOwnFirm) {
    const std::string otherFirm = signIn("khanna", "khanna");
    const auto requested = [&](const std::string& session) {
        return post("/account/tally/sync-request/poll", SimJson::object(), session).firstRow()["requested"];
    };
    EXPECT_EQ(requested(token), 0);
    server->requestSync(companyId);
    // The other firm polls first, while the request is pending: it gets 0 and mustn't use the
    // request up, or the next poll would get 0 too.
    EXPECT_EQ(requested(otherFirm), 0);
    EXPECT_EQ(requested(token), 1);
    EXPECT_EQ(requested(token), 0) << "the poll clears the request";
}

} // namespace
} // namespace kovra_sim_testing
