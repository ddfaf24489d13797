/*
 * Runs a KovraApi client against a scripted HTTP service and checks what sign-in sends, which
 * replies it accepts and what state it leaves in the client. The rules for reading a reply are
 * tested without a network, by passing a status and body through decode and then readSignIn. The
 * other network tests run login or post to completion with runTask, then look at the requests the
 * service recorded and at the client's getters. A client from signedInClient already holds a
 * session opened with the service's default reply, so a different sign-in reply must be scripted
 * after that call. Services and clients are local to a test, while CapturedLog takes over Qt's
 * process-wide logging for as long as it lives.
 */
#include "api/kovra_api.h"
#include "common/failures.h"
#include "run_task.h"
#include "scripted_service.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using api_testing::ScriptedReply;
using api_testing::ScriptedService;
using testing_support::runTask;

namespace {

TEST(KovraSignIn, SendsTheThreeKeysWithOnlyTheContentType) {
    ScriptedService service;
    // The base address ends in a slash on purpose: the recorded path must still be /ca/login with
    // a single slash, so the client has to drop it before joining.
    KovraApi api(service.url() + QStringLiteral("/"));
    // The password has a space at each end and a quote inside. Comparing the raw body shows that
    // it is not trimmed, that the quote is escaped, and that the keys keep this order.
    runTask(api.login(QStringLiteral("asha@firm"), QStringLiteral(" p\"w ")));
    const auto request = service.last();
    EXPECT_EQ(request.path, "/ca/login");
    EXPECT_EQ(request.body, R"({"username":"asha@firm","password":" p\"w ","mode":"app"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_FALSE(request.hasHeader("X-Session-Token"));
    EXPECT_TRUE(api.signedIn());
    // No reply was scripted here, so the firm, role and account come from the service's default
    // sign-in reply. Tests that start from signedInClient expect the same values.
    EXPECT_EQ(api.firmName(), QStringLiteral("Acme Traders"));
    EXPECT_EQ(api.role(), QStringLiteral("Owner"));
    EXPECT_EQ(api.accountId(), 41);
}

TEST(KovraSignIn, LaterCallsCarryTheNewToken) {
    ScriptedService service;
    auto api = service.signedInClient();
    runTask(api->post(QStringLiteral("/x"), Json::object()));
    EXPECT_EQ(service.last().header("X-Session-Token"), ScriptedService::token);
}

TEST(KovraSignIn, OpensItsSessionOverAConnectionOfItsOwn) {
    // Every sign-in opens a session: the transport must never send one twice, which it only does over a
    // connection kept open from an earlier call.
    ScriptedService service;
    auto api = service.signedInClient();
    runTask(api->post(QStringLiteral("/x"), Json::object()));
    runTask(api->login(QStringLiteral("asha"), QStringLiteral("pass word")));
    const auto requests = service.requests();
    // An assertion that stops the test, because the indexes below would run past the end of a
    // shorter list. The three requests are the sign-in made by signedInClient, the post to /x and
    // the second sign-in.
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].path, "/ca/login");
    // REMOTE_PORT is the client's port as the server saw it. A different port means that the
    // second sign-in used a new socket and not the one that carried /x.
    EXPECT_NE(requests[2].header("REMOTE_PORT"), requests[1].header("REMOTE_PORT"));
}

// One reply and what must come of it. With a failure set, the three fields after it are not
// compared. Without one, an absent firmName, role or accountId is itself an expectation: the
// client must report no value there.
struct SignInCase {
    const char* name;
    int status;
    const char* body;
    std::optional<QString> failure; // absent: signed in
    std::optional<QString> firmName;
    std::optional<QString> role;
    std::optional<qint64> accountId;
};

// GoogleTest finds this function through argument-dependent lookup, so it must stay in the same
// namespace as SignInCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SignInCase& scenario, std::ostream* out) {
    *out << scenario.name;
}

class KovraSignInReplies : public testing::TestWithParam<SignInCase> {};

