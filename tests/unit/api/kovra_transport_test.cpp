/*
 * Checks how KovraApi carries a call to the service and how it judges the outcome. Most tests take
 * a signed-in client from ScriptedService, script one reply, run one post and then compare both
 * the failure thrown and the state left in the client. Replies within the limits are judged by the
 * envelope table, which separates success, refusals and an ended session. Time-outs, oversize
 * replies and refused connections have failure types of their own and must leave the sign-in state
 * unchanged. The last tests cover a reply of several megabytes and the joining of base address and
 * path.
 */
#include "api/kovra_api.h"
#include "common/failures.h"
#include "failure_of.h"
#include "run_task.h"
#include "scripted_service.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;
using api_testing::ScriptedReply;
using api_testing::ScriptedService;
using testing_support::failureOf;
using testing_support::runTask;

namespace {

// Headers that the HTTP stack adds by itself (and the loopback server's notes about the connection).
const std::set<std::string> protocolHeaders = {
    "Host",       "Content-Length", "Connection",  "Accept-Encoding", "Accept-Language",
    "User-Agent", "REMOTE_ADDR",    "REMOTE_PORT", "LOCAL_ADDR",      "LOCAL_PORT"};

// Returns the header names that remain once those of the protocol are taken out. Names are
// compared with their exact letter case, and a set holds each name once, so a header sent twice
// would not show here.
std::set<std::string> callerHeaders(const api_testing::ReceivedRequest& request) {
    std::set<std::string> names;
    for (const auto& [name, value] : request.headers) {
        if (!protocolHeaders.count(name)) {
            names.insert(name);
        }
    }
    return names;
}

TEST(KovraTransport, PostSendsTheBodyWithExactlyItsTwoHeaders) {
    ScriptedService service;
    auto api = service.signedInClient();
    Json body = Json::object();
    body["companyId"] = 7;
    body["name"] = "Müller & Söhne";
    runTask(api->post(QStringLiteral("/account/tally/run/start"), body));

    const auto request = service.last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/account/tally/run/start");
    EXPECT_EQ(request.body, R"({"companyId":7,"name":"Müller & Söhne"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(request.header("X-Session-Token"), ScriptedService::token);
    // Comparing the whole set makes the test fail on any additional header, which the two checks
    // above would let through.
    EXPECT_EQ(callerHeaders(request), (std::set<std::string>{"Content-Type", "X-Session-Token"}));
}

TEST(KovraTransport, AnEmptyBodyIsSentAsAnEmptyObject) {
    ScriptedService service;
    auto api = service.signedInClient();
    runTask(api->post(QStringLiteral("/account/tally/two-way/get"), Json::object()));
    EXPECT_EQ(service.last().body, "{}");
}

TEST(KovraTransport, NotSignedInFailsWithoutTouchingTheNetwork) {
    ScriptedService service;
    // Built directly and not through signedInClient, so the service has seen no sign-in and its
    // list of requests must still be empty at the end.
    KovraApi api(service.url());
    const ApiException failure =
        failureOf<ApiException>(api.post(QStringLiteral("/account/tally/run/start"), Json::object()));
    EXPECT_EQ(failure.message(), QStringLiteral("Not signed in"));
    // True although no session was ever open: a caller can treat this like an expired session,
    // since both call for a new sign-in.
    EXPECT_TRUE(failure.sessionEnded());
    EXPECT_TRUE(service.requests().empty());
}

// How a reply is judged. A refusal carries its reply; it is unanswered when the service could not give
// an answer at all (a status of 500 or more, or no envelope), and the client counts such calls.
enum class Verdict { success, answered, unanswered, sessionEnded };

// One scripted reply and the judgement expected of it. The message is the exact text of the
// failure; for a success it is null and is never read, because the test returns before converting
// it.
struct EnvelopeCase {
    const char* name;
    ScriptedReply reply;
    const char* message; // nullptr: the call succeeds
    Verdict verdict;
};

void PrintTo(const EnvelopeCase& scenario, std::ostream* out) {
    *out << scenario.name;
}

class KovraEnvelopeRules : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(KovraEnvelopeRules, JudgeTheReply) {
    const EnvelopeCase& scenario = GetParam();
    ScriptedService service;
    auto api = service.signedInClient();
    service.reply(scenario.reply);
    if (scenario.verdict == Verdict::success) {
        const Json envelope = runTask(api->post(QStringLiteral("/x"), Json::object()));
        // The default of 0 makes an envelope without a status fail the comparison.
        EXPECT_EQ(envelope.value("status", 0), 1);
        EXPECT_TRUE(api->signedIn());
        EXPECT_EQ(api->unansweredCalls(), 0);
        return;
    }
    const ApiException failure = failureOf<ApiException>(api->post(QStringLiteral("/x"), Json::object()));
    EXPECT_EQ(failure.message(), QString::fromUtf8(scenario.message));
    const bool ended = scenario.verdict == Verdict::sessionEnded;
    EXPECT_EQ(failure.sessionEnded(), ended);
    EXPECT_EQ(api->signedIn(), !ended);
    const bool unanswered = scenario.verdict == Verdict::unanswered;
    EXPECT_EQ(failure.unanswered(), unanswered);
    // The client is new, so its count starts at 0 and a single unanswered call brings it to 1. An
    // answered refusal and an ended session leave it at 0.
    EXPECT_EQ(api->unansweredCalls(), unanswered ? 1 : 0);
    if (ended) {
        // Taken after the sign-in and the failed post. The next call must fail locally, so this
        // number may not grow and the failure has no reply to show.
        const auto sentBefore = service.requests().size();
        const ApiException later = failureOf<ApiException>(api->post(QStringLiteral("/x"), Json::object()));
        EXPECT_EQ(later.message(), QStringLiteral("Not signed in"));
        EXPECT_FALSE(later.reply()) << "nothing was asked";
        EXPECT_EQ(service.requests().size(), sentBefore);
        return;
    }
    // Stops the test here if there is no reply, because the lines below dereference it.
    ASSERT_TRUE(failure.reply());
    EXPECT_EQ(failure.reply()->httpStatus, scenario.reply.status);
    // Whether the body was a JSON object is derived from the expected text, as "Unexpected reply"
    // is used just for bodies that were not. A 503 with {"status":0} therefore expects true, and a
    // 503 with plain text expects false. A new case must keep to this wording.
    EXPECT_EQ(failure.reply()->envelope, !QString::fromUtf8(scenario.message).startsWith("Unexpected reply"));
}

// Stands in for whatever the service said: the cases that end the session expect this text, even
// where the reply holds a message of its own.
const char* const expired = "Your session has expired. Sign in again.";

// The cases fix an order of rules. A 401 ends the session whatever the body says, and so does the
// exact message "Invalid Session", even with status 1. After that the number 1 as status means
// success even under HTTP 500, while "1" and true do not. Among refusals the HTTP status decides:
// a worded 409 is answered, a worded 500 is unanswered. Without a message the text names the HTTP
// status. An array, a bare value, an empty body or broken UTF-8 is unanswered even at 200.
INSTANTIATE_TEST_SUITE_P(
    Replies, KovraEnvelopeRules,
    testing::Values(
        EnvelopeCase{"success", {.body = R"({"status":1,"data":{}})"}, nullptr, Verdict::success},
        EnvelopeCase{"successWithAnyOtherStatus",
                     {.status = 500, .body = R"({"status":1})"},
                     nullptr,
                     Verdict::success},
        EnvelopeCase{"unauthorisedDespiteStatusOne",
                     {.status = 401, .body = R"({"status":1})"},
                     expired,
                     Verdict::sessionEnded},
        EnvelopeCase{"unauthorisedWithHtml",
                     {.status = 401, .body = "<html></html>", .contentType = "text/html"},
                     expired,
                     Verdict::sessionEnded},
        EnvelopeCase{"invalidSessionDespiteStatusOne",
                     {.body = R"({"status":1,"message":"Invalid Session"})"},
                     expired,
                     Verdict::sessionEnded},
        EnvelopeCase{"invalidSessionInOtherCaseIsAnOrdinaryRefusal",
                     {.body = R"({"status":0,"message":"invalid session"})"},
                     "invalid session",
                     Verdict::answered},
        EnvelopeCase{"refusalWithMessage",
                     {.body = R"({"status":0,"message":"Company locked"})"},
                     "Company locked",
                     Verdict::answered},
        EnvelopeCase{"refusalWordedWithAClientErrorStatus",
                     {.status = 409, .body = R"({"status":0,"message":"Entry is locked"})"},
                     "Entry is locked",
                     Verdict::answered},
        EnvelopeCase{"refusalWordedWithAServerErrorStatus",
                     {.status = 500, .body = R"({"status":0,"message":"Internal error"})"},
                     "Internal error",
                     Verdict::unanswered},
        EnvelopeCase{"numericMessageIsTurnedIntoText",
                     {.body = R"({"status":0,"message":42})"},
                     "42",
                     Verdict::answered},
        EnvelopeCase{"statusOneAsTextWithoutMessage",
                     {.body = R"({"status":"1"})"},
                     "Request failed (HTTP 200)",
                     Verdict::answered},
        EnvelopeCase{"statusTrueIsNotOne",
                     {.body = R"({"status":true})"},
                     "Request failed (HTTP 200)",
                     Verdict::answered},
        EnvelopeCase{"noStatusWithNullMessage",
                     {.status = 404, .body = R"({"message":null})"},
                     "Request failed (HTTP 404)",
                     Verdict::answered},
        EnvelopeCase{"noMessageOnServiceUnavailable",
                     {.status = 503, .body = R"({"status":0})"},
                     "Request failed (HTTP 503)",
                     Verdict::unanswered},
        EnvelopeCase{
            "htmlErrorPage",
            {.status = 502, .body = "<html><body>Bad gateway</body></html>", .contentType = "text/html"},
            "Unexpected reply from the server (HTTP 502)",
            Verdict::unanswered},
        EnvelopeCase{"plainTextServiceUnavailable",
                     {.status = 503, .body = "Service Unavailable", .contentType = "text/plain"},
                     "Unexpected reply from the server (HTTP 503)",
                     Verdict::unanswered},
        EnvelopeCase{"array",
                     {.body = R"([{"status":1}])"},
                     "Unexpected reply from the server (HTTP 200)",
                     Verdict::unanswered},
        EnvelopeCase{
            "bareValue", {.body = "1"}, "Unexpected reply from the server (HTTP 200)", Verdict::unanswered},
        EnvelopeCase{"emptyBody",
                     {.status = 204, .body = ""},
                     "Unexpected reply from the server (HTTP 204)",
                     Verdict::unanswered},
        EnvelopeCase{"malformedUtf8",
                     {.body = "{\"status\":1,\"message\":\"caf\xE9\"}"},
                     "Unexpected reply from the server (HTTP 200)",
                     Verdict::unanswered}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST(KovraTransport, AReplyPastTheLimitIsATimeOutNotAnApiException) {
    ScriptedService service;
    auto api = service.signedInClient();
    // The body would count as a success if it were awaited, so only the 50 ms limit can cause the
    // failure.
    service.reply({.body = R"({"status":1})", .delay = 400ms});
    EXPECT_THROW(runTask(api->post(QStringLiteral("/x"), Json::object(), 50ms)), TimeoutFailure);
    // A late reply says nothing about the session, so the client must keep it.
    EXPECT_TRUE(api->signedIn());
}

TEST(KovraTransport, AReplyPastTheSizeLimitIsTheClientsOversizeFailureNotASuccess) {
    // Bodies that would read as a success, or as a refusal with the service's words, if they were taken.
    constexpr qint64 limit = 64 * 1024;
    // The padding alone is 65536 bytes, exactly the limit, and the JSON around it takes the body
    // over.
    const std::string success =
        R"({"status":1,"sessionToken":"t","data":{"pad":")" + std::string(limit, 'x') + R"("}})";
    const std::string refusal = R"({"status":0,"message":")" + std::string(limit, 'x') + R"("})";
    for (const std::string& body : {success, refusal}) {
        ScriptedService service;
        auto api = service.signedInClient();
        service.reply({.body = body});
        // The same body is scripted for sign-in as well, because post and login must both apply
        // the limit.
        service.signInReply({.body = body});
        // The text gives the limit in KiB, 65536 / 1024 = 64, and names the full address of the
        // call.
        const QString expected =
            QStringLiteral("The reply from %1/x is larger than 64 KiB").arg(service.url());
        EXPECT_EQ(
            failureOf<OversizeFailure>(api->post(QStringLiteral("/x"), Json::object(), 5s, limit)).message(),
            expected);
        EXPECT_TRUE(api->signedIn());
        EXPECT_THROW(runTask(api->login(QStringLiteral("asha"), QStringLiteral("secret"), 5s, limit)),
                     OversizeFailure);
        // The name from the first sign-in must survive, which shows that nothing from the
        // oversized body was stored.
        EXPECT_EQ(api->firmName(), QStringLiteral("Acme Traders"));
    }
}

TEST(KovraTransport, ARefusedConnectionIsTheClientsNetworkFailure) {
    // The address must pass the check that login makes first, or an ApiException would come before
    // any attempt to connect.
    auto api = std::make_unique<KovraApi>(testing_support::refusedUrl());
    EXPECT_THROW(runTask(api->login(QStringLiteral("asha"), QStringLiteral("secret"))), NetworkFailure);
    EXPECT_FALSE(api->signedIn());
}

TEST(KovraTransport, ALargeReplyIsReadWhole) {
    ScriptedService service;
    auto api = service.signedInClient();
    std::string body = R"({"status":1,"data":{"rs0":[)";
    // A row with a five-digit index takes about 69 bytes, so 40000 rows come to roughly 2.7
    // million bytes, above the 2097152 demanded below.
    constexpr int rowCount = 40000;
    for (int index = 0; index < rowCount; ++index) {
        // Puts a comma before each row but the first, as JSON allows none after the last.
        body.append(index ? "," : "")
            .append(R"({"stage_id":)")
            .append(std::to_string(index))
            .append(R"(,"summary":"Sales 1/)")
            .append(std::to_string(index))
            .append(R"( to Mehta Brothers, Pune"})");
    }
    body += "]}}";
    // Guards the purpose of the test: with shorter rows or fewer of them it would still pass, but
    // no longer prove anything about large replies.
    ASSERT_GT(body.size(), 2u * 1024 * 1024);
    service.replyJson(body);
    // No limit is passed, so the one that stagePull uses by itself has to admit a reply of this
    // size.
    const QList<Json> rows = runTask(api->stagePull(3, QStringLiteral("guid")));
    ASSERT_EQ(rows.size(), rowCount);
    // The last row must be number 39999; together with the row count this shows that the end of
    // the body was not cut off.
    EXPECT_EQ(rows.back().at("stage_id"), rowCount - 1);
}

struct UriCase {
    const char* base;
    const char* path;
    const char* expected;
};

TEST(KovraTransport, UriJoinsTheBaseWithoutItsTrailingSlashes) {
    // However many slashes end the base, all of them go. A path in the base is kept, so /v2 stays
    // in front of the call's path; ordinary resolving of a relative address would replace it,
    // because the call's path starts with a slash.
    const UriCase cases[] = {
        {"https://kovra.example", "/ca/login", "https://kovra.example/ca/login"},
        {"https://kovra.example//", "/ca/login", "https://kovra.example/ca/login"},
        {"https://kovra.example/api///", "/account/tally/run/start",
         "https://kovra.example/api/account/tally/run/start"},
        {"http://127.0.0.1:8080/v2", "/commons/branch/list", "http://127.0.0.1:8080/v2/commons/branch/list"},
    };
    for (const UriCase& scenario : cases) {
        KovraApi api(QString::fromUtf8(scenario.base));
        EXPECT_EQ(api.uri(QString::fromUtf8(scenario.path)).toString(), QString::fromUtf8(scenario.expected))
            << scenario.base;
    }
}

} // namespace
