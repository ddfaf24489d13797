/*
 * Checks how KovraApi turns reply bodies into values, without a service or a network. Most tests
 * hand a table of "data" texts to expectReadings, which wraps each in a successful envelope,
 * passes it through KovraApi::decode, runs one reader and compares a one-line text of the result.
 * Failures become text too, marked with "!", so that values and failures share a table. The
 * remaining tests call decode, intOf, find and the like directly, where the input cannot be
 * written as such a table.
 */
#include "api/kovra_api.h"
#include "common/failures.h"
#include "qt_printers.h"

#include <QChar>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// An envelope of a successful reply around the given "data" text (or without "data" when it is null).
Json envelopeWith(const char* data) {
    // A null pointer leaves the member out, while the text "null" gives a member that holds null;
    // readers may meet either form. The text is pasted in as it stands, so a typing error in it
    // makes decode return its failure envelope, and the case then looks like a reply without data.
    const std::string body = data ? std::string(R"({"status":1,"data":)") + data + "}" : R"({"status":1})";
    return KovraApi::decode(200, body);
}

// What a reader gave, as text, or "!" and the message of the failure it raised.
std::string outcome(const std::function<std::string()>& read) {
    // The two kinds of failure get different marks, so a case also pins which kind a reader
    // raises. Other exceptions pass through and fail the test.
    try {
        return read();
    } catch (const ApiException& failure) {
        return "!" + failure.message().toStdString();
    } catch (const FormatFailure& failure) {
        return "!format: " + failure.message().toStdString();
    }
}

std::string text(const QString& value) {
    return value.toStdString();
}

// Keeps an absent value apart from an empty text, which a plain conversion would blur.
std::string text(const std::optional<QString>& value) {
    return value ? value->toStdString() : "<absent>";
}

// Keeps an absent number apart from 0, which several readers give for a number they cannot read.
std::string text(const std::optional<qint64>& value) {
    return value ? std::to_string(*value) : "<absent>";
}

// One reply and the text that outcome() must give for it, either the reader's own rendering or "!"
// and a message.
struct ReaderCase {
    const char* data; // the reply's "data"; nullptr for none
    const char* expected;
};

// Runs one reader over a table. A mismatch is reported with the data that caused it, and the loop
// goes on to the remaining cases.
void expectReadings(const std::vector<ReaderCase>& cases,
                    const std::function<std::string(const Json&)>& reader) {
    for (const ReaderCase& scenario : cases) {
        const Json envelope = envelopeWith(scenario.data);
        EXPECT_EQ(outcome([&] { return reader(envelope); }), scenario.expected)
            << "data: " << (scenario.data ? scenario.data : "<none>");
    }
}

TEST(KovraDecode, AcceptsOnlyAJsonObjectOfStrictUtf8) {
    struct Case {
        std::string body;
        bool accepted;
    };
    // 600 nested arrays must be refused and 100 accepted, so the depth limit lies somewhere
    // between them.
    const std::string deep = std::string(R"({"a":)") + std::string(600, '[') + std::string(600, ']') + "}";
    const std::string shallow = std::string(R"({"a":)") + std::string(100, '[') + std::string(100, ']') + "}";
    // Brackets inside a string are no nesting. The escaped quote after the 600 brackets does not
    // end the string, so a depth check that ignores escapes would lose track of where the text
    // stops.
    const std::string bracketsInText = std::string(R"({"a":")") + std::string(600, '[') + R"(\"["})";
    // Valid JSON is not enough: arrays, numbers, texts and null are refused because the top level
    // must be an object. Of the byte cases, \xE9 alone is not UTF-8 and \xED\xA0\x80 encodes a
    // surrogate, which strict UTF-8 forbids, while a leading byte order mark is tolerated.
    const Case cases[] = {
        {R"({"status":1})", true},
        {R"(  {"status":1}  )", true},
        {"{}", true},
        {"[]", false},
        {R"([{"status":1}])", false},
        {"1", false},
        {R"("text")", false},
        {"null", false},
        {"", false},
        {"<!DOCTYPE html><html></html>", false},
        {R"({"status":1)", false},
        {R"({"status":1} trailing)", false},
        {"{\"message\":\"caf\xC3\xA9\"}", true},
        {"{\"message\":\"caf\xE9\"}", false},
        {"{\"message\":\"\xED\xA0\x80\"}", false},
        {"\xEF\xBB\xBF{}", true},
        {shallow, true},
        {deep, false},
        {bracketsInText, true},
    };
    for (const Case& scenario : cases) {
        // The status 503 goes with the good bodies as well, which shows that acceptance depends on
        // the body and not on the HTTP status.
        const Json envelope = KovraApi::decode(503, scenario.body);
        // Must hold before value() is called below, since value() throws on JSON that is not an
        // object.
        ASSERT_TRUE(envelope.is_object());
        const bool replaced =
            envelope.value("message", "") == "Unexpected reply from the server (HTTP 503)" &&
            envelope.value("status", -1) == 0 && envelope.size() == 2;
        EXPECT_EQ(!replaced, scenario.accepted) << scenario.body.substr(0, 80);
    }
}

