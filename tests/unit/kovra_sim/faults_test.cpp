/*
 * Checks the fault injection and the request log of the simulated service. A fault is set for a
 * path and takes the place of the normal answer, delays it, breaks it off or ends the session, and
 * it can be limited by count or by body text. The first tests set faults directly on the server
 * object, and the last drives the same features through the control endpoints over HTTP. Most
 * tests use the two-way request as a probe, since it succeeds for a signed-in session when no
 * fault is in the way.
 */
#include "sim_fixture.h"

#include <httplib.h>

namespace kovra_sim_testing {
namespace {

class FaultsTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        token = signIn("demo", "demo");
    }
    // Takes the session as a parameter so that a test can compare two sessions side by side.
    Answer twoWay(const std::string& session) const {
        return post("/account/tally/two-way/get", SimJson::object(), session);
    }
    // Sends no session token: the control endpoints work without signing in.
    Answer control(const std::string& path, const SimJson& body = SimJson::object()) const {
        return post(path, body, std::nullopt);
    }
    std::string token;
};

TEST_F(FaultsTest, AFaultAnswersInPlaceOfTheService) {
    struct Case {
        kovrasim::Fault fault;
        int status;
        std::string body;
    };
    // The bodies are compared as text, so the order of the keys counts too. A refusal without a
    // message leaves the key out instead of sending an empty one, and a refusal comes with status
    // 200 unless another is given. The raw replies show that a body is passed on as it is, even
    // one with an unexpected shape.
    const Case cases[] = {
        {kovrasim::Fault::refuse("Service is under maintenance"), 200,
         R"({"status":0,"message":"Service is under maintenance"})"},
        {kovrasim::Fault::refuse(std::nullopt), 200, R"({"status":0})"},
        {kovrasim::Fault::refuse("Forbidden", 403), 403, R"({"status":0,"message":"Forbidden"})"},
        {kovrasim::Fault::raw(200, "[1,2]"), 200, "[1,2]"},
        {kovrasim::Fault::raw(200, R"({"status":"1"})"), 200, R"({"status":"1"})"},
    };
    for (const Case& each : cases) {
        server->setFault("/account/tally/two-way/get", each.fault);
        const Answer answer = twoWay(token);
        EXPECT_EQ(answer.status, each.status);
        EXPECT_EQ(answer.body, each.body);
    }
    // The last fault had no limit, so it would go on answering until it is cleared.
    server->clearFaults();
    EXPECT_TRUE(twoWay(token).ok());
}

TEST_F(FaultsTest, AnHtmlBadGatewayIsAnHtmlPage) {
    server->setFault("/account/tally/two-way/get", kovrasim::Fault::html502());
    // A client of its own is used here to get at the headers of the reply, as the content type is
    // part of what is checked.
    httplib::Client client("127.0.0.1", server->port());
    const auto result =
        client.Post("/account/tally/two-way/get", {{"X-Session-Token", token}}, "{}", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 502);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html");
    EXPECT_NE(result->body.find("<h1>502 Bad Gateway</h1>"), std::string::npos);
}

TEST_F(FaultsTest, ABrokenOffReplyClosesTheConnectionBeforeItsBody) {
    server->setFault("/account/tally/two-way/get", kovrasim::Fault::breakOff().only(1));
    httplib::Client client("127.0.0.1", server->port());
    const httplib::Headers headers = {{"X-Session-Token", token}};
    // The result of httplib converts to false when no complete response arrived, which is
    // different from a response with an error status.
    EXPECT_FALSE(client.Post("/account/tally/two-way/get", headers, "{}", "application/json"))
        << "no complete reply";
    EXPECT_TRUE(twoWay(token).ok()) << "the fault was for one request";
}

TEST_F(FaultsTest, ASlowReplyMissesAShortLimitAndTheNextIsOnTime) {
    server->setFault("/account/tally/two-way/get",
                     kovrasim::Fault::slow(std::chrono::milliseconds(2000)).only(1));
    httplib::Client client("127.0.0.1", server->port());
    // The limit is 0 seconds and 100000 microseconds, so 0.1 seconds against a delay of 2 seconds.
    // The gap is wide enough that a slow machine does not change the outcome.
    client.set_read_timeout(0, 100000);
    const httplib::Headers headers = {{"X-Session-Token", token}};
    EXPECT_FALSE(client.Post("/account/tally/two-way/get", headers, "{}", "application/json"));
    // The first request used up the fault although its caller had given up, so this one is
    // answered within the same short limit.
    const auto onTime = client.Post("/account/tally/two-way/get", headers, "{}", "application/json");
    ASSERT_TRUE(onTime);
    EXPECT_NE(onTime->body.find("two_way_enabled"), std::string::npos)
        << "a pure delay lets the service answer";
}