TEST_P(KovraSignInReplies, AreReadOrRefused) {
    const SignInCase& scenario = GetParam();
    // Runs outside the try block, so decode must not throw even for the HTML page. The complaint
    // about an unreadable body has to come from readSignIn.
    const Json envelope = KovraApi::decode(scenario.status, scenario.body);
    if (scenario.failure) {
        try {
            (void)KovraApi::readSignIn(scenario.status, envelope);
            FAIL() << "the sign-in reply was taken";
        } catch (const ApiException& failure) {
            EXPECT_EQ(failure.message(), *scenario.failure);
            // Holds for the 401 cases and for the words "Invalid Session" too. In a reply to post
            // those end the session, but in a reply to sign-in they are an ordinary failure.
            EXPECT_FALSE(failure.sessionEnded());
        }
        return;
    }
    const SignIn signIn = KovraApi::readSignIn(scenario.status, envelope);
    EXPECT_FALSE(signIn.sessionToken.isEmpty());
    EXPECT_EQ(signIn.firmName, scenario.firmName);
    EXPECT_EQ(signIn.role, scenario.role);
    EXPECT_EQ(signIn.accountId, scenario.accountId);
}

// Expected when the refused reply is a JSON object without a message. A message in the reply takes
// its place, and a body that is not JSON gets a text with the HTTP status instead.
const QString signInFailed = QStringLiteral("Sign-in failed");

// Builds a case that must fail; the values left absent are never compared. A reply is refused
// unless its status is the number 1, so the text "1" fails, and unless its token is non-empty
// text. A token with a line break is refused as well, because it is later sent as a header value,
// where a line break would begin another header.
SignInCase refused(const char* name, int status, const char* body, const QString& message) {
    return SignInCase{name, status, body, message, std::nullopt, std::nullopt, std::nullopt};
}