// A result set counts only when "data" is an object and the named member is an array. Elements
// that are not objects are dropped, the nested array [{"b":1}] included, and everything else reads
// as no rows.
TEST(KovraRows, AreTheObjectsOfAnArrayResultSet) {
    expectReadings(
        {
            {R"({"rs0":[{"a":1},2,"x",null,[{"b":1}],{"c":3}]})", R"([{"a":1},{"c":3}])"},
            {R"({"rs0":{"a":1}})", "[]"},
            {R"({"rs1":[{"a":1}]})", "[]"},
            {R"([{"rs0":[{"a":1}]}])", "[]"},
            {R"("rs0")", "[]"},
            {R"({"rs0":null})", "[]"},
            {nullptr, "[]"},
        },
        [](const Json& envelope) {
            Json list = Json::array();
            for (const Json& row : KovraApi::rows(envelope, "rs0")) {
                list.push_back(row);
            }
            // Reads the same reply again through an envelope given up by move. The copy is needed
            // because the reader gets a const envelope, and both ways must yield equal rows.
            Json moved = envelope;
            Json movedList = Json::array();
            for (Json& row : KovraApi::rows(std::move(moved), "rs0")) {
                movedList.push_back(std::move(row));
            }
            EXPECT_EQ(list, movedList);
            return list.dump();
        });
}

TEST(KovraIntOf, TakesIntegersAndDecimalDigitsOnly) {
    // The last rows test the range: the largest qint64 is read in full, while larger values give 0
    // and are neither clamped nor wrapped to a negative number.
    const std::pair<Json, qint64> cases[] = {
        {7, 7},
        {"7", 7},
        {" 7 ", 7},
        {"\t-12\n", -12},
        {"+4", 4},
        {7.0, 0},
        {12.5, 0},
        {"12.0", 0},
        {nullptr, 0},
        {"", 0},
        {"7a", 0},
        {"0x1F", 0},
        {"1 2", 0},
        {"-", 0},
        {true, 0},
        {Json::array({7}), 0},
        {Json::object({{"a", 1}}), 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"99999999999999999999", 0},
        {std::numeric_limits<std::uint64_t>::max(), 0},
        {"\xD9\xA3", 0}, // an Arabic-Indic digit three
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(KovraApi::intOf(value), expected) << value.dump();
    }
}

// Months, days and years are padded with zeros, so the year 999 becomes "0999". An absent date and
// an invalid one both give an empty text.
TEST(KovraDateOnly, PadsYearMonthAndDay) {
    EXPECT_EQ(KovraApi::dateOnly(std::nullopt), QString());
    EXPECT_EQ(KovraApi::dateOnly(QDate(2024, 4, 1)), QStringLiteral("2024-04-01"));
    EXPECT_EQ(KovraApi::dateOnly(QDate(999, 12, 31)), QStringLiteral("0999-12-31"));
    EXPECT_EQ(KovraApi::dateOnly(QDate()), QString());
}

// At each object the search tries its own key first and then goes down into the members in order.
// Of an array it enters just the first element, which is why "second element" is passed over in
// favour of "b". Members named authorize and rs2 are not entered. A value under the key that is no
// text, or is blank, doesn't end the search, and a found text is trimmed.
TEST(KovraFind, SearchesDepthFirstForNonBlankText) {
    expectReadings(
        {
            {R"({"k":" v "})", "v"},
            {R"({"a":{"b":{"k":"deep"}},"k2":{"k":"later"}})", "deep"},
            {R"({"a":[{"x":1},{"k":"second element"}],"b":{"k":"b"}})", "b"},
            {R"([{"k":"first"},{"k":"second"}])", "first"},
            {R"({"authorize":{"k":"hidden"},"rs2":[{"k":"hidden"}]})", "<absent>"},
            {R"({"k":12,"z":{"k":"below"}})", "below"},
            {R"({"k":{"k":"inside"}})", "inside"},
            {R"({"k":"","z":"k"})", "<absent>"},
            {R"([])", "<absent>"},
            {R"("k")", "<absent>"},
            {nullptr, "<absent>"},
        },
        [](const Json& envelope) { return text(KovraApi::find(envelope.value("data", Json()), "k")); });
}