TEST_F(FaultsTest, AnExpiryFaultEndsOnlyTheCallersSession) {
    // A second session is opened before the fault is set, to show afterwards that it was not
    // touched.
    const std::string other = signIn("partner", "partner");
    server->setFault("/account/tally/two-way/get",
                     kovrasim::Fault::endSession(kovrasim::SessionEnd::InvalidSession).only(1));
    // The fault gives this answer and is then spent. The same message on the next call therefore
    // comes from the service, which no longer knows the session.
    EXPECT_EQ(twoWay(token).message(), "Invalid Session");
    EXPECT_EQ(twoWay(token).message(), "Invalid Session")
        << "the session stays ended after the fault is used";
    EXPECT_TRUE(twoWay(other).ok());
}

TEST_F(FaultsTest, SkipLetsRequestsThroughAndTimesCountsTheFaultyOnes) {
    // One request is let through, the next two are refused, and the fourth meets no fault any
    // more.
    server->setFault("/account/tally/two-way/get", kovrasim::Fault::refuse("busy").after(1).only(2));
    std::vector<bool> outcomes;
    for (int i = 0; i < 4; ++i) {
        outcomes.push_back(twoWay(token).ok());
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false, false, true}));
}

TEST_F(FaultsTest, AFaultForOneBodyMeetsOnlyTheRequestsThatHoldItAndCountsOnlyThem) {
    // The text has to match the body as it is sent, quotes included and with no space after the
    // colon.
    server->setFault("/account/tally/two-way/get",
                     kovrasim::Fault::refuse("busy").whenBodyHolds(R"("guid":"b")").after(1).only(1));
    control("/sim/fault", {{"path", "/account/tally/stage/list"},
                           {"kind", "html502"},
                           {"bodyHolds", R"("companyId":9)"},
                           {"times", 1}});
    std::vector<bool> outcomes;
    // The requests with "a" pass and are not counted. The first "b" is the one let through, the
    // second is refused, and the third finds the fault used up. If "a" counted as well, the
    // refusal would come earlier.
    for (const char* guid : {"a", "b", "a", "b", "b"}) {
        outcomes.push_back(post("/account/tally/two-way/get", {{"guid", guid}}, token).ok());
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true, false, true}))
        << "the first matching request goes through, the second meets the fault, which is then used up";
    // The request for company 8 goes first to show that it neither meets the fault nor uses up its
    // single time.
    EXPECT_NE(post("/account/tally/stage/list", {{"companyId", 8}}, token).status, 502);
    EXPECT_EQ(post("/account/tally/stage/list", {{"companyId", 9}}, token).status, 502);
}

TEST_F(FaultsTest, EveryRequestIsRecordedInOrderWithItsHeadersAndBody) {
    // Drops what the fixture sent while setting up, so that the indexes below start at the first
    // request of this test.
    server->clearRequests();
    static_cast<void>(twoWay(token));
    static_cast<void>(post("/account/tally/stage/list", {{"companyId", 1}}, token));
    static_cast<void>(control("/sim/state"));
    const std::vector<kovrasim::RecordedRequest> log = server->requests();
    ASSERT_EQ(log.size(), 2u) << "the simulator's own endpoints are not recorded";
    EXPECT_EQ(log[0].path, "/account/tally/two-way/get");
    EXPECT_EQ(log[0].method, "POST");
    // Header names are matched without regard to case, as HTTP requires.
    EXPECT_EQ(log[0].header("x-session-token"), token);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_FALSE(log[0].header("REMOTE_ADDR")) << "only what the peer sent";
    EXPECT_EQ(log[1].json(), SimJson({{"companyId", 1}}));
    EXPECT_EQ(server->requestsTo("/account/tally/stage/list").size(), 1u);
}