// The firm name is searched one key at a time through the whole data tree: in
// keyOrderWinsOverDepth, firm_name two objects down gives "Deep" although firmName stands at the
// top. A number or a blank under a key does not stop the search, so 5 is skipped for "Text" and "
// " for "Entity". Text found is trimmed. Of an array only the first element counts, and the
// authorize branch is left out. An account of "12" as text is read as 12, while 12.5 gives none.
INSTANTIATE_TEST_SUITE_P(
    Shapes, KovraSignInReplies,
    testing::Values(
        SignInCase{"plain", 200,
                   R"({"status":1,"sessionToken":"t","data":{"firm_name":"Acme","user_role":"Partner",
                       "billing_account_id":"12"}})",
                   std::nullopt, QStringLiteral("Acme"), QStringLiteral("Partner"), 12},
        SignInCase{"nestedPaddedFirmName", 200,
                   R"({"status":1,"sessionToken":"t","data":{"user":{"firm_name":"  Acme Traders  "}}})",
                   std::nullopt, QStringLiteral("Acme Traders"), std::nullopt, std::nullopt},
        SignInCase{"firmNameOnlyUnderAuthorize", 200,
                   R"({"status":1,"sessionToken":"t","data":{"authorize":{"firm_name":"Hidden"},
                       "company_name":"Shown"}})",
                   std::nullopt, QStringLiteral("Shown"), std::nullopt, std::nullopt},
        SignInCase{
            "firstOfAnArrayOnly", 200,
            R"({"status":1,"sessionToken":"t","data":{"rs0":[{"firm_name":"First"},{"firm_name":"Second"}]}})",
            std::nullopt, QStringLiteral("First"), std::nullopt, std::nullopt},
        SignInCase{
            "keyOrderWinsOverDepth", 200,
            R"({"status":1,"sessionToken":"t","data":{"firmName":"Top","a":{"b":{"firm_name":"Deep"}}}})",
            std::nullopt, QStringLiteral("Deep"), std::nullopt, std::nullopt},
        SignInCase{"numberUnderTheKeyIsPassedOver", 200,
                   R"({"status":1,"sessionToken":"t","data":{"firm_name":5,"x":{"firm_name":"Text"}}})",
                   std::nullopt, QStringLiteral("Text"), std::nullopt, std::nullopt},
        SignInCase{"blankFirmNameIsPassedOver", 200,
                   R"({"status":1,"sessionToken":"t","data":{"firm_name":"   ","entity_name":"Entity"}})",
                   std::nullopt, QStringLiteral("Entity"), std::nullopt, std::nullopt},
        SignInCase{"roleUnderRs2IsNotSeen", 200,
                   R"({"status":1,"sessionToken":"t","data":{"rs2":[{"user_role":"Owner"}]}})", std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt},
        SignInCase{"billingAccountWithFraction", 200,
                   R"({"status":1,"sessionToken":"t","data":{"billing_account_id":12.5}})", std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt},
        SignInCase{"dataNotAnObject", 200, R"({"status":1,"sessionToken":"t","data":[{"firm_name":"A"}]})",
                   std::nullopt, QStringLiteral("A"), std::nullopt, std::nullopt},
        refused("emptyToken", 200, R"({"status":1,"sessionToken":""})", signInFailed),
        refused("emptyTokenWithMessage", 200, R"({"status":1,"sessionToken":"","message":"Locked out"})",
                QStringLiteral("Locked out")),
        refused("tokenNotText", 200, R"({"status":1,"sessionToken":12345})", signInFailed),
        refused("tokenWithLineBreak", 200, R"({"status":1,"sessionToken":"abc\r\nX-Evil: 1"})", signInFailed),
        refused("statusTextOne", 200, R"({"status":"1","sessionToken":"t"})", signInFailed),
        refused("wrongPassword", 200, R"({"status":0,"message":"Invalid username or password"})",
                QStringLiteral("Invalid username or password")),
        refused("unauthorisedIsAnOrdinaryFailure", 401, R"({"status":1,"sessionToken":"t"})", signInFailed),
        refused("unauthorisedWithMessage", 401, R"({"status":0,"message":"Invalid Session"})",
                QStringLiteral("Invalid Session")),
        refused("html", 502, "<html>Bad gateway</html>",
                QStringLiteral("Unexpected reply from the server (HTTP 502)"))),
    [](const testing::TestParamInfo<SignInCase>& info) { return std::string(info.param.name); });

TEST(KovraSignIn, OnlyHttpsOrThisMachinesOwnLoopbackCarriesThePassword) {
    // Plain http passes for the 127 block, the IPv6 loopback and the name localhost in any letter
    // case, whatever the port. The name must match as a whole: a trailing dot or further labels
    // after it lead to a refusal. Private network addresses are not loopback and are refused too.
    const std::pair<const char*, bool> cases[] = {
        {"https://kovra.example", true},
        {"HTTPS://kovra.example:8443/api", true},
        {"http://localhost:8080", true},
        {"http://LOCALHOST", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.45.6.7", true},
        {"http://[::1]:8080", true},
        {"http://kovra.example", false},
        {"http://localhost.kovra.example", false},
        {"http://localhost.", false},
        {"http://0.0.0.0:8080", false},
        {"http://192.168.1.10", false},
        {"http://10.0.0.1", false},
        {"ftp://kovra.example", false},
        {"kovra.example", false},
    };
    for (const auto& [address, allowed] : cases) {
        // Without a scheme, QUrl reads "kovra.example" as a path with no host, so that entry is
        // refused just like the ftp one. An absent result means that the address is allowed.
        const std::optional<QString> refusal = KovraApi::addressRefusal(QUrl(QString::fromUtf8(address)));
        EXPECT_EQ(!refusal.has_value(), allowed) << address;
        if (refusal) {
            EXPECT_EQ(*refusal, QStringLiteral("The service address must start with https://")) << address;
        }
    }
}

// Refused before the name is even looked up: a request would have failed to find the host instead.
TEST(KovraSignIn, APlainHttpAddressElsewhereIsRefusedBeforeAnythingIsSent) {
    // The constructor is outside the try block, so it must accept the address; the refusal belongs
    // to login. Names under .invalid are reserved and do not resolve, so the password could reach
    // no host even if the check failed.
    KovraApi api(QStringLiteral("http://kovra.invalid"));
    try {
        runTask(api.login(QStringLiteral("asha@firm"), QStringLiteral("secret")));
        FAIL() << "signed in over plain http";
    } catch (const ApiException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("The service address must start with https://"));
        EXPECT_FALSE(refusal.sessionEnded());
    }
    EXPECT_FALSE(api.signedIn());
}