// The nesting is built in memory, as decode already refuses 600 levels. A search that made one
// nested function call per level could run out of stack here.
TEST(KovraFind, SurvivesTheDeepestNestingThatDecodeLetsThrough) {
    Json node = Json::object({{"k", "bottom"}});
    for (int level = 0; level < 100000; ++level) {
        // Wraps the node in one more single-element array. The move keeps a pass cheap; copying
        // the whole structure every time would make the loop quadratic.
        node = Json::array({std::move(node)});
    }
    EXPECT_EQ(KovraApi::find(node, "k"), QStringLiteral("bottom"));
}

// Each key is searched for through the whole reply before the next key is tried. That is why a
// firm_name two levels down wins over a firmName at the top.
TEST(KovraFirmName, TriesItsKeysInOrder) {
    expectReadings(
        {
            {R"({"business_name":"B","company_name":"C"})", "C"},
            {R"({"firmName":"Top","x":{"y":{"firm_name":"Deep"}}})", "Deep"},
            {R"({"billing_account_name":"Billing","entity_name":"Entity"})", "Billing"},
            {R"({"name":"Not a firm key"})", "<absent>"},
        },
        [](const Json& envelope) { return text(KovraApi::firmNameIn(envelope.value("data", Json()))); });
}

// The state comes from the first row that is an object, so the stray 3 is passed over. An alter id
// that is null or missing reads as 0, but a reply without such a row is a failure.
TEST(KovraSyncReplies, CompanyState) {
    expectReadings(
        {
            {R"({"rs0":[{"tally_company_id":"17","last_master_alter_id":5,"last_voucher_alter_id":null}]})",
             "17/5/0"},
            {R"({"rs0":[3,{"tally_company_id":4}]})", "4/0/0"},
            {R"({"rs0":[]})", "!The server did not return the company"},
            {R"({"rs0":{"tally_company_id":4}})", "!The server did not return the company"},
            {nullptr, "!The server did not return the company"},
        },
        [](const Json& envelope) {
            const CompanyState state = KovraApi::readCompanyState(envelope);
            return std::to_string(state.companyId) + "/" + std::to_string(state.lastMasterAlterId) + "/" +
                   std::to_string(state.lastVoucherAlterId);
        });
}

// Only a missing row raises the failure. A row whose run_id cannot be read as an integer, such as
// 88.5, gives 0.
TEST(KovraSyncReplies, RunId) {
    expectReadings(
        {
            {R"({"rs0":[{"run_id":"88"}]})", "88"},
            {R"({"rs0":[{"run_id":88.5}]})", "0"},
            {R"({"rs0":[]})", "!The server did not return a run id"},
            {R"({"rs1":[{"run_id":1}]})", "!The server did not return a run id"},
        },
        [](const Json& envelope) { return std::to_string(KovraApi::readRunId(envelope)); });
}

// A result without an action counts as "error", so {"guid":"g2"} becomes "g2 error - -". An empty
// list is a valid reply with no verdicts, whereas a missing list or one that is no array raises a
// failure.
TEST(KovraSyncReplies, UpsertVerdicts) {
    expectReadings(
        {
            {R"({"results":[{"guid":"g1","action":"created"},{"guid":"g2"},7,)"
             R"({"guid":3,"action":"unchanged","message":"m","client":"client linked"}]})",
             "g1 created - -|g2 error - -|3 unchanged m client linked|"},
            {R"({"results":[{"guid":null,"action":null,"message":null}]})", "<absent> error - -|"},
            {R"({"results":[]})", ""},
            {R"({"results":{"guid":"g"}})", "!Unexpected reply to the upsert"},
            {R"({"rs0":[]})", "!Unexpected reply to the upsert"},
            {R"([{"results":[]}])", "!Unexpected reply to the upsert"},
            {nullptr, "!Unexpected reply to the upsert"},
        },
        [](const Json& envelope) {
            std::string all;
            for (const UpsertResult& verdict : KovraApi::readUpsertResults(envelope)) {
                all += text(verdict.guid) + " " + text(verdict.action) + " " +
                       verdict.message.value_or("-").toStdString() + " " +
                       verdict.client.value_or("-").toStdString() + "|";
                // Checked for each verdict on the way, so a defaulted "error" must count as
                // rejected just like one the service sent.
                EXPECT_EQ(verdict.rejected(), verdict.action == QLatin1String("error"));
            }
            return all;
        });
}

