/*
 * Runs calls of KovraApi against a scripted local service and checks what goes over the wire:
 * path, exact body text, headers and the choice of connection. A table of request cases feeds two
 * parameterized tests, which take a signed-in client, script a reply, run the case's call as a
 * task and then inspect the requests the service recorded. The separate tests after the table
 * cover calls whose outcome depends on the replies: a missing billing account, merged catalogs, an
 * ended session and refusals. Replies must be scripted before the call that consumes them.
 */
#include "api/kovra_api.h"
#include "common/failures.h"
#include "run_task.h"
#include "scripted_service.h"

#include <gtest/gtest.h>

#include <functional>

using api_testing::ScriptedService;
using testing_support::runTask;

namespace {

// Awaits a task and drops its result, so that calls with different result types fit the one
// signature Task<>(KovraApi&) that the table stores. The task is taken by value and so lives in
// this coroutine's frame; a reference could dangle once the calling lambda has returned. Failures
// raised by the awaited task still reach the caller.
template <typename T>
Task<> finished(Task<T> task) {
    co_await std::move(task);
}

// A reply that satisfies every endpoint's reader, so that each call completes and only its request counts.
const char* const acceptingReply =
    R"({"status":1,"data":{"rs0":[{"tally_company_id":1,"run_id":2,"action":"set"}],)"
    R"("results":[{"guid":"g","action":"created","localId":5}]}})";

// Builds the JSON arguments of the cases from literal text. Members must keep the order in which
// they are written here, because the expected bodies are compared as text.
Json parsed(const char* text) {
    return Json::parse(text);
}

// Builds a company whose year end is left open, so the request has to derive it: a start of
// 2024-04-01 must give "fyEnd":"2025-03-31", one year later less a day. The booksFrom argument
// covers both forms of that member, a date and the empty text sent when it is absent.
TallyCompany acmeCompany(std::optional<QDate> booksFrom) {
    return TallyCompany{.name = QStringLiteral("Acme Traders"),
                        .guid = QStringLiteral("c0a8-11"),
                        .startingFrom = QDate(2024, 4, 1),
                        .booksFrom = booksFrom,
                        .endingAt = std::nullopt};
}

// One row of the table: a call and the request it must produce. Both parameterized tests run over
// the same rows, so a new row is checked for its text and for its connection at once.
struct RequestCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Takes the client as an argument because each test makes its own; the row itself is built
    // long before a client exists.
    std::function<Task<>(KovraApi&)> call;
    const char* path;
    // Compared character by character, so member order, spacing and the difference between a
    // number and a quoted number all count. It is a std::string because some rows join literals
    // with generated runs of characters.
    std::string body;
    // Whether a second copy of the call would change data on the service.
    Delivery delivery = Delivery::repeatable;
};

