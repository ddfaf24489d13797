/*
 * Checks how the simulator opens, refuses and ends sessions over HTTP. The tests sign in through
 * /ca/login, then call the account paths with a good, absent, invented or ended token. The HTTP
 * status and the envelope's own "status" are compared separately because they can disagree: an
 * ended session may answer HTTP 200 with envelope status 0, or even 1.
 */
#include "sim_fixture.h"

namespace kovra_sim_testing {
namespace {

using SessionTest = SimFixture;

TEST_F(SessionTest, SignInGivesATokenAndTheFirmsBillingAccount) {
    const Answer answer =
        post("/ca/login", {{"username", "demo"}, {"password", "demo"}, {"mode", "app"}}, std::nullopt);
    // Stops the test here on a refusal, since reading the token below would throw when the
    // envelope holds none.
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.ok());
    EXPECT_GE(answer.envelope["sessionToken"].get<std::string>().size(), 32u);
    EXPECT_EQ(answer.data()["billing_account_id"], 501);
    EXPECT_EQ(answer.data()["firm_name"], "Kovra Demo Traders");
    EXPECT_EQ(answer.data()["user_role"], "Owner");
}

TEST_F(SessionTest, EachSignInGivesADifferentToken) {
    // A failed sign-in that yields an empty string cannot slip through, because two empty strings
    // are equal and fail this check too.
    EXPECT_NE(signIn("demo", "demo"), signIn("demo", "demo"));
}

// A wrong password and an unknown user get the same 401 and message, so the reply does not tell
// which of the two was wrong. A missing or mistyped field is a 400 that names the field.
TEST_F(SessionTest, RefusedSignInsAnswerWithAStatusAndAMessage) {
    struct Case {
        SimJson body;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{{"username", "demo"}, {"password", "wrong"}, {"mode", "app"}}, 401, "Invalid username or password"},
        {{{"username", "nobody"}, {"password", "demo"}, {"mode", "app"}},
         401,
         "Invalid username or password"},
        {{{"username", "demo"}, {"password", "demo"}, {"mode", "web"}},
         400,
         "This sign-in is for the Kovra app only"},
        {{{"username", "demo"}, {"password", "demo"}}, 400, "Bad request: \"mode\" is missing"},
        {{{"username", "demo"}, {"password", 7}, {"mode", "app"}},
         400,
         "Bad request: \"password\" must be text"},
    };
    for (const Case& each : cases) {
        const Answer answer = post("/ca/login", each.body, std::nullopt);
        EXPECT_EQ(answer.status, each.status) << each.body;
        EXPECT_EQ(answer.envelope["status"], 0) << each.body;
        EXPECT_EQ(answer.message(), each.message) << each.body;
        EXPECT_FALSE(answer.envelope.contains("sessionToken"));
    }
}

TEST_F(SessionTest, CallsWithoutAValidSessionAreUnauthorized) {
    for (const std::optional<std::string>& token :
         {std::optional<std::string>(), std::optional<std::string>("made-up")}) {
        const Answer answer = post("/account/tally/two-way/get", SimJson::object(), token);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.envelope["status"], 0);
    }
}

TEST_F(SessionTest, ExpiredSessionsAnswerInTheChosenWay) {
    struct Case {
        kovrasim::SessionEnd how;
        int httpStatus;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {kovrasim::SessionEnd::Unauthorized, 401, 0, "Session expired"},
        {kovrasim::SessionEnd::InvalidSession, 200, 0, "Invalid Session"},
        {kovrasim::SessionEnd::InvalidSessionSuccess, 200, 1, "Invalid Session"},
    };
    for (const Case& each : cases) {
        const std::string token = signIn("demo", "demo");
        // Proves that the token works first, so the refusal below can only come from
        // expireSessions().
        ASSERT_TRUE(post("/account/tally/two-way/get", SimJson::object(), token).ok());
        server->expireSessions(each.how);
        const Answer answer = post("/account/tally/two-way/get", SimJson::object(), token);
        EXPECT_EQ(answer.status, each.httpStatus);
        EXPECT_EQ(answer.envelope["status"], each.status);
        EXPECT_EQ(answer.message(), each.message);
        // Matters most for InvalidSessionSuccess, where ok() is true and only the message and the
        // absent rows show that the session has ended.
        EXPECT_FALSE(answer.data().contains("rs0")) << "an expired session is given no data";
        const std::string fresh = signIn("demo", "demo");
        EXPECT_TRUE(post("/account/tally/two-way/get", SimJson::object(), fresh).ok());
        // The newer sign-in does not revive the old token, which keeps answering in the way it was
        // ended.
        EXPECT_EQ(post("/account/tally/two-way/get", SimJson::object(), token).message(), each.message)
            << "a session once ended stays ended";
    }
}

TEST_F(SessionTest, AnUnknownPathOrABodyThatIsNotAnObjectIsRefused) {
    // A valid session, so that the refusals below are about the path and the body.
    const std::string token = signIn("demo", "demo");
    const Answer unknown = post("/account/tally/nothing", SimJson::object(), token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.message(), "No such endpoint: /account/tally/nothing");
    // An array, a truncated object, an empty body and a bare JSON string. They go through
    // postText() because post() can only send well-formed JSON.
    for (const char* body : {"[1, 2]", "{\"companyId\": ", "", "\"text\""}) {
        const Answer answer = postText("/account/tally/two-way/get", body, token);
        EXPECT_EQ(answer.status, 400) << body;
        EXPECT_EQ(answer.message(), "Bad request: the body is not a JSON object") << body;
    }
}

} // namespace
} // namespace kovra_sim_testing