// Success needs a readable localId and an action other than "error": number 5 is refused in spite
// of its id. A missing action is accepted here, unlike in the upsert verdicts. The failure carries
// the service's message, or "not saved" when there is none.
TEST(KovraSyncReplies, ItemAccount) {
    expectReadings(
        {
            {R"({"results":[{"action":"created","localId":"42"}]})", "42"},
            {R"({"results":[{"action":"unchanged","localId":43}]})", "43"},
            {R"({"results":[{"localId":44}]})", "44"},
            {R"({"results":[{"action":"created","message":"No group"}]})", "!No group"},
            {R"({"results":[{"action":"created"}]})", "!not saved"},
            {R"({"results":[{"action":"error","localId":5,"message":"Duplicate"}]})", "!Duplicate"},
            {R"({"results":[{"action":"created","localId":"4x"}]})", "!not saved"},
            {R"({"results":["42"]})", "!not saved"},
            {R"({"results":[]})", "!not saved"},
            {nullptr, "!not saved"},
        },
        [](const Json& envelope) { return std::to_string(KovraApi::readItemAccount(envelope)); });
}

// The limit is 300 UTF-16 units with the ellipsis included: 300 letters pass whole, while 301
// become 299 and the ellipsis. The emoji case would be cut at unit 299, inside the 150th pair, so
// 149 of them remain, 298 units, before the ellipsis.
TEST(KovraFailureMessage, IsCutToAReadableLengthWhereverItBecomesAFailure) {
    const QString ellipsis(QChar(0x2026));
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const struct {
        const char* name;
        QString message;
        QString expected;
    } cases[] = {
        {"short", QStringLiteral("Company locked"), QStringLiteral("Company locked")},
        {"at the longest", QString(300, QLatin1Char('m')), QString(300, QLatin1Char('m'))},
        {"one past the longest", QString(301, QLatin1Char('m')), QString(299, QLatin1Char('m')) + ellipsis},
        {"a megabyte", QString(1'000'000, QLatin1Char('a')), QString(299, QLatin1Char('a')) + ellipsis},
        {"a megabyte of characters outside the basic plane, not cut inside one", grin.repeated(500'000),
         grin.repeated(149) + ellipsis},
    };
    // Sends each message down three routes: failureOf, a refused sign-in and a refused item. The
    // cut has to be the same in all three.
    for (const auto& each : cases) {
        Json envelope = Json::object();
        envelope["status"] = 0;
        envelope["message"] = each.message.toStdString();
        EXPECT_EQ(KovraApi::failureOf(200, envelope), each.expected) << each.name;
        EXPECT_EQ(outcome([&] { return text(KovraApi::readSignIn(200, envelope).sessionToken); }),
                  (QStringLiteral("!") + each.expected).toStdString())
            << each.name;

        // Here the envelope reports success and the refusal sits in the result itself, so the
        // message reaches the failure by a different way than above.
        Json result = Json::object();
        result["action"] = "error";
        result["message"] = each.message.toStdString();
        Json itemReply = Json::object();
        itemReply["status"] = 1;
        itemReply["data"]["results"] = Json::array({result});
        EXPECT_EQ(outcome([&] { return std::to_string(KovraApi::readItemAccount(itemReply)); }),
                  (QStringLiteral("!") + each.expected).toStdString())
            << each.name;
    }
}

// Unlike the readers above, a missing row is no failure here and gives an empty text, the same as
// a null action.
TEST(KovraSyncReplies, DetailsAction) {
    expectReadings(
        {
            {R"({"rs0":[{"action":"staged"}]})", "staged"},
            {R"({"rs0":[{"action":1}]})", "1"},
            {R"({"rs0":[{"action":null}]})", ""},
            {R"({"rs0":[]})", ""},
        },
        [](const Json& envelope) { return text(KovraApi::readDetailsAction(envelope)); });
}

// On is true, 1 or "1"; other values, even the text "true" and the number 2, mean off. So does a
// reply without a row, which makes off the fallback. The reason is read as text, so 7 becomes "7".
TEST(KovraSyncReplies, TwoWaySetting) {
    expectReadings(
        {
            {R"({"rs0":[{"two_way_enabled":true,"reason":"Enabled by owner"}]})", "on Enabled by owner"},
            {R"({"rs0":[{"two_way_enabled":1}]})", "on "},
            {R"({"rs0":[{"two_way_enabled":"1"}]})", "on "},
            {R"({"rs0":[{"two_way_enabled":"true"}]})", "off "},
            {R"({"rs0":[{"two_way_enabled":2,"reason":7}]})", "off 7"},
            {R"({"rs0":[{"two_way_enabled":false}]})", "off "},
            {R"({"rs0":[]})", "off "},
            {nullptr, "off "},
        },
        [](const Json& envelope) {
            const TwoWayState state = KovraApi::readTwoWay(envelope);
            return std::string(state.enabled ? "on " : "off ") + text(state.reason);
        });
}

// Stricter than the two-way setting: 1 and "1" mean yes, but true means no.
TEST(KovraSyncReplies, SyncRequest) {
    expectReadings(
        {
            {R"({"rs0":[{"requested":1}]})", "yes"},
            {R"({"rs0":[{"requested":"1"}]})", "yes"},
            {R"({"rs0":[{"requested":2}]})", "no"},
            {R"({"rs0":[{"requested":true}]})", "no"},
            {R"({"rs0":[]})", "no"},
        },
        [](const Json& envelope) {
            return std::string(KovraApi::readSyncRequested(envelope) ? "yes" : "no");
        });
}

// Totals with the same status are added up, so 3 and "4" give Pending=7, and an unreadable total
// still leaves its status in the map with 0. A cursor is given when hasMore is true or 1 and
// nextCursor is readable. Missing or null data is an empty page, but data of another type is a
// format failure.
TEST(KovraStagingReplies, ListPage) {
    expectReadings(
        {
            {R"({"rs0":[{"stage_id":1},{"stage_id":2}],"rs1":[{"stage_status":"Pending","total":3},)"
             R"({"stage_status":"Pending","total":"4"},{"stage_status":"Approved","total":"x"},{"total":2}],)"
             R"("hasMore":true,"nextCursor":"2"})",
             "rows 2; Approved=0 Pending=7 null=2; next 2"},
            {R"({"rs0":[],"hasMore":1,"nextCursor":9})", "rows 0; ; next 9"},
            {R"({"rs0":[],"hasMore":"true","nextCursor":9})", "rows 0; ; next <absent>"},
            {R"({"hasMore":true,"nextCursor":"later"})", "rows 0; ; next <absent>"},
            {R"({"hasMore":false,"nextCursor":9})", "rows 0; ; next <absent>"},
            {nullptr, "rows 0; ; next <absent>"},
            {"null", "rows 0; ; next <absent>"},
            {R"([{"rs0":[]}])", "!format: The staging list came back without its data object"},
            {R"("page")", "!format: The staging list came back without its data object"},
        },
        [](const Json& envelope) {
            const StageList page = KovraApi::readStageList(envelope);
            std::string counts;
            // QMap iterates in key order, and capitals sort before small letters, hence Approved,
            // Pending, null in the expected text.
            for (auto count = page.counts.cbegin(); count != page.counts.cend(); ++count) {
                counts.append(counts.empty() ? "" : " ")
                    .append(count.key().toStdString())
                    .append("=")
                    .append(std::to_string(count.value()));
            }
            return "rows " + std::to_string(page.rows.size()) + "; " + counts + "; next " +
                   text(page.nextCursor);
        });
}

// Adds up the rs1 totals whose status is exactly Pending or Approved: 3 and "1" give 4, while the
// lower-case "pending" is ignored. A sum that would overflow stays at the largest qint64 and
// doesn't turn negative.
TEST(KovraStagingReplies, WaitingCounts) {
    expectReadings(
        {
            {R"({"rs1":[{"stage_status":"Pending","total":3},{"stage_status":"Approved","total":"2"},)"
             R"({"stage_status":"Pending","total":"1"},{"stage_status":"pending","total":50},)"
             R"({"stage_status":"Failed","total":9}]})",
             "approved 2 pending 4"},
            {R"({"rs1":[{"stage_status":"Pending","total":9223372036854775807},)"
             R"({"stage_status":"Pending","total":9223372036854775807}]})",
             "approved 0 pending 9223372036854775807"},
            {R"({"rs0":[{"stage_status":"Pending","total":3}]})", "approved 0 pending 0"},
        },
        [](const Json& envelope) {
            const StageCounts counts = KovraApi::readStageCounts(envelope);
            return "approved " + std::to_string(counts.approved) + " pending " +
                   std::to_string(counts.pending);
        });
}

// The first row of rs0 holds the counts and rs1 the rows. count() gives 0 both for a name that is
// missing and for a value it cannot read, such as 1.5.
TEST(KovraStagingReplies, Backfill) {
    expectReadings(
        {
            {R"({"rs0":[{"candidates":"12","duplicate":2,"conflict":1.5}],"rs1":[{"a":1},{"b":2}]})",
             "candidates 12 duplicate 2 conflict 0 linked 0 rows 2"},
            {R"({"rs0":[],"rs1":[]})", "candidates 0 duplicate 0 conflict 0 linked 0 rows 0"},
            {R"({"rs0":[{"linked":30}]})", "candidates 0 duplicate 0 conflict 0 linked 30 rows 0"},
        },
        [](const Json& envelope) {
            const BackfillResult result = KovraApi::readBackfill(envelope);
            return "candidates " + std::to_string(result.count("candidates")) + " duplicate " +
                   std::to_string(result.count("duplicate")) + " conflict " +
                   std::to_string(result.count("conflict")) + " linked " +
                   std::to_string(result.count("linked")) + " rows " + std::to_string(result.rows.size());
        });
    // Without a row the counts are an empty object and not null.
    EXPECT_EQ(KovraApi::readBackfill(envelopeWith(R"({"rs0":[]})")).counts, Json::object());
}

// Names are compared trimmed and without regard to case, and the first match wins, so 9 is found
// and not the exactly spelled 10. A matching group without an id gives 0, which differs from the
// absent value for a name that isn't in the list.
TEST(KovraCatalogReplies, GroupId) {
    const char* const groups =
        R"({"rs0":[{"group_name":"Cash-in-Hand","account_group_id":3},)"
        R"({"group_name":"  SUNDRY Debtors ","account_group_id":"9"},{"group_name":"Sundry Debtors","account_group_id":10},)"
        R"({"group_name":"Vendor"},{"group_name":7,"account_group_id":7}]})";
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral(" sundry debtors"), "9"},
        {QStringLiteral("vendor"), "0"},
        {QStringLiteral("7"), "7"},
        {QStringLiteral("Bank Accounts"), "<absent>"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(text(KovraApi::readGroupId(envelopeWith(groups), name)), expected) << name.toStdString();
    }
    EXPECT_EQ(KovraApi::readGroupId(envelopeWith(nullptr), QStringLiteral("Vendor")), std::nullopt);
}