// GoogleTest finds this function by argument-dependent lookup. Without it, a failure would show
// the row as a dump of its bytes, since the struct has no stream operator.
void PrintTo(const RequestCase& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Holds no state of its own. Each test body creates its service and client, so rows cannot
// influence one another through recorded requests or open connections.
class KovraEndpointRequests : public testing::TestWithParam<RequestCase> {};

// Checks the text of the request. The session token is compared as well, which shows that the call
// went out as a signed-in one.
TEST_P(KovraEndpointRequests, GoToTheirPathWithTheirMembersInOrder) {
    const RequestCase& scenario = GetParam();
    ScriptedService service;
    auto api = service.signedInClient();
    service.replyJson(acceptingReply);
    runTask(scenario.call(*api));
    // Looks at the latest request, so anything the client sent before the call under test does not
    // matter here.
    const auto request = service.last();
    EXPECT_EQ(request.path, scenario.path);
    EXPECT_EQ(request.body, scenario.body);
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(request.header("X-Session-Token"), ScriptedService::token);
}

// The call goes out over the connection that an earlier call left open, unless a second copy of it would
// change data on the service: then it takes a fresh one, which the transport never sends a request over
// twice.
TEST_P(KovraEndpointRequests, TakeAFreshConnectionExactlyWhenASecondCopyWouldChangeData) {
    const RequestCase& scenario = GetParam();
    ScriptedService service;
    auto api = service.signedInClient();
    service.replyJson(acceptingReply);
    // This earlier call leaves a connection open for the next one to reuse. It suits the purpose
    // because stageCounts is itself a repeatable call in the table.
    static_cast<void>(runTask(api->stageCounts(5)));
    runTask(scenario.call(*api));
    const auto requests = service.requests();
    // Guards the index below: size() is unsigned, so subtracting 2 from a smaller count would wrap
    // around to a huge position.
    ASSERT_GE(requests.size(), 2U);
    // REMOTE_PORT is the client's end of the connection as the service saw it. Two requests with
    // the same port shared a connection.
    const std::string earlierPort = requests[requests.size() - 2].header("REMOTE_PORT");
    const std::string callPort = requests.back().header("REMOTE_PORT");
    // Two missing headers would both read as empty and compare equal, so a repeatable call would
    // pass without having shown anything.
    ASSERT_FALSE(callPort.empty());
    // Compares two truth values, so the row fails in both directions: when an at-most-once call
    // reuses the connection, and when a repeatable one opens a new connection needlessly.
    EXPECT_EQ(callPort != earlierPort, scenario.delivery == Delivery::atMostOnce)
        << "ports " << earlierPort << " then " << callPort;
}

// Longer than the 1000 characters that addError lets through, so its row expects exactly 1000 of
// them.
const std::string longMessage(1500, 'm');
// Places a surrogate pair across the cut at 255 UTF-16 units: the 254 letters are followed by an
// emoji that fills units 255 and 256. Cutting at 255 would leave half a character, so stageReport
// has to stop at 254 and drop the emoji whole.
const QString longRefusal =
    QString(254, QLatin1Char('r')) + QStringLiteral("\U0001F600") + QStringLiteral("tail");

// Rows that don't name a delivery are repeatable and are thus expected to reuse the open
// connection; a call that would change data if sent twice has to say Delivery::atMostOnce. The
// function at the end turns the row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, KovraEndpointRequests,
    testing::Values(
        RequestCase{
            "registerCompany",
            [](KovraApi& api) { return finished(api.registerCompany(acmeCompany(QDate(2019, 4, 1)))); },
            "/account/tally/company/register",
            R"({"guid":"c0a8-11","name":"Acme Traders","fyStart":"2024-04-01","fyEnd":"2025-03-31",)"
            R"("booksFrom":"2019-04-01"})"},
        RequestCase{"registerCompanyWithoutBooksFrom",
                    [](KovraApi& api) { return finished(api.registerCompany(acmeCompany(std::nullopt))); },
                    "/account/tally/company/register",
                    R"({"guid":"c0a8-11","name":"Acme Traders","fyStart":"2024-04-01","fyEnd":"2025-03-31",)"
                    R"("booksFrom":""})"},
        RequestCase{"runStart", [](KovraApi& api) { return finished(api.runStart(5)); },
                    "/account/tally/run/start", R"({"companyId":5,"agentVersion":"0.2.5"})",
                    Delivery::atMostOnce},
        RequestCase{
            "upsertGroups",
            [](KovraApi& api) {
                // The kind decides two things together: the path segment "group" and the name of
                // the array, "groups".
                return finished(api.upsert(UpsertKind::group, 5, 9, {parsed(R"({"guid":"g","name":"A"})")}));
            },
            "/account/tally/group/upsert", R"({"companyId":5,"runId":9,"groups":[{"guid":"g","name":"A"}]})"},
        RequestCase{"upsertLedgers",
                    [](KovraApi& api) {
                        // Several records travel in one array, in the order given. The row below
                        // shows that an empty list is still sent, as [] and not as a missing
                        // member.
                        return finished(api.upsert(UpsertKind::ledger, 5, 9,
                                                   {parsed(R"({"guid":"l1"})"), parsed(R"({"guid":"l2"})")}));
                    },
                    "/account/tally/ledger/upsert",
                    R"({"companyId":5,"runId":9,"ledgers":[{"guid":"l1"},{"guid":"l2"}]})"},
        RequestCase{"upsertVouchersEmpty",
                    [](KovraApi& api) { return finished(api.upsert(UpsertKind::voucher, 5, 9, {})); },
                    "/account/tally/voucher/upsert", R"({"companyId":5,"runId":9,"vouchers":[]})"},
        RequestCase{"itemUpsert",
                    [](KovraApi& api) {
                        // The call takes a single item, yet the body carries it inside an "items"
                        // array of one element.
                        return finished(
                            api.itemUpsert(5, parsed(R"({"guid":"i","name":"Bolt","group":"Stock",)"
                                                     R"("alterId":3})")));
                    },
                    "/account/tally/item/upsert",
                    R"({"companyId":5,"items":[{"guid":"i","name":"Bolt","group":"Stock","alterId":3}]})"},
        RequestCase{"addErrorForTheRun",
                    [](KovraApi& api) {
                        // An error about the run as a whole has no record to point to. Its absent
                        // guid is written as null, unlike the optional members of partyContact,
                        // which are left out.
                        return api.addError(9, QStringLiteral("run"), std::nullopt,
                                            QStringLiteral("Stopped while reading the groups: timeout"));
                    },
                    "/account/tally/error/add",
                    R"({"runId":9,"errors":[{"entityType":"run","guid":null,)"
                    R"("message":"Stopped while reading the groups: timeout"}]})",
                    Delivery::atMostOnce},
        RequestCase{"addErrorCutTo1000",
                    [](KovraApi& api) {
                        // The 1500 letters must arrive as 1000, with no ellipsis or other mark of
                        // the cut.
                        return api.addError(9, QStringLiteral("voucher"), QStringLiteral("v-1"),
                                            QString::fromStdString(longMessage));
                    },
                    "/account/tally/error/add",
                    (R"({"runId":9,"errors":[{"entityType":"voucher","guid":"v-1","message":")" +
                     std::string(1000, 'm') + R"("}]})"),
                    Delivery::atMostOnce},
        RequestCase{"runFinish",
                    [](KovraApi& api) {
                        // The status is sent as the lower-case word, the counts as plain numbers.
                        // The row keeps the default delivery, so finishing a run is expected to go
                        // over the open connection, whereas starting one is not.
                        return api.runFinish(RunFinish{.runId = 9,
                                                       .status = RunStatus::partial,
                                                       .groups = 30,
                                                       .ledgers = 120,
                                                       .vouchers = 4500,
                                                       .errors = 2,
                                                       .masterAlterId = 811,
                                                       .voucherAlterId = 9034});
                    },
                    "/account/tally/run/finish",
                    R"({"runId":9,"status":"partial","groups":30,"ledgers":120,"vouchers":4500,"errors":2,)"
                    R"("masterAlterId":811,"voucherAlterId":9034})"},
        RequestCase{"partyContactWithEmailOnly",
                    [](KovraApi& api) {
                        // An absent phone is left out of the body altogether; neither null nor an
                        // empty text is sent in its place.
                        return api.partyContact(PartyContact{.companyId = 5,
                                                             .ledgerGuid = QStringLiteral("l-7"),
                                                             .phone = std::nullopt,
                                                             .email = QStringLiteral("a@b.in")});
                    },
                    "/account/tally/party/contact", R"({"companyId":5,"ledgerGuid":"l-7","email":"a@b.in"})"},
        RequestCase{"partyContactWithBoth",
                    [](KovraApi& api) {
                        // With both present, the phone comes before the email.
                        return api.partyContact(PartyContact{.companyId = 5,
                                                             .ledgerGuid = QStringLiteral("l-7"),
                                                             .phone = QStringLiteral("+91 98"),
                                                             .email = QStringLiteral("a@b.in")});
                    },
                    "/account/tally/party/contact",
                    R"({"companyId":5,"ledgerGuid":"l-7","phone":"+91 98","email":"a@b.in"})"},
        RequestCase{"partyDetails",
                    [](KovraApi& api) {
                        // The absent pincode leaves no gap: "gst" follows directly after
                        // "address". The call is at-most-once, although partyContact, which looks
                        // similar, is repeatable.
                        return finished(
                            api.partyDetails(PartyDetails{.companyId = 5,
                                                          .ledgerGuid = QStringLiteral("l-7"),
                                                          .address = QStringLiteral("12 MG Road"),
                                                          .pincode = std::nullopt,
                                                          .gst = QStringLiteral("27AAPFU0939F1ZV"),
                                                          .pan = QStringLiteral("AAPFU0939F")}));
                    },
                    "/account/tally/party/details",
                    R"({"companyId":5,"ledgerGuid":"l-7","address":"12 MG Road","gst":"27AAPFU0939F1ZV",)"
                    R"("pan":"AAPFU0939F"})",
                    Delivery::atMostOnce},
        RequestCase{"twoWay", [](KovraApi& api) { return finished(api.twoWay()); },
                    "/account/tally/two-way/get", "{}"},
        RequestCase{"setTwoWayOn", [](KovraApi& api) { return api.setTwoWay(true); },
                    "/account/tally/two-way/set", R"({"on":true})"},
        RequestCase{"setTwoWayOff", [](KovraApi& api) { return api.setTwoWay(false); },
                    "/account/tally/two-way/set", R"({"on":false})"},
        RequestCase{"pollSyncRequest", [](KovraApi& api) { return finished(api.pollSyncRequest()); },
                    "/account/tally/sync-request/poll", "{}", Delivery::atMostOnce},
        RequestCase{
            "stageAddKeepsTheProposalsOrder",
            [](KovraApi& api) {
                // The proposal must go out just as it was passed in. Its keys are not in
                // alphabetical order, so a JSON type that sorts its members would fail this row.
                // The empty narration stays in the body, and the amount stays the text "10.00" and
                // does not become a number.
                return api.stageAdd(parsed(R"({"companyId":5,"kind":"Journal","guid":"v","alterId":4,)"
                                           R"("date":"2024-05-01","number":"17","action":"post",)"
                                           R"("narration":"","lines":[{"accountId":3,"debit":"10.00"}]})"));
            },
            "/account/tally/stage/add",
            R"({"companyId":5,"kind":"Journal","guid":"v","alterId":4,"date":"2024-05-01","number":"17",)"
            R"("action":"post","narration":"","lines":[{"accountId":3,"debit":"10.00"}]})",
            Delivery::atMostOnce},
        RequestCase{"stageListFirstPageOfAll",
                    [](KovraApi& api) { return finished(api.stageList(5, std::nullopt, std::nullopt)); },
                    "/account/tally/stage/list", R"({"companyId":5})"},
        RequestCase{"stageListLaterPageOfOneStatus",
                    [](KovraApi& api) { return finished(api.stageList(5, 40, QStringLiteral("Pending"))); },
                    "/account/tally/stage/list", R"({"companyId":5,"status":"Pending","cursor":40})"},
        RequestCase{"stageListCursorOnly",
                    [](KovraApi& api) { return finished(api.stageList(5, 0, std::nullopt)); },
                    "/account/tally/stage/list", R"({"companyId":5,"cursor":0})"},
        RequestCase{"stageCounts", [](KovraApi& api) { return finished(api.stageCounts(5)); },
                    "/account/tally/stage/list", R"({"companyId":5,"limit":1})"},
        RequestCase{
            "stageDecideApproveWithTrimmedNote",
            [](KovraApi& api) {
                // The note is trimmed before it is sent: "  ok  " becomes "ok". The ids keep their
                // order.
                return finished(api.stageDecide(5, {3, 4}, StageDecision::approve, QStringLiteral("  ok  ")));
            },
            "/account/tally/stage/decide", R"({"companyId":5,"ids":[3,4],"decision":"approve","note":"ok"})",
            Delivery::atMostOnce},
        RequestCase{"stageDecideRejectWithBlankNote",
                    [](KovraApi& api) {
                        // Spaces and a tab trim down to nothing, and a note with nothing in it is
                        // left out of the body.
                        return finished(
                            api.stageDecide(5, {3}, StageDecision::reject, QStringLiteral("  \t ")));
                    },
                    "/account/tally/stage/decide", R"({"companyId":5,"ids":[3],"decision":"reject"})",
                    Delivery::atMostOnce},
        RequestCase{"stagePull",
                    [](KovraApi& api) { return finished(api.stagePull(5, QStringLiteral("c0a8-11"))); },
                    "/account/tally/stage/pull", R"({"companyId":5,"companyGuid":"c0a8-11","limit":100})"},
        RequestCase{"stageScan",
                    [](KovraApi& api) { return api.stageScan(5, QDate(2024, 4, 1), QDate(2025, 3, 31)); },
                    "/account/tally/stage/scan", R"({"companyId":5,"from":"2024-04-01","to":"2025-03-31"})"},
        RequestCase{"stageReportWritten",
                    [](KovraApi& api) {
                        // A stage id given as text is sent back as text, here "17" in quotes. The
                        // absent message is left out.
                        return api.stageReport(StageReport{.companyId = 5,
                                                           .companyGuid = QStringLiteral("c0a8-11"),
                                                           .stageId = "17",
                                                           .ok = true,
                                                           .tallyGuid = QStringLiteral("t-9"),
                                                           .alterId = 77,
                                                           .message = std::nullopt});
                    },
                    "/account/tally/stage/report",
                    R"({"companyId":5,"companyGuid":"c0a8-11","stageId":"17","ok":true,"tallyGuid":"t-9",)"
                    R"("alterId":77})",
                    Delivery::atMostOnce},
        RequestCase{"stageReportRefusedCutTo255",
                    [](KovraApi& api) {
                        // A stage id given as a number stays a number, here 18 without quotes. The
                        // members that belong to a written entry, tallyGuid and alterId, are
                        // absent and so left out, and the message ends before the emoji.
                        return api.stageReport(StageReport{.companyId = 5,
                                                           .companyGuid = QStringLiteral("c0a8-11"),
                                                           .stageId = 18,
                                                           .ok = false,
                                                           .tallyGuid = std::nullopt,
                                                           .alterId = std::nullopt,
                                                           .message = longRefusal});
                    },
                    "/account/tally/stage/report",
                    (R"({"companyId":5,"companyGuid":"c0a8-11","stageId":18,"ok":false,"message":")" +
                     std::string(254, 'r') + R"("})"),
                    Delivery::atMostOnce},
        RequestCase{"backfillCount",
                    [](KovraApi& api) { return finished(api.backfill(5, BackfillMode::count)); },
                    "/account/tally/link/backfill", R"({"companyId":5,"apply":false})"},
        RequestCase{"backfillApply",
                    [](KovraApi& api) { return finished(api.backfill(5, BackfillMode::apply)); },
                    "/account/tally/link/backfill", R"({"companyId":5,"apply":true})", Delivery::atMostOnce},
        RequestCase{"groupId",
                    [](KovraApi& api) { return finished(api.groupId(QStringLiteral("Sundry Debtors"))); },
                    "/account/master/group/list", R"({"accountId":41})"},
        RequestCase{"accounts", [](KovraApi& api) { return finished(api.accounts(12)); },
                    "/account/master/list", R"({"accountGroupId":[12]})"},
        RequestCase{"salesCatalog", [](KovraApi& api) { return finished(api.catalog(Bill::sales)); },
                    "/account/sales/transaction/catalog", "{}"},
        RequestCase{"purchaseCatalog", [](KovraApi& api) { return finished(api.catalog(Bill::purchase)); },
                    "/account/purchase/transaction/catalog", "{}"},
        RequestCase{"receiptEntries", [](KovraApi& api) { return finished(api.entries(Screen::receipt, 8)); },
                    "/account/receipt/list", R"({"idClient":8,"date":null})"},
        RequestCase{"paymentEntries", [](KovraApi& api) { return finished(api.entries(Screen::payment, 8)); },
                    "/account/payment/list", R"({"idVendor":8,"date":null})"},
        RequestCase{"salesInvoices", [](KovraApi& api) { return finished(api.invoices(Screen::receipt)); },
                    "/account/sales/transaction/list",
                    R"({"fromDate":"2000-01-01","toDate":"2100-12-31","searchStr":null})"},
        RequestCase{"purchaseInvoices", [](KovraApi& api) { return finished(api.invoices(Screen::payment)); },
                    "/account/purchase/transaction/list",
                    R"({"fromDate":"2000-01-01","toDate":"2100-12-31","searchStr":null})"},
        RequestCase{"branches", [](KovraApi& api) { return finished(api.branches()); },
                    "/commons/branch/list", "{}"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// groupId needs the billing account from the sign-in reply. The client is made by hand here, so
// that it can sign in with a reply that lacks billing_account_id, and the call must then fail
// before it sends a request.
TEST(KovraEndpoints, GroupIdWithoutABillingAccountFailsWithoutARequest) {
    ScriptedService service;
    service.signInReply({.body = R"({"status":1,"sessionToken":"t","data":{"firm_name":"A"}})"});
    KovraApi api(service.url());
    runTask(api.login(QStringLiteral("asha"), QStringLiteral("pw")));
    // Counted after the login, so that the requests of the sign-in itself don't disturb the
    // comparison at the end.
    const auto sent = service.requests().size();
    try {
        (void)runTask(api.groupId(QStringLiteral("Sundry Debtors")));
        // Reached only if the call returned normally. The macro ends the test without throwing, so
        // the handler below does not see it.
        FAIL() << "groupId answered without a billing account";
    } catch (const ApiException& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("The sign-in reply has no billing_account_id"));
        // The session itself is still good; the failure must not be mistaken for one that calls
        // for a new sign-in.
        EXPECT_FALSE(failure.sessionEnded());
    }
    EXPECT_EQ(service.requests().size(), sent);
}

