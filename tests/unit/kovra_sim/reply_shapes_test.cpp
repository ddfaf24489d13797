/*
 * Checks that the simulated service can write the same data in several forms: ids and amounts as
 * numbers or text, descriptions and notes as text or objects, fields left out, and the branch list
 * in different places. A test usually reads an endpoint in one shape, sets another on the running
 * server and reads again, so the shape is the one thing that changed. Shapes can also come from
 * the seed, where one that does not fit its endpoint is refused. The last test turns to the
 * agent's own client, which must read the same catalog from differing shapes.
 */
#include "sim_fixture.h"

#include "api/kovra_api.h"
#include "run_task.h"

#include <functional>

namespace kovra_sim_testing {
namespace {

using testing_support::runTask;

// The range is wide enough to take in the seeded invoices, and the null search text sets no
// filter.
const SimJson everyInvoice = {{"fromDate", "2000-01-01"}, {"toDate", "2100-12-31"}, {"searchStr", nullptr}};

// The small catalog, with the notes of the second receipt held as a text that is no JSON.
class ReplyShapesTest : public SimFixture {
protected:
    // Virtual, so that a derived fixture can build on this seed and have its own version served.
    SimJson seed() const override {
        SimJson seeded = smallCatalogSeed();
        seeded["firms"][0]["entries"][1]["notes"] = "not JSON";
        return seeded;
    }
    // The base set-up must run first because signing in and reading the dump need the server. The
    // id of Sharma Stores is looked up by name, so that no test has to rely on a fixed number.
    void SetUp() override {
        SimFixture::SetUp();
        token = signIn("demo", "demo");
        const SimJson firm = server->service().dump()["firms"][0];
        for (const SimJson& account : firm["accounts"]) {
            if (account["name"] == "Sharma Stores") {
                sharma = account["id"];
            }
        }
    }
    // Replaces the endpoint's whole shape and does not add to it: after {"amounts": "number"}, an
    // empty document brings back amounts as text. Requests made afterwards see the new shape.
    void shape(const std::string& endpoint, const SimJson& document) {
        server->service().setReplyShape("Kovra Demo Traders", endpoint,
                                        kovrasim::replyShapeFrom(endpoint, document));
    }
    // The common way to read an endpoint: it records a failure when the service refuses and
    // returns the rows under "rs0".
    [[nodiscard]] SimJson rows(const std::string& path, const SimJson& body) const {
        const Answer answer = post(path, body, token);
        EXPECT_TRUE(answer.ok()) << answer.body;
        return answer.data()["rs0"];
    }
    [[nodiscard]] SimJson receipts() const {
        return rows("/account/receipt/list", {{"idClient", sharma}, {"date", nullptr}});
    }
    [[nodiscard]] SimJson invoices() const { return rows("/account/sales/transaction/list", everyInvoice); }