TEST_F(FaultsTest, OnlyPostIsAnswered) {
    httplib::Client client("127.0.0.1", server->port());
    const auto result = client.Get("/account/tally/two-way/get", {{"X-Session-Token", token}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 405);
    // The refused request is in the log as well, with the method it came with.
    EXPECT_EQ(server->requests().back().method, "GET");
}

// One long run in which later steps depend on earlier ones: the company id is needed to stage an
// entry, the stage id to decide on it, and the totals are compared with the log of all that went
// before. The steps that end the session and reset the state therefore come last.
TEST_F(FaultsTest, ControlEndpointsDriveTheSimulatorFromOutside) {
    EXPECT_TRUE(control("/sim/fault",
                        {{"path", "/account/tally/two-way/get"}, {"kind", "refuse"}, {"message", "down"}})
                    .envelope["ok"]
                    .get<bool>());
    EXPECT_EQ(twoWay(token).message(), "down");
    control("/sim/fault", {{"path", "/account/tally/two-way/get"}, {"kind", "html502"}, {"times", 1}});
    EXPECT_EQ(twoWay(token).status, 502);
    EXPECT_TRUE(twoWay(token).ok()) << "a later fault for the path replaced the earlier one and is used up";

    const std::int64_t companyId = registerCompany(token, "guid-demo");
    control("/sim/sync-request", {{"companyId", companyId}});
    // Read from the server object in the same process, which shows that the control endpoint
    // changed the state of the service itself.
    EXPECT_EQ(server->service().company("guid-demo")["syncRequested"], true);
    control("/sim/two-way",
            {{"firm", "Kovra Demo Traders"}, {"on", false}, {"reason", "Paused by the firm"}});
    EXPECT_EQ(twoWay(token).firstRow()["reason"], "Paused by the firm");
    const Answer added = control(
        "/sim/to-tally", {{"companyId", companyId}, {"kind", "Client"}, {"payload", {{"name", "Acme"}}}});
    const std::int64_t stageId = added.envelope["stageId"];
    EXPECT_EQ(control("/sim/state").envelope["staged"][0]["stage_id"], stageId);
    // Sets beforehand how the decision on this entry will turn out. The approval below then comes
    // back with the message "Held".
    control("/sim/decision", {{"stageId", stageId}, {"status", "Failed"}, {"message", "Held"}});
    const Answer decided =
        post("/account/tally/stage/decide",
             {{"companyId", companyId}, {"ids", {stageId}}, {"decision", "approve"}}, token);
    EXPECT_EQ(decided.firstRow()["message"], "Held");

    const Answer log = control("/sim/requests");
    ASSERT_TRUE(log.envelope.is_array());
    EXPECT_EQ(log.envelope.back()["path"], "/account/tally/stage/decide");
    EXPECT_EQ(log.envelope.back()["headers"]["X-Session-Token"], token);

    const Answer totals = control("/sim/totals");
    // Holds because neither the log nor the totals were cleared along the way, so both cover the
    // test from its start.
    EXPECT_EQ(totals.envelope["requests"], static_cast<std::int64_t>(log.envelope.size()))
        << "every request to the service counts, none of the control endpoints";
    EXPECT_EQ(totals.envelope["byPath"]["/account/tally/stage/decide"], 1);
    std::int64_t bodyBytes = 0;
    for (const SimJson& request : log.envelope) {
        // The size of a std::string is its number of bytes and not of characters, which is what
        // the total of the service counts.
        bodyBytes += static_cast<std::int64_t>(request["body"].get<std::string>().size());
    }
    EXPECT_EQ(totals.envelope["requestBytes"], bodyBytes);

    control("/sim/expire", {{"mode", "invalid"}});
    EXPECT_EQ(twoWay(token).message(), "Invalid Session");
    control("/sim/reset");
    EXPECT_EQ(control("/sim/state").envelope["companies"].size(), 0u);
    // Has to come before the next probe, which would itself be recorded and make the log
    // non-empty.
    EXPECT_EQ(control("/sim/requests").envelope.size(), 0u);
    // After the reset the token is unknown and gets a 401, while the session ended by "invalid"
    // above was answered with a message.
    EXPECT_EQ(twoWay(token).status, 401) << "a reset forgets the sessions";

    const Answer unknown = control("/sim/nothing");
    EXPECT_EQ(unknown.status, 404);
    // A known endpoint with a bad value gives 400 and names the values it takes, while an unknown
    // endpoint gives 404.
    const Answer bad = control("/sim/expire", {{"mode", "sometimes"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.envelope["error"], "\"mode\" must be 401, invalid or invalid-success");
}

} // namespace
} // namespace kovra_sim_testing