// accountNames merges two catalogs into one map. It asks for sales first and purchase second, and
// a catalog that is refused contributes nothing instead of failing the whole call.
TEST(KovraEndpoints, AccountNamesReadsSalesThenPurchaseAndSkipsARefusedCatalog) {
    ScriptedService service;
    auto api = service.signedInClient();
    service.replyFor(
        "/account/sales/transaction/catalog",
        {.body = R"({"status":1,"data":{"rs0":[{"account_id":"3","account_name":"Sales A"},)"
                 R"({"account_id":4,"account_name":"Sales B"},{"account_id":"x","account_name":"Bad"}]}})"});
    service.replyFor(
        "/account/purchase/transaction/catalog",
        {.body = R"({"status":1,"data":{"rs0":[{"account_id":4,"account_name":"Purchase B"}]}})"});
    // Number 3 was sent as text and is still read. Number 4 appears in both catalogs, and the
    // later purchase name replaces "Sales B". The row numbered "x" is dropped.
    const QMap<qint64, QString> both = runTask(api->accountNames());
    EXPECT_EQ(both,
              (QMap<qint64, QString>{{3, QStringLiteral("Sales A")}, {4, QStringLiteral("Purchase B")}}));
    const auto requests = service.requests();
    // Keeps the index two from the end within the list before the order of the two requests is
    // checked.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].path, "/account/sales/transaction/catalog");
    EXPECT_EQ(requests.back().path, "/account/purchase/transaction/catalog");

    // Replaces the sales reply while the purchase reply scripted above stays in force, so the
    // second result has to consist of number 4 alone.
    service.replyFor("/account/sales/transaction/catalog", {.body = R"({"status":0,"message":"No access"})"});
    const QMap<qint64, QString> purchaseOnly = runTask(api->accountNames());
    EXPECT_EQ(purchaseOnly, (QMap<qint64, QString>{{4, QStringLiteral("Purchase B")}}));
}

