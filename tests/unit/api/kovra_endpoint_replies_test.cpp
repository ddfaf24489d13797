/*
 * Feeds canned service replies to KovraApi calls and compares what comes back, flattened to one
 * string. A table drives a single parameterized test: the reply is scripted, the case's coroutine
 * runs against a signed-in client, and an ApiException is turned into text too, so results and
 * refusals share one comparison. The two plain tests at the end cover what the table has no place
 * for: a failure checked by its type, and the text of an outgoing request. Each test builds its
 * own service and client, so no reply carries over to another test.
 */
#include "api/kovra_api.h"
#include "common/failures.h"
#include "run_task.h"
#include "scripted_service.h"

#include <gtest/gtest.h>

using api_testing::ScriptedService;
using testing_support::runTask;

namespace {

// Each endpoint read end to end: the scripted reply goes through the transport and the endpoint's reader.
struct ReplyCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* reply;
    // A plain function pointer, so the lambdas below must capture nothing. The client comes in as
    // a pointer, and the test keeps it alive until the task has finished.
    Task<std::string> (*call)(KovraApi* api);
    // Either the flattened result or, after a leading "!", the message of the ApiException the
    // call must raise.
    const char* expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure, where it would
// otherwise dump the struct's bytes.
void PrintTo(const ReplyCase& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Rows are dumped back to back with no separator, so {"a":1} and {"b":2} give {"a":1}{"b":2}, and
// an empty list gives an empty string. A row that the reader drops is simply absent from the text.
std::string joined(const QList<Json>& rows) {
    std::string all;
    for (const Json& row : rows) {
        all += row.dump();
    }
    return all;
}

class KovraEndpointReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(KovraEndpointReplies, AreReadIntoTheirResults) {
    const ReplyCase& scenario = GetParam();
    ScriptedService service;
    auto api = service.signedInClient();
    // The reply has to be in place before the coroutine runs, as the call is answered from it.
    service.replyJson(scenario.reply);
    std::string result;
    // Only ApiException is turned into text. An exception outside that type leaves the test body
    // and is reported by GoogleTest as a failure.
    try {
        result = runTask(scenario.call(api.get()));
    } catch (const ApiException& failure) {
        // The "!" keeps a failure apart from a call that returned the same words as its result.
        result = "!" + failure.message().toStdString();
    }
    EXPECT_EQ(result, scenario.expected);
}

// The lambda at the end supplies the test names. The two branches cases cover replies of differing
// shape: rows are taken from data itself when it is an array, with the stray 2 dropped, and from
// the array inside data when that sits under a name such as list, with total passed over.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, KovraEndpointReplies,
    testing::Values(
        ReplyCase{"registerCompany",
                  R"({"status":1,"data":{"rs0":[{"tally_company_id":"17","last_master_alter_id":5,)"
                  R"("last_voucher_alter_id":null}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      TallyCompany company;
                      company.guid = QStringLiteral("c");
                      const CompanyState state = co_await api->registerCompany(company);
                      // The id arrives as the text "17", the master mark as the number 5 and the
                      // voucher mark as null, which reads as 0. That gives "17/5/0".
                      co_return std::to_string(state.companyId) + "/" +
                          std::to_string(state.lastMasterAlterId) + "/" +
                          std::to_string(state.lastVoucherAlterId);
                  },
                  "17/5/0"},
        ReplyCase{"registerCompanyWithoutRow", R"({"status":1,"data":{"rs0":[]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      const TallyCompany company;
                      // With rs0 empty there is no row to read, so the await throws and
                      // "registered" is never returned.
                      co_await api->registerCompany(company);
                      co_return "registered";
                  },
                  "!The server did not return the company"},
        ReplyCase{
            "runStart", R"({"status":1,"data":{"rs0":[{"run_id":"88"}]}})",
            [](KovraApi* api) -> Task<std::string> { co_return std::to_string(co_await api->runStart(1)); },
            "88"},
        ReplyCase{
            "upsert", R"({"status":1,"data":{"results":[{"guid":"g1","action":"unchanged"},{"guid":"g2"}]}})",
            [](KovraApi* api) -> Task<std::string> {
                // Nothing is sent, yet two verdicts come back: the list is built from the reply's
                // results and not from the rows passed in.
                const QList<Json> none;
                const QList<UpsertResult> verdicts = co_await api->upsert(UpsertKind::ledger, 1, 2, none);
                std::string all;
                for (const UpsertResult& verdict : verdicts) {
                    // A result without an action counts as rejected, so g2 is refused while g1,
                    // being "unchanged", is taken.
                    all += verdict.guid.value_or(QString()).toStdString() + ":" +
                           (verdict.rejected() ? "rejected " : "taken ");
                }
                co_return all;
            },
            "g1:taken g2:rejected "},
        ReplyCase{"upsertWithoutResults", R"({"status":1,"data":{"rs0":[]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      const QList<Json> none;
                      // A reply that has rs0 but no results is a failure and not an empty list of
                      // verdicts.
                      co_await api->upsert(UpsertKind::group, 1, 2, none);
                      co_return "read";
                  },
                  "!Unexpected reply to the upsert"},
        ReplyCase{"itemUpsert", R"({"status":1,"data":{"results":[{"action":"created","localId":"42"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The localId of the single result is the return value, and the text "42" is
                      // read as a number.
                      co_return std::to_string(co_await api->itemUpsert(1, Json::object()));
                  },
                  "42"},
        ReplyCase{"itemUpsertRefused",
                  R"({"status":1,"data":{"results":[{"action":"error","message":"No group"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The reply's own status is 1, but the action "error" on the item still
                      // makes the call throw, with the item's message as the text.
                      co_return std::to_string(co_await api->itemUpsert(1, Json::object()));
                  },
                  "!No group"},
        ReplyCase{"partyDetails", R"({"status":1,"data":{"rs0":[{"action":"staged"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      const PartyDetails details;
                      co_return (co_await api->partyDetails(details)).toStdString();
                  },
                  "staged"},
        ReplyCase{"twoWay", R"({"status":1,"data":{"rs0":[{"two_way_enabled":"1","reason":"Owner"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The flag is the text "1" and must read as true.
                      const TwoWayState state = co_await api->twoWay();
                      co_return std::string(state.enabled ? "on " : "off ") + state.reason.toStdString();
                  },
                  "on Owner"},
        ReplyCase{"pollSyncRequest", R"({"status":1,"data":{"rs0":[{"requested":"1"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      const bool requested = co_await api->pollSyncRequest();
                      co_return std::string(requested ? "yes" : "no");
                  },
                  "yes"},
        ReplyCase{
            "stageList",
            R"({"status":1,"data":{"rs0":[{"stage_id":1}],"rs1":[{"stage_status":"Pending","total":"3"}],)"
            R"("hasMore":1,"nextCursor":"50"}})",
            [](KovraApi* api) -> Task<std::string> {
                const StageList page = co_await api->stageList(1, std::nullopt, std::nullopt);
                // Rows come from rs0 and the counts per status from rs1, where the text "3"
                // becomes 3. The cursor "50" becomes 50, and a missing one would show as -1.
                co_return joined(page.rows) + " " +
                    std::to_string(page.counts.value(QStringLiteral("Pending"))) + " " +
                    std::to_string(page.nextCursor.value_or(-1));
            },
            R"({"stage_id":1} 3 50)"},
        ReplyCase{"stageCounts",
                  R"({"status":1,"data":{"rs1":[{"stage_status":"Approved","total":2},)"
                  R"({"stage_status":"Pending","total":"5"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The counts are found by status name in rs1, whether the total is a number
                      // (2) or text ("5"), and no rs0 is needed.
                      const StageCounts counts = co_await api->stageCounts(1);
                      co_return std::to_string(counts.approved) + "/" + std::to_string(counts.pending);
                  },
                  "2/5"},
        ReplyCase{
            "stageDecide",
            R"({"status":1,"data":{"rs0":[{"stage_id":3,"stage_status":"Approved","message":"Posted"}]}})",
            [](KovraApi* api) -> Task<std::string> {
                const QList<qint64> ids{3};
                co_return joined(co_await api->stageDecide(1, ids, StageDecision::approve, QString()));
            },
            R"({"stage_id":3,"stage_status":"Approved","message":"Posted"})"},
        ReplyCase{"stagePull", R"({"status":1,"data":{"rs0":[{"stage_id":"9"},"x"]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The entry "x" is not an object and is dropped. In the row that stays,
                      // stage_id keeps its text form "9".
                      co_return joined(co_await api->stagePull(1, QStringLiteral("g")));
                  },
                  R"({"stage_id":"9"})"},
        ReplyCase{"backfill",
                  R"({"status":1,"data":{"rs0":[{"candidates":"4","duplicate":1}],"rs1":[{"line":"a"}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The count is looked up by name in the rs0 row, with "4" read as 4, while
                      // the listed rows come from rs1.
                      const BackfillResult result = co_await api->backfill(1, BackfillMode::count);
                      co_return std::to_string(result.count("candidates")) + " " + joined(result.rows);
                  },
                  R"(4 {"line":"a"})"},
        ReplyCase{"groupId",
                  R"({"status":1,"data":{"rs0":[{"group_name":"Sundry Debtors","account_group_id":"9"},)"
                  R"({"group_name":"Sundry Debtors","account_group_id":10}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      // The name matches in spite of the leading space and the lower case. Two
                      // rows carry it, and the first one wins, so the answer is 9 and not 10.
                      const std::optional<qint64> id =
                          co_await api->groupId(QStringLiteral(" sundry debtors"));
                      co_return id ? std::to_string(*id) : "<absent>";
                  },
                  "9"},
        ReplyCase{"accounts", R"({"status":1,"data":{"rs0":[{"account_id":3,"account_name":"Cash"}]}})",
                  [](KovraApi* api) -> Task<std::string> { co_return joined(co_await api->accounts(1)); },
                  R"({"account_id":3,"account_name":"Cash"})"},
        ReplyCase{"entries", R"({"status":1,"data":{"rs0":[{"journal_entry_line_id":5}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      co_return joined(co_await api->entries(Screen::receipt, 2));
                  },
                  R"({"journal_entry_line_id":5})"},
        ReplyCase{"invoices", R"({"status":1,"data":{"rs0":[{"journal_entry_id":6}]}})",
                  [](KovraApi* api) -> Task<std::string> {
                      co_return joined(co_await api->invoices(Screen::payment));
                  },
                  R"({"journal_entry_id":6})"},
        ReplyCase{"branchesFromAnArray", R"({"status":1,"data":[{"branch_id":1},2]})",
                  [](KovraApi* api) -> Task<std::string> { co_return joined(co_await api->branches()); },
                  R"({"branch_id":1})"},
        ReplyCase{"branchesUnderAnyName", R"({"status":1,"data":{"total":1,"list":[{"branch_id":7}]}})",
                  [](KovraApi* api) -> Task<std::string> { co_return joined(co_await api->branches()); },
                  R"({"branch_id":7})"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// An array where stageList needs an object must raise FormatFailure and must not pass for an empty
// page.
TEST(KovraEndpointReplies, StageListWithDataOfTheWrongKindIsAFormatFailure) {
    ScriptedService service;
    auto api = service.signedInClient();
    service.replyJson(R"({"status":1,"data":[1,2]})");
    EXPECT_THROW(runTask(api->stageList(1, std::nullopt, std::nullopt)), FormatFailure);
}

TEST(KovraEndpointReplies, TextThatIsNotValidUnicodeStillGoesOut) {
    ScriptedService service;
    auto api = service.signedInClient();
    const QString broken = QStringLiteral("Rent ") + QChar(0xD800) + QStringLiteral(" paid");
    runTask(api->addError(1, QStringLiteral("voucher"), std::nullopt, broken));
    // Parsing is part of the check, since a body broken by the bad character would fail here.
    const Json sent = Json::parse(service.last().body);
    const QString message = QString::fromStdString(sent["errors"][0]["message"].get<std::string>());
    // Only the text on both sides of the bad character is compared, so this test leaves open what
    // takes its place.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Rent "))) << service.last().body;
    EXPECT_TRUE(message.endsWith(QStringLiteral(" paid"))) << service.last().body;
}

} // namespace