// The map is filled by successive calls, so a later catalog overrides an earlier one: number 3
// ends as "Purchases". Rows whose account_id is no integer are skipped, 4.0 among them, and a
// numeric name is kept as text.
TEST(KovraCatalogReplies, AccountNamesByNumber) {
    QMap<qint64, QString> names;
    KovraApi::addAccountNames(
        KovraApi::rows(envelopeWith(R"({"rs0":[{"account_id":"3","account_name":"Sales"},)"
                                    R"({"account_id":"three","account_name":"Skipped"},)"
                                    R"({"account_id":4.0,"account_name":"Skipped too"},)"
                                    R"({"account_id":5,"account_name":55}]})"),
                       "rs0"),
        names);
    KovraApi::addAccountNames(
        KovraApi::rows(envelopeWith(R"({"rs0":[{"account_id":3,"account_name":"Purchases"}]})"), "rs0"),
        names);
    EXPECT_EQ(names, (QMap<qint64, QString>{{3, QStringLiteral("Purchases")}, {5, QStringLiteral("55")}}));
}

// The rows come from data itself if it is an array, otherwise from rs0, then from branches, and
// with neither key present from the first member that is an array. A null rs0 counts as absent,
// but an rs0 of the wrong type ends the search with no rows, and so does a null branches.
TEST(KovraCatalogReplies, Branches) {
    expectReadings(
        {
            {R"([{"branch_id":1},"x",{"branch_id":2}])", R"([{"branch_id":1},{"branch_id":2}])"},
            {R"({"rs0":[{"branch_id":1}],"branches":[{"branch_id":2}]})", R"([{"branch_id":1}])"},
            {R"({"rs0":null,"branches":[{"branch_id":2},3]})", R"([{"branch_id":2}])"},
            {R"({"rs0":{"branch_id":1},"branches":[{"branch_id":2}]})", "[]"},
            {R"({"branches":null,"list":[{"branch_id":3}]})", "[]"},
            {R"({"count":2,"items":[{"branch_id":4}],"more":[{"branch_id":5}]})", R"([{"branch_id":4}])"},
            {R"({"count":2})", "[]"},
            {R"("branches")", "[]"},
            {nullptr, "[]"},
        },
        [](const Json& envelope) {
            Json list = Json::array();
            for (const Json& row : KovraApi::readBranches(envelope)) {
                list.push_back(row);
            }
            return list.dump();
        });
}