    std::string token;
    // Stays 0 if the seed has no account of that name.
    std::int64_t sharma = 0;
};

// One endpoint to read: the name that its shape goes by, the request, and the row fields that hold
// ids.
struct Endpoint {
    const char* name;
    std::string path;
    SimJson body;
    std::vector<std::string> ids;
};

TEST_F(ReplyShapesTest, IdsComeAsNumbersOrAsDigitTextsAsEachEndpointIsSet) {
    // The accounts endpoint is asked by group, so the id of the Client group is looked up first; 0
    // stands for a group that was not found.
    const std::int64_t clientGroup = [&] {
        for (const SimJson& row : rows("/account/master/group/list", {{"accountId", 501}})) {
            if (row["group_name"] == "Client") {
                return row["account_group_id"].get<std::int64_t>();
            }
        }
        return std::int64_t{0};
    }();
    const Endpoint endpoints[] = {
        {"groups", "/account/master/group/list", {{"accountId", 501}}, {"account_group_id"}},
        {"accounts",
         "/account/master/list",
         {{"accountGroupId", {clientGroup}}},
         {"account_id", "account_group_id"}},
        {"catalog", "/account/sales/transaction/catalog", SimJson::object(), {"account_id"}},
        {"entries",
         "/account/receipt/list",
         {{"idClient", sharma}, {"date", nullptr}},
         {"journal_entry_line_id", "journal_entry_id"}},
        {"invoices", "/account/sales/transaction/list", everyInvoice, {"journal_entry_id"}},
    };
    for (const Endpoint& endpoint : endpoints) {
        const SimJson numbers = rows(endpoint.path, endpoint.body);
        // Without this check an empty list would pass, since the loop over the rows would compare
        // nothing.
        ASSERT_FALSE(numbers.empty()) << endpoint.name;
        shape(endpoint.name, {{"ids", "text"}});
        const SimJson texts = rows(endpoint.path, endpoint.body);
        ASSERT_EQ(texts.size(), numbers.size()) << endpoint.name;
        for (std::size_t row = 0; row < numbers.size(); ++row) {
            for (const std::string& field : endpoint.ids) {
                // Makes sure that the first reading held real integers; then id 12 must come as
                // "12" in the second.
                ASSERT_TRUE(numbers[row][field].is_number_integer()) << endpoint.name << " " << field;
                EXPECT_EQ(texts[row][field], std::to_string(numbers[row][field].get<std::int64_t>()))
                    << endpoint.name << " " << field;
            }
        }
        shape(endpoint.name, {{"ids", "number"}});
        // The whole rows are compared, so going to text and back must leave the other fields as
        // they were too.
        EXPECT_EQ(rows(endpoint.path, endpoint.body), numbers) << endpoint.name;
    }
}

TEST_F(ReplyShapesTest, AFirmWhoseServiceIsLooseWritesIdsAsTextUnlessTheEndpointSaysNumbers) {
    // Read before the server is replaced, as the integer form that the loose firm is measured
    // against. This works because both servers start from the same seed and give the same ids.
    const SimJson numbers = invoices();
    server->stop();
    SimJson seeded = seed();
    seeded["firms"][0]["looseNumbers"] = true;
    server = std::make_unique<kovrasim::Server>(seeded);
    server->start(0);
    // The earlier token was given by the server just replaced, so a new sign-in is needed.
    token = signIn("demo", "demo");
    EXPECT_EQ(invoices()[0]["journal_entry_id"],
              std::to_string(numbers[0]["journal_entry_id"].get<std::int64_t>()));
    // The endpoint's own setting takes precedence over the firm's loose one.
    shape("invoices", {{"ids", "number"}});
    EXPECT_EQ(invoices(), numbers);
}

TEST_F(ReplyShapesTest, IdsAndAmountsInsideDescriptionsAndNotesFollowAShapeThatNamesThem) {
    const SimJson plain = receipts()[0];
    // With no shape set the notes arrive as a JSON text, so they are parsed first, and the amount
    // inside is the plain number 600.
    EXPECT_EQ(SimJson::parse(plain["json_notes"].get<std::string>())["allocations"][0]["amount"], 600)
        << "as the notes hold it";
    // One shape now reaches the row and its notes alike: the amount becomes "600.00" in both
    // places, and the notes need no parsing.
    shape("entries", {{"ids", "text"}, {"amounts", "text"}, {"objects", "object"}});
    const SimJson shaped = receipts()[0];
    EXPECT_EQ(shaped["amount"], "600.00");
    const SimJson allocation = shaped["json_notes"]["allocations"][0];
    EXPECT_EQ(allocation["amount"], "600.00");
    // The invoices have no shape yet, so their id is still a number here and get() can read it.
    // Setting their shape to text earlier would make this line throw.
    EXPECT_EQ(allocation["invoiceId"], std::to_string(invoices()[0]["journal_entry_id"].get<std::int64_t>()));

    shape("invoices", {{"ids", "text"}, {"objects", "object"}});
    EXPECT_EQ(invoices()[0]["je_description"]["clientId"], std::to_string(sharma));
}

TEST_F(ReplyShapesTest, AmountsComeAsTwoDecimalTextsOrAsNumbers) {
    struct Case {
        const char* endpoint;
        // A function and not a stored reply, because the rows must be read again after each change
        // of shape.
        std::function<SimJson()> fetch;
        const char* field;
        SimJson text;
        SimJson number;
    };
    const Case cases[] = {
        {"invoices", [&] { return invoices(); }, "debit_amount", "1180.00", 1180.0},
        {"invoices", [&] { return invoices(); }, "credit_amount", "0.00", 0.0},
        {"entries", [&] { return receipts(); }, "amount", "600.00", 600.0},
    };
    for (const Case& each : cases) {
        // Clears what the previous case left behind: the first one ends with invoice amounts as
        // numbers, and the second expects "0.00" as text.
        shape(each.endpoint, SimJson::object());
        EXPECT_EQ(each.fetch()[0][each.field], each.text) << each.endpoint << " " << each.field;
        shape(each.endpoint, {{"amounts", "number"}});
        EXPECT_EQ(each.fetch()[0][each.field], each.number) << each.endpoint << " " << each.field;
    }
}

TEST_F(ReplyShapesTest, DescriptionsAndNotesComeAsTextOrAsObjectsAndARecordMayDiffer) {
    // Compared both as an object and as its dumped text; the latter also fixes the order of the
    // keys and the absence of spaces.
    const SimJson description = {
        {"journalType", "SalesInvoice"}, {"invoiceNo", "INV-1"}, {"clientId", sharma}};
    SimJson rows = invoices();
    EXPECT_EQ(rows[0]["je_description"], description.dump());
    // The third row is an object though no shape was set, so a single record can depart from its
    // endpoint's form.
    EXPECT_TRUE(rows[2]["je_description"].is_object()) << "INV-2 keeps its own";
    shape("invoices", {{"objects", "object"}});
    rows = invoices();
    EXPECT_EQ(rows[0]["je_description"], description);

    // The shape also renames the key, so "json_notes" must be gone and not merely joined by
    // "notes".
    shape("entries", {{"objects", "object"}, {"notesKey", "notes"}});
    const SimJson entries = receipts();
    EXPECT_TRUE(entries[0]["notes"].is_object());
    EXPECT_FALSE(entries[0].contains("json_notes"));
    // The seed holds this text, which cannot be parsed into an object, so asking for objects must
    // neither fail nor empty it.
    EXPECT_EQ(entries[1]["notes"], "not JSON") << "notes held as text go out as they are";
}

TEST_F(ReplyShapesTest, OmittedFieldsAreLeftOutOfEveryRow) {
    struct Case {
        const char* endpoint;
        std::string path;
        SimJson body;
        SimJson shape; // descriptions as objects, so that what is inside them can be seen
        const char* omitted;
        // Tells whether a row still has the field. It is separate from the omitted name because
        // the two can differ: omitting "notes" removes the key "json_notes".
        std::function<bool(const SimJson&)> carries;
    };
    const auto member = [](const char* field) {
        return [field](const SimJson& row) { return row.contains(field); };
    };
    // Looks inside the description, which works only when that is an object; contains() on a text
    // is false.
    const auto described = [](const char* field) {
        return [field](const SimJson& row) { return row["je_description"].contains(field); };
    };
    const SimJson entriesBody = {{"idClient", sharma}, {"date", nullptr}};
    const SimJson plain = SimJson::object();
    const SimJson asObjects = {{"objects", "object"}};
    const Case cases[] = {
        {"groups",
         "/account/master/group/list",
         {{"accountId", 501}},
         plain,
         "account_group_id",
         member("account_group_id")},
        {"catalog", "/account/sales/transaction/catalog", plain, plain, "group_name", member("group_name")},
        {"entries", "/account/receipt/list", entriesBody, plain, "notes", member("json_notes")},
        {"entries", "/account/receipt/list", entriesBody, plain, "description", member("description")},
        {"invoices", "/account/sales/transaction/list", everyInvoice, asObjects, "entry_date",
         member("entry_date")},
        {"invoices", "/account/sales/transaction/list", everyInvoice, asObjects, "je_description.journalType",
         described("journalType")},
        {"invoices", "/account/sales/transaction/list", everyInvoice, asObjects, "je_description.clientId",
         described("clientId")},
    };
    for (const Case& each : cases) {
        shape(each.endpoint, each.shape);
        // Shows that the field is there before it is omitted. Otherwise a misspelt name would pass
        // the check below without anything having been left out.
        ASSERT_TRUE(each.carries(rows(each.path, each.body)[0])) << each.omitted;
        // Starts from the case's own shape, since setting a shape replaces the old one and the
        // descriptions must stay objects.
        SimJson omitting = each.shape;
        omitting["omit"] = SimJson::array({each.omitted});
        shape(each.endpoint, omitting);
        for (const SimJson& row : rows(each.path, each.body)) {
            EXPECT_FALSE(each.carries(row)) << each.omitted;
        }
    }
}

TEST_F(ReplyShapesTest, TheBranchListMovesToThePlaceChosen) {
    const SimJson branches = server->service().dump()["firms"][0]["branches"];
    struct Case {
        const char* list;
        SimJson data;
    };
    // The four places: under "rs0", as the bare data, under "branches" with a null "rs0", and
    // under "list" beside a count.
    const Case cases[] = {{"rs0", {{"rs0", branches}}},
                          {"array", branches},
                          {"branches", {{"rs0", nullptr}, {"branches", branches}}},
                          {"named", {{"count", branches.size()}, {"list", branches}}}};
    for (const Case& each : cases) {
        shape("branches", {{"list", each.list}});
        EXPECT_EQ(post("/commons/branch/list", SimJson::object(), token).data(), each.data) << each.list;
    }
}

class SeededReplyShapesTest : public ReplyShapesTest {
protected:
    SimJson seed() const override {
        SimJson seeded = ReplyShapesTest::seed();
        // Written in the same form that shape() takes, keyed by endpoint, so the test can set the
        // identical shapes by hand.
        seeded["firms"][0]["replyShapes"] = {
            {"invoices", {{"ids", "text"}, {"amounts", "number"}, {"objects", "object"}}},
            {"branches", {{"list", "array"}}}};
        return seeded;
    }
};

TEST_F(SeededReplyShapesTest, TheSeedChoosesTheShapesASettingWouldChoose) {
    // Both replies are read before any setting is made, so they show the seed's shapes alone.
    const SimJson seededInvoices = invoices();
    const SimJson seededBranches = post("/commons/branch/list", SimJson::object(), token).data();
    EXPECT_TRUE(seededBranches.is_array());
    EXPECT_TRUE(seededInvoices[0]["journal_entry_id"].is_string());
    shape("invoices", SimJson::object());
    shape("branches", SimJson::object());
    // The cleared shape must give a different reply; if it did not, the equality below would prove
    // nothing about the seed.
    EXPECT_NE(invoices(), seededInvoices);
    shape("invoices", {{"ids", "text"}, {"amounts", "number"}, {"objects", "object"}});
    shape("branches", {{"list", "array"}});
    EXPECT_EQ(invoices(), seededInvoices);
    EXPECT_EQ(post("/commons/branch/list", SimJson::object(), token).data(), seededBranches);
}

// Needs no server, because a seed is checked while it is loaded. Among the faults are an unknown
// endpoint, a setting that the endpoint lacks, a value outside the permitted ones, and an "omit"
// given as text instead of a list.
TEST(ReplyShapeSeedTest, AShapeThatDoesNotFitItsEndpointIsRefused) {
    struct Case {
        SimJson shapes;
        std::string message;
    };
    const Case cases[] = {
        {{{"ledgers", {{"ids", "text"}}}}, "firm Kovra Demo Traders: No reply shape for \"ledgers\""},
        {{{"invoices", {{"list", "array"}}}},
         "firm Kovra Demo Traders: The reply shape of invoices has no \"list\""},
        {{{"groups", {{"amounts", "number"}}}},
         "firm Kovra Demo Traders: The reply shape of groups has no \"amounts\""},
        {{{"catalog", {{"ids", "hex"}}}},
         "firm Kovra Demo Traders: A reply shape's \"ids\" is one of number, text"},
        {{{"entries", {{"notesKey", "memo"}}}},
         "firm Kovra Demo Traders: A reply shape's \"notesKey\" is one of json_notes, notes"},
        {{{"invoices", {{"omit", {"amount"}}}}},
         "firm Kovra Demo Traders: The rows of invoices have no field \"amount\""},
        {{{"entries", {{"omit", "notes"}}}},
         "firm Kovra Demo Traders: A reply shape's \"omit\" is a list of fields"},
        {{{"branches", "array"}}, "firm Kovra Demo Traders: The reply shape of branches is a JSON object"},
    };
    for (const Case& each : cases) {
        SimJson seeded = kovrasim::demoSeed();
        seeded["firms"][0]["replyShapes"] = each.shapes;
        // Caught by hand because the message matters as well as the type. A seed that loads
        // reaches ADD_FAILURE, which names the shapes and lets the other cases run.
        try {
            static_cast<void>(kovrasim::loadSeed(seeded));
            ADD_FAILURE() << each.shapes << " was taken";
        } catch (const kovrasim::SeedError& refused) {
            EXPECT_EQ(refused.what(), each.message);
        }
    }
}

// The agent's service client reads the catalog in the shapes a test picks.
TEST_F(ReplyShapesTest, TheAgentReadsTheCatalogInEveryShape) {
    KovraApi plainApi(QString::fromStdString(server->url()));
    runTask(plainApi.login("demo", "demo"));
    // Taken in the default shapes as the measure for the second client.
    const std::optional<qint64> clientGroup = runTask(plainApi.groupId("Client"));
    const QMap<qint64, QString> names = runTask(plainApi.accountNames());
    // Two missing groups or two empty maps would compare equal, so the baseline must hold
    // something first.
    ASSERT_TRUE(clientGroup);
    ASSERT_FALSE(names.isEmpty());
    shape("groups", {{"ids", "text"}});
    shape("catalog", {{"ids", "text"}});
    shape("branches", {{"list", "named"}});
    // A new client signs in after the shapes are set, so that nothing read by the first one can
    // stand in for the new replies.
    KovraApi api(QString::fromStdString(server->url()));
    runTask(api.login("demo", "demo"));
    EXPECT_EQ(runTask(api.groupId("Client")), clientGroup);
    EXPECT_EQ(runTask(api.accountNames()), names);
    // The seeded firm has one branch, which the client must find under "list" instead of "rs0".
    EXPECT_EQ(runTask(api.branches()).size(), 1);
}

} // namespace
} // namespace kovra_sim_testing