TEST(KovraSignIn, AFailedSignInLeavesTheObjectAsItWas) {
    ScriptedService service;
    auto api = service.signedInClient();
    // Scripted only now, because signedInClient has already used up its own sign-in. Set any
    // earlier, this refusal would have met that first call.
    service.signInReply({.body = R"({"status":0,"message":"Account suspended"})"});
    try {
        runTask(api->login(QStringLiteral("other"), QStringLiteral("pw")));
        FAIL() << "the refused sign-in succeeded";
    } catch (const ApiException& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Account suspended"));
        EXPECT_FALSE(failure.sessionEnded());
    }
    EXPECT_TRUE(api->signedIn());
    EXPECT_EQ(api->firmName(), QStringLiteral("Acme Traders"));
    EXPECT_EQ(api->accountId(), 41);
    // One more call shows that the old token is still the one sent, which signedIn alone would not
    // prove.
    runTask(api->post(QStringLiteral("/x"), Json::object()));
    EXPECT_EQ(service.last().header("X-Session-Token"), ScriptedService::token);
}

TEST(KovraSignIn, AnEndedSessionKeepsTheFirmRoleAndAccount) {
    ScriptedService service;
    auto api = service.signedInClient();
    // A 401 to an ordinary call drops the session only. The firm, role and account stay readable
    // for a caller that still shows them.
    service.reply({.status = 401, .body = "{}"});
    EXPECT_THROW(runTask(api->post(QStringLiteral("/x"), Json::object())), ApiException);
    EXPECT_FALSE(api->signedIn());
    EXPECT_EQ(api->firmName(), QStringLiteral("Acme Traders"));
    EXPECT_EQ(api->role(), QStringLiteral("Owner"));
    EXPECT_EQ(api->accountId(), 41);
}

TEST(KovraSignIn, SignOutForgetsTheSessionLocally) {
    ScriptedService service;
    auto api = service.signedInClient();
    // Counted after the sign-in, so an equal count afterwards proves that signOut sends nothing.
    const auto sent = service.requests().size();
    api->signOut();
    EXPECT_FALSE(api->signedIn());
    EXPECT_EQ(service.requests().size(), sent);
}

TEST(KovraSignIn, ASlowSignInTimesOutAtItsLimit) {
    ScriptedService service;
    // The reply would be a valid sign-in if it were awaited. It comes after 400 ms against a limit
    // of 50 ms, so the limit is what makes the call fail.
    service.signInReply({.body = R"({"status":1,"sessionToken":"t"})", .delay = 400ms});
    KovraApi api(service.url());
    EXPECT_THROW(runTask(api.login(QStringLiteral("asha"), QStringLiteral("pw"), 50ms)), TimeoutFailure);
    EXPECT_FALSE(api.signedIn());
}

struct RoleCase {
    const char* data;
    bool mayApprove;
};