// A row may hold wrong types or lack fields without a failure being raised. Null and missing
// optional fields become absent, and a number in a text field is kept as its digits.
TEST(KovraStagedEntry, ReadsARowWhateverItsFieldsHold) {
    const Json row = Json::parse(
        R"({"stage_id":"31","stage_status":"Pending","kind":"Receipt","action":"post","direction":"to_tally",)"
        R"("summary":"Receipt from Mehta","proposed_at":"2024-05-02 10:11:12","warning":null,"result_msg":"ok",)"
        R"("decision_note":5,"payload":"{\"partyName\":\"Mehta\",\"amount\":\"10.00\"}"})");
    const StagedEntry entry = StagedEntry::fromRow(row);
    // The id is kept twice: stageId in the form the service sent, here a text, and id as a number.
    // stageReport sends a stage id back in its own form, while stageDecide takes numbers.
    EXPECT_EQ(entry.stageId, "31");
    EXPECT_EQ(entry.id, 31);
    EXPECT_EQ(entry.status, QStringLiteral("Pending"));
    EXPECT_EQ(entry.kind, QStringLiteral("Receipt"));
    EXPECT_EQ(entry.action, QStringLiteral("post"));
    EXPECT_TRUE(entry.toTally());
    EXPECT_EQ(entry.summary, QStringLiteral("Receipt from Mehta"));
    EXPECT_EQ(entry.proposedAt, QStringLiteral("2024-05-02 10:11:12"));
    EXPECT_EQ(entry.warning, std::nullopt);
    EXPECT_EQ(entry.resultMessage, QStringLiteral("ok"));
    EXPECT_EQ(entry.decisionNote, QStringLiteral("5"));
    EXPECT_EQ(entry.message, std::nullopt);
    // The payload came as JSON inside a text and must be parsed with its member order kept; sorted
    // keys would put amount first.
    EXPECT_EQ(entry.payload.dump(), R"({"partyName":"Mehta","amount":"10.00"})");

    // An object is taken as it is and a text is parsed. Whatever does not end up as an object
    // becomes {}, including "[1,2]", which is valid JSON.
    const std::pair<const char*, const char*> payloads[] = {
        {R"({"payload":{"a":1}})", R"({"a":1})"},
        {R"({"payload":"not json"})", "{}"},
        {R"({"payload":"[1,2]"})", "{}"},
        {R"({"payload":7})", "{}"},
        {R"({})", "{}"},
    };
    for (const auto& [source, expected] : payloads) {
        EXPECT_EQ(StagedEntry::fromRow(Json::parse(source)).payload.dump(), expected) << source;
    }
    // "S-1" is no number, so id is absent while stageId still holds the original text.
    const StagedEntry undecidable =
        StagedEntry::fromRow(Json::parse(R"({"stage_id":"S-1","direction":"from_tally"})"));
    EXPECT_EQ(undecidable.id, std::nullopt);
    EXPECT_EQ(undecidable.stageId, "S-1");
    EXPECT_FALSE(undecidable.toTally());
    // Even a row that is not an object gives an entry with empty fields.
    EXPECT_EQ(StagedEntry::fromRow(Json::array()).status, QString());
}

} // namespace