// An HTTP 401 ends the session, but accountNames does not raise it: the caller gets an empty map.
// The loss shows in signedIn(), which a caller has to ask if it must tell an ended session from a
// firm without accounts.
TEST(KovraEndpoints, AccountNamesSwallowsAnEndedSession) {
    ScriptedService service;
    auto api = service.signedInClient();
    service.replyFor("/account/sales/transaction/catalog", {.status = 401, .body = "{}"});
    EXPECT_TRUE(runTask(api->accountNames()).isEmpty());
    EXPECT_FALSE(api->signedIn());
}

// The refusal is scripted without a path, so it answers whichever endpoint is called. One client
// serves the whole loop, so a refusal must not make the next call fail in a different way.
TEST(KovraEndpoints, FailuresOfTheServicePassThroughEveryEndpointUnchanged) {
    ScriptedService service;
    auto api = service.signedInClient();
    service.replyJson(R"({"status":0,"message":"Run closed"})");
    // A sample of calls with differing arguments and results. Those that give a value go through
    // finished() to share one type; stageAdd already fits.
    const std::function<Task<>(KovraApi&)> calls[] = {
        [](KovraApi& a) { return finished(a.runStart(1)); },
        [](KovraApi& a) { return finished(a.upsert(UpsertKind::group, 1, 2, {})); },
        [](KovraApi& a) { return finished(a.stageList(1, std::nullopt, std::nullopt)); },
        [](KovraApi& a) { return finished(a.stagePull(1, QStringLiteral("g"))); },
        [](KovraApi& a) { return finished(a.branches()); },
        [](KovraApi& a) { return a.stageAdd(Json::object()); },
    };
    for (const auto& call : calls) {
        try {
            runTask(call(*api));
            // A non-fatal failure, so the remaining calls are still tried after one wrongly
            // succeeds.
            ADD_FAILURE() << "a refused call succeeded";
        } catch (const ApiException& failure) {
            // The service's text must arrive bare, with no prefix naming the endpoint or the
            // status.
            EXPECT_EQ(failure.message(), QStringLiteral("Run closed"));
            EXPECT_FALSE(failure.sessionEnded());
        }
    }
}

} // namespace