TEST(KovraSignIn, OwnersPartnersAndUsersWithoutRoleMayApprove) {
    // Role names are compared without regard to letter case. A missing role allows approval, and
    // the number 7 is treated like a missing role because it is not text.
    const RoleCase cases[] = {
        {R"({"user_role":"Owner"})", true},
        {R"({"user_role":"PARTNER"})", true},
        {R"({"user_role":"partner"})", true},
        {R"({"user_role":"staff"})", false},
        {R"({"user_role":"Accountant"})", false},
        {R"({})", true},
        {R"({"user_role":7})", true},
    };
    for (const RoleCase& scenario : cases) {
        ScriptedService service;
        // The brace added at the end closes the outer object: with {} as data, the body ends in
        // "data":{}}.
        service.signInReply(
            {.body = std::string(R"({"status":1,"sessionToken":"t","data":)") + scenario.data + "}"});
        KovraApi api(service.url());
        runTask(api.login(QStringLiteral("asha"), QStringLiteral("pw")));
        EXPECT_EQ(api.mayApprove(), scenario.mayApprove) << scenario.data;
    }
}

// Collects every diagnostic message while it lives, with every category of the product switched on.
class CapturedLog {
public:
    CapturedLog() {
        // The rule names no message type, so it switches on debug and info messages as well as
        // warnings in the matching categories.
        QLoggingCategory::setFilterRules(QStringLiteral("quillset.*=true"));
        // The list is static and outlives each object, so lines from an earlier capture must go
        // before the handler starts to add new ones.
        captured().clear();
        previous = qInstallMessageHandler(&CapturedLog::record);
    }
    ~CapturedLog() {
        // If captures were ever nested, they would have to end in reverse order, or a handler
        // already replaced would be installed again.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Qt takes a plain function pointer as its handler, so record has no object to write to and
    // needs this static list.
    [[nodiscard]] static QStringList& captured() {
        static QStringList lines;
        return lines;
    }

private:
    // Messages are kept and not passed on to the previous handler, so they do not show in the test
    // output meanwhile. The category may be null, and is put in front so that it is searched as
    // well.
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message) {
        captured().append(QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') +
                          message);
    }
    QtMessageHandler previous = nullptr;
};

TEST(KovraSignIn, NeitherPasswordNorTokenReachesTheDiagnosticLogOrAFailure) {
    const QString password = QStringLiteral("pw-8c1d-secret");
    // Must equal the token written out in the sign-in reply below, or the search for it would pass
    // without proving anything.
    const QString token = QStringLiteral("tok-5e2b-secret");
    // Installed before the service and the client exist, so that messages from their construction
    // and from the first sign-in are captured too.
    CapturedLog log;
    ScriptedService service;
    service.signInReply(
        {.body = R"({"status":1,"sessionToken":"tok-5e2b-secret","data":{"firm_name":"A"}})"});
    KovraApi api(service.url());
    runTask(api.login(QStringLiteral("asha"), password));
    QStringList failures;
    // The first reply succeeds and adds no failure. The next ones give a refusal, an unreadable
    // page, a time-out (300 ms against 100 ms) and an ended session. The 401 must stay last, since
    // any post after it would fail without being sent.
    for (const ScriptedReply& reply :
         {ScriptedReply{.body = R"({"status":1,"data":{}})"},
          ScriptedReply{.body = R"({"status":0,"message":"No"})"},
          ScriptedReply{.status = 502, .body = "<html/>"}, ScriptedReply{.body = "{}", .delay = 300ms},
          ScriptedReply{.status = 401, .body = "{}"}}) {
        service.reply(reply);
        try {
            runTask(api.post(QStringLiteral("/account/tally/run/start"), Json::object(), 100ms));
        } catch (const Failure& failure) {
            failures.append(failure.message());
        }
    }
    service.signInReply({.body = R"({"status":0,"message":"Wrong password"})"});
    try {
        runTask(api.login(QStringLiteral("asha"), password));
    } catch (const Failure& failure) {
        failures.append(failure.message());
    }
    // Four failures from the loop and one from the refused sign-in. A smaller number would mean
    // that a kind of failure was never searched.
    ASSERT_EQ(failures.size(), 5);
    // With an empty log the loop below would look at the failure texts alone.
    EXPECT_FALSE(CapturedLog::captured().isEmpty());
    for (const QString& text : CapturedLog::captured() + failures) {
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
        EXPECT_FALSE(text.contains(token)) << text.toStdString();
    }
}

} // namespace
