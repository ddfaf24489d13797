/*
 * Builds the seeds that the simulator tests start from and carries their HTTP calls. SetUp()
 * starts a server from seed(), and each request then leaves through postText(), which post() calls
 * with serialised JSON. The sign-in, company and run helpers sit on post(), record a failure when
 * the envelope is not ok and return the value that later calls need. The two larger seeds extend
 * testSeed(), so its extra users and page size hold in them too.
 */
#include "sim_fixture.h"

#include <httplib.h>

namespace kovra_sim_testing {

SimJson testSeed() {
    SimJson seed = kovrasim::demoSeed();
    // With three rows to a page, six entries fill exactly two pages.
    seed["pageSize"] = 3;
    // The shape "flat", for example, gives the user "shape-flat" with the password "secret".
    for (const char* shape : {"flat", "nested", "rows", "authorize", "list", "business", "bare"}) {
        seed["users"].push_back({{"userName", std::string("shape-") + shape},
                                 {"password", "secret"},
                                 {"role", "Partner"},
                                 {"firm", "Kovra Demo Traders"},
                                 {"signIn", shape}});
    }
    // The "role" key is left out altogether, which is not the same as an unknown or empty role.
    seed["users"].push_back({{"userName", "norole"}, {"password", "secret"}, {"firm", "Kovra Demo Traders"}});
    return seed;
}

SimJson smallCatalogSeed() {
    SimJson seeded = testSeed();
    // A reference into the seed, so the assignments below change what is returned. Adding to
    // seeded["firms"] while it is in use could leave it dangling.
    SimJson& firm = seeded["firms"][0];
    firm["accounts"] = {{{"name", "Cash"}, {"group", "Cash-in-Hand"}}};
    firm["accounts"].push_back({{"name", "Sales"}, {"group", "Sales Accounts"}});
    firm["accounts"].push_back({{"name", "Purchase"}, {"group", "Purchase Accounts"}});
    firm["accounts"].push_back({{"name", "Rent"}, {"group", "Indirect Expenses"}});
    // INV-1 states a total, while INV-2 gives lines instead, which must balance: 1000 debit
    // against 850 + 150 credit.
    firm["invoices"] = {{{"kind", "sales"},
                         {"number", "INV-1"},
                         {"date", "2026-04-10"},
                         {"party", "Sharma Stores"},
                         {"total", 1180}},
                        {{"kind", "sales"},
                         {"number", "INV-2"},
                         {"date", "2026-05-10"},
                         {"party", "Sharma Stores"},
                         {"lines",
                          {{{"debit", 1000}, {"credit", 0}},
                           {{"debit", 0}, {"credit", 850}},
                           {{"debit", 0}, {"credit", 150}}}},
                         {"descriptionAsText", false}},
                        {{"kind", "purchase"},
                         {"number", "B-9"},
                         {"date", "2026-04-12"},
                         {"party", "Iyer Agencies"},
                         {"total", 300}}};
    // The first receipt puts its whole 600 on INV-1, which leaves 1180 - 600 = 580 of it
    // unsettled. The second names no invoice.
    firm["entries"] = {{{"kind", "receipt"},
                        {"party", "Sharma Stores"},
                        {"date", "2026-04-20"},
                        {"amount", 600},
                        {"description", "Cheque 4"},
                        {"allocations", {{{"invoice", "INV-1"}, {"amount", 600}}}}},
                       {{"kind", "receipt"},
                        {"party", "Sharma Stores"},
                        {"date", "2026-04-21"},
                        {"amount", 100},
                        {"notesKey", "notes"},
                        {"notesAsText", false}}};
    return seeded;
}

SimJson branchRows() {
    // The two branches differ in key names and value types: the id is the text "12" in one and the
    // number 7 in the other, and one has a status text where the other has a numeric flag.
    return SimJson::parse(R"([{"branch_id": "12", "branch_name": "Head Office", "status": "Active"}, 7,
                              {"idBranch": 7, "name": "Mysuru", "is_active": 0}])");
}

SimJson branchShapesSeed() {
    SimJson seeded = testSeed();
    for (const char* shape : branchShapes) {
        const std::string firm = std::string("Firm ") + shape;
        seeded["firms"].push_back({{"name", firm},
                                   {"billingAccountId", 600},
                                   {"replyShapes", {{"branches", {{"list", shape}}}}},
                                   {"branches", branchRows()}});
        // The user is tied to the firm by name, so both must use the same string.
        seeded["users"].push_back(
            {{"userName", shape}, {"password", "x"}, {"role", "Owner"}, {"firm", firm}});
    }
    return seeded;
}

void SimFixture::SetUp() {
    // seed() is virtual and is called here, after construction, so that the override of a derived
    // fixture takes effect.
    server = std::make_unique<kovrasim::Server>(seed());
    server->start(0);
}

void SimFixture::TearDown() {
    server->stop();
}

Answer SimFixture::postText(const std::string& path, const std::string& body,
                            const std::optional<std::string>& token) const {
    httplib::Client client("127.0.0.1", server->port());
    httplib::Headers headers;
    // Without a token the header is not sent at all, which lets a test tell a missing session from
    // an invalid one.
    if (token) {
        headers.emplace("X-Session-Token", *token);
    }
    const auto result = client.Post(path.c_str(), headers, body, "application/json; charset=UTF-8");
    // Only a call without any HTTP reply ends here; a 401 or 404 is a reply like any other. The
    // failure is recorded but the test runs on, with status 0 and a null envelope.
    if (!result) {
        ADD_FAILURE() << "no reply from " << path;
        return {};
    }
    // The last argument turns parse exceptions off, so a body that is not JSON comes back as a
    // discarded value and is replaced by null below.
    const SimJson parsed = SimJson::parse(result->body, nullptr, false);
    return {result->status, parsed.is_discarded() ? SimJson() : parsed, result->body};
}

Answer SimFixture::post(const std::string& path, const SimJson& body,
                        const std::optional<std::string>& token) const {
    return postText(path, body.dump(), token);
}

std::string SimFixture::signIn(const std::string& user, const std::string& password) const {
    const Answer answer =
        post("/ca/login", {{"username", user}, {"password", password}, {"mode", "app"}}, std::nullopt);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(answer.ok()) << answer.body;
    return answer.envelope.value("sessionToken", std::string());
}

std::int64_t SimFixture::registerCompany(const std::string& token, const std::string& guid,
                                         const std::string& name) const {
    const Answer answer = post("/account/tally/company/register",
                               {{"guid", guid},
                                {"name", name},
                                {"fyStart", "2026-04-01"},
                                {"fyEnd", "2027-03-31"},
                                {"booksFrom", ""}},
                               token);
    EXPECT_TRUE(answer.ok()) << answer.body;
    // The id is read from the first row of "rs0"; a row without it gives 0.
    return answer.firstRow().value("tally_company_id", std::int64_t{0});
}

std::int64_t SimFixture::runStart(const std::string& token, std::int64_t companyId) const {
    const Answer answer =
        post("/account/tally/run/start", {{"companyId", companyId}, {"agentVersion", "0.2.5"}}, token);
    EXPECT_TRUE(answer.ok()) << answer.body;
    return answer.firstRow().value("run_id", std::int64_t{0});
}

} // namespace kovra_sim_testing
