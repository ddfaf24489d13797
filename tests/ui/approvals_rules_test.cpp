/*
 * Checks the text and selection rules behind the approvals list: labels, headlines, payload lines,
 * totals, tickable ids and the summary of a decision. Rows are written as JSON, turned into
 * entries where a rule takes one, and the result is compared with exact text. Where a test walks a
 * table of cases, the name or value streamed after the expectation tells which case failed. No
 * window or service takes part.
 */
#include "ui/approvals_rules.h"

#include "ui/server_time.h"

#include "sample_entries.h"

#include <gtest/gtest.h>

namespace {

using namespace approvals_rules;

// Goes through fromRow, so a case can give an id as a number or as text and meet the same reading
// of it.
StagedEntry entryOf(const Json& row) {
    return StagedEntry::fromRow(row);
}

TEST(ApprovalsRules, ActionNames) {
    // An empty or unknown action falls back to Post. The match is case-sensitive, so "Void" with a
    // capital is unknown and reads as Post too.
    const std::pair<const char*, const char*> cases[] = {
        {"void", "Void"},
        {"contact", "Contact details"},
        {"details", "Party details"},
        {"post", "Post"},
        {"", "Post"},
        {"Void", "Post"},
    };
    for (const auto& [action, name] : cases) {
        EXPECT_EQ(actionName(QString::fromUtf8(action)), QString::fromUtf8(name)) << action;
    }
}

TEST(ApprovalsRules, FilterLabelsCountTheirStatusAndZeroWhenUncounted) {
    // Each choice is tried with two maps. The first has no Approved, so that label shows (0); the
    // second has nothing else, so Waiting goes from (3) to (0).
    const QMap<QString, qint64> counts{{QStringLiteral("Pending"), 3}, {QStringLiteral("Applied"), 12}};
    const QMap<QString, qint64> withApproved{{QStringLiteral("Approved"), 2}};
    struct Case {
        // No status means the choice that filters nothing; its label carries no count under either
        // map.
        std::optional<QString> status;
        QString label;
        QString approvedLabel;
    };
    // Approved entries wait to be written into Tally; they have a choice of their own beside the others.
    const Case expected[] = {
        {QStringLiteral("Pending"), QStringLiteral("Waiting (3)"), QStringLiteral("Waiting (0)")},
        {QStringLiteral("Approved"), QStringLiteral("Approved (0)"), QStringLiteral("Approved (2)")},
        {QStringLiteral("Failed"), QStringLiteral("Failed (0)"), QStringLiteral("Failed (0)")},
        {QStringLiteral("Applied"), QStringLiteral("Done (12)"), QStringLiteral("Done (0)")},
        {QStringLiteral("Rejected"), QStringLiteral("Rejected (0)"), QStringLiteral("Rejected (0)")},
        {std::nullopt, QStringLiteral("All"), QStringLiteral("All")},
    };
    const auto& choices = filterChoices();
    // The sizes must agree before the loop, because expected is indexed by the position of the
    // choice. This ties the test to the order of the choices as well.
    ASSERT_EQ(choices.size(), std::size(expected));
    for (std::size_t index = 0; index < choices.size(); ++index) {
        EXPECT_EQ(choices[index].status, expected[index].status) << index;
        EXPECT_EQ(filterLabel(choices[index].status, counts), expected[index].label) << index;
        EXPECT_EQ(filterLabel(choices[index].status, withApproved), expected[index].approvedLabel) << index;
    }
}

TEST(ApprovalsRules, TickableIdsAreTheDecidableOnesWithAnIdInOrder) {
    // Pending and Failed entries can be ticked; Applied, Rejected and Approved ones cannot. The
    // text "6" is read as the id 6, while "S-7" gives no number and drops out although it is
    // Pending. The 2 comes last because the order of the list is kept, not sorted.
    const QList<StagedEntry> entries = {
        entryOf({{"stage_id", 4}, {"stage_status", "Pending"}}),
        entryOf({{"stage_id", 5}, {"stage_status", "Applied"}}),
        entryOf({{"stage_id", "6"}, {"stage_status", "Failed"}}),
        entryOf({{"stage_id", "S-7"}, {"stage_status", "Pending"}}),
        entryOf({{"stage_id", 8}, {"stage_status", "Rejected"}}),
        entryOf({{"stage_id", 9}, {"stage_status", "Approved"}}),
        entryOf({{"stage_id", 2}, {"stage_status", "Pending"}}),
    };
    EXPECT_EQ(tickableIds(entries), (QList<qint64>{4, 6, 2}));
}

TEST(ApprovalsRules, AtMostFiveHundredAreTickable) {
    QList<StagedEntry> entries;
    // The cap is 500, so the first 500 in list order stay and ids 501 to 520 are left out.
    for (int id = 1; id <= 520; ++id) {
        entries.append(entryOf({{"stage_id", id}, {"stage_status", "Pending"}}));
    }
    const QList<qint64> ids = tickableIds(entries);
    // The size is asserted first, since front and back need a list that is not empty.
    ASSERT_EQ(ids.size(), 500);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 500);
}

TEST(ApprovalsRules, HeadlineAndOrigin) {
    const Json row = {{"stage_id", 1},    {"stage_status", "Failed"}, {"kind", "Receipt"},
                      {"action", "void"}, {"direction", "to_tally"},  {"proposed_at", "2024-04-01"}};
    EXPECT_EQ(headline(entryOf(row)), QStringLiteral("Receipt · Void · Failed"));
    struct Case {
        Json direction;
        Json proposedAt;
        QString expected;
    };
    // Nothing but the exact text to_tally points towards Tally; a missing direction and the
    // upper-case form both read as coming from it. A missing time shows a dash, whereas an empty
    // text is shown as it is and leaves nothing after "proposed". The numeric time is expected
    // through serverTime, so that case checks that origin agrees with it, not how it formats.
    const Case cases[] = {
        {"to_tally", "2024-04-01", QStringLiteral("Kovra → Tally · proposed 2024-04-01")},
        {"from_tally", 1711929600000,
         QStringLiteral("Tally → Kovra · proposed ") + serverTime(Json(1711929600000))},
        {nullptr, nullptr, QStringLiteral("Tally → Kovra · proposed -")},
        {"TO_TALLY", "", QStringLiteral("Tally → Kovra · proposed ")},
    };
    for (const Case& each : cases) {
        // A null in the case leaves the key out of the row; it is not passed on as null.
        Json shown = Json::object();
        if (!each.direction.is_null()) {
            shown["direction"] = each.direction;
        }
        if (!each.proposedAt.is_null()) {
            shown["proposed_at"] = each.proposedAt;
        }
        EXPECT_EQ(origin(shown), each.expected) << shown.dump();
    }
}

TEST(ApprovalsRules, PayloadLinesNameTheAccountDescribeAndGiveTheAmount) {
    // 42 is left out on purpose: lines naming it must fall back to "Account 42".
    const QMap<qint64, QString> names{
        {7, QStringLiteral("Cash")}, {9, QStringLiteral("Sales")}, {1026, QStringLiteral("Sales GST 5%")}};
    struct Case {
        const char* name;
        Json line;
        QString expected;
    };
    // A line reads account, detail if there is one, then amount. Debit wins over credit wherever
    // it stands in the object, a null debit counts as absent, and an amount that is no number is
    // shown as written. The figures of a bill line agree with each other: 2.5 Kg at 480.00 is
    // 1,200.00, and 18 % GST brings it to 1,416.00. A null inside a description object drops that
    // field, so "rate" does not appear beside item and qty.
    const Case cases[] = {
        {"a named debit", {{"accountId", 7}, {"debit", "1500.00"}}, QStringLiteral("Cash  ·  Dr 1,500.00")},
        {"an id as text", {{"accountId", "9"}, {"credit", "20.50"}}, QStringLiteral("Sales  ·  Cr 20.50")},
        {"no name", {{"accountId", 42}, {"debit", "1.00"}}, QStringLiteral("Account 42  ·  Dr 1.00")},
        {"debit before credit",
         {{"accountId", 7}, {"credit", "2"}, {"debit", "1"}},
         QStringLiteral("Cash  ·  Dr 1.00")},
        {"an amount", {{"accountId", 7}, {"amount", 300}}, QStringLiteral("Cash  ·  300.00")},
        {"an amount that is no number",
         {{"accountId", 7}, {"amount", "n/a"}},
         QStringLiteral("Cash  ·  n/a")},
        {"no amount", {{"accountId", 42}}, QStringLiteral("Account 42  ·  -")},
        {"a bill line of one item", sample_entries::saleOfOneItem(1026),
         QStringLiteral("Sales GST 5%  ·  1 × 79,326.00  ·  GST 5 %  ·  83,292.30")},
        {"a bill line of a stock item in its unit",
         {{"accountId", 9},
          {"amount", "1416.00"},
          {"description",
           {{"quantity", 2.5}, {"uom", "Kg"}, {"unitPrice", 480.0}, {"gstRate", 18.0}, {"total", 1416.0}}}},
         QStringLiteral("Sales  ·  2.5 Kg × 480.00  ·  GST 18 %  ·  1,416.00")},
        {"a bill line without an amount of its own shows the detail's total",
         {{"accountId", 9},
          {"description", {{"quantity", 3}, {"unitPrice", 100}, {"gstRate", 0}, {"total", 300}}}},
         QStringLiteral("Sales  ·  3 × 100.00  ·  GST 0 %  ·  300.00")},
        {"a description object",
         {{"accountId", 9},
          {"description", {{"item", "Rice"}, {"qty", 4}, {"rate", nullptr}}},
          {"amount", "8"}},
         QStringLiteral("Sales  ·  item Rice, qty 4  ·  8.00")},
        {"a description text",
         {{"accountId", 9}, {"description", "Freight"}, {"debit", "5.00"}},
         QStringLiteral("Sales  ·  Freight  ·  Dr 5.00")},
        {"a null description",
         {{"accountId", 9}, {"description", nullptr}, {"debit", "5.00"}},
         QStringLiteral("Sales  ·  Dr 5.00")},
        {"a null debit",
         {{"accountId", 9}, {"debit", nullptr}, {"credit", "5.00"}},
         QStringLiteral("Sales  ·  Cr 5.00")},
    };
    for (const Case& each : cases) {
        // Each line goes alone into a payload, so exactly one text must come back.
        const Json payload = {{"lines", Json::array({each.line})}};
        EXPECT_EQ(payloadLines(payload, names), QStringList{each.expected}) << each.name;
    }
}

TEST(ApprovalsRules, OnlyObjectsOfAnArrayOfLinesAreShown) {
    struct Case {
        const char* name;
        Json payload;
        qsizetype count;
    };
    // Members of the array that are no objects are skipped: 5 and "x" leave 2 of the 4. An object
    // in place of the array, or a payload that is itself an array, gives an empty list and no
    // error.
    const Case cases[] = {
        {"objects and others", {{"lines", Json::array({{{"accountId", 1}}, 5, "x", {{"accountId", 2}}})}}, 2},
        {"lines not an array", {{"lines", {{"accountId", 1}}}}, 0},
        {"no lines", {{"total", "5.00"}}, 0},
        {"not an object", Json::array({{{"lines", Json::array({{{"accountId", 1}}})}}}), 0},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(payloadLines(each.payload, {}).size(), each.count) << each.name;
    }
}

TEST(ApprovalsRules, TotalIsShownOnlyWhenThePayloadHasOne) {
    // Numbers and numeric text come out alike, with two decimals. Digits are grouped the Indian
    // way, the last three and then pairs, so 1250000 reads 12,50,000.00. A null total counts as no
    // total.
    EXPECT_EQ(totalText({{"total", "1180.00"}}), QStringLiteral("Total 1,180.00"));
    EXPECT_EQ(totalText({{"total", 25}}), QStringLiteral("Total 25.00"));
    EXPECT_EQ(totalText({{"total", "1250000"}}), QStringLiteral("Total 12,50,000.00"));
    EXPECT_EQ(totalText({{"total", nullptr}}), std::nullopt);
    EXPECT_EQ(totalText(Json::object()), std::nullopt);
}

TEST(ApprovalsRules, ButtonsFollowTheStatus) {
    struct Case {
        const char* status;
        QString approve;
        bool reject;
    };
    // These are the two statuses that can be decided. A Failed entry can be approved once more,
    // but rejecting is offered for the Pending one alone.
    const Case cases[] = {
        {"Pending", QStringLiteral("Approve"), true},
        {"Failed", QStringLiteral("Approve again"), false},
    };
    for (const Case& each : cases) {
        const StagedEntry entry = entryOf({{"stage_id", 1}, {"stage_status", each.status}});
        EXPECT_EQ(approveLabel(entry), each.approve) << each.status;
        EXPECT_EQ(offersReject(entry), each.reject) << each.status;
    }
}

TEST(ApprovalsRules, ObjectText) {
    // A single entry goes without its number; from two on the count is given.
    EXPECT_EQ(objectText(1), QStringLiteral("this entry"));
    EXPECT_EQ(objectText(2), QStringLiteral("2 entries"));
    EXPECT_EQ(objectText(500), QStringLiteral("500 entries"));
}

// One row of the reply to a decision. The status is Json, not text, so that a case can pass null,
// as for an id that was not found.
Json answer(int id, const Json& status, const char* message) {
    return {{"stage_id", id}, {"stage_status", status}, {"message", message}};
}

TEST(ApprovalsRules, OutcomeTextTellsWhatWasNotDone) {
    struct Case {
        const char* name;
        QList<Json> rows;
        // Chooses the word when nothing went wrong. An entry that is Approved and still waits for
        // Tally counts as approved just like an Applied one.
        StageDecision decision;
        QString expected;
    };
    // A row counts as not done when its status is Failed or its message opens with an upper-case
    // code and a colon. So ALREADY_DONE counts although its row is Applied, while "note:" and an
    // "ERR:" after other text do not. The count goes by rows and the messages by distinct text:
    // two rows saying "Books are closed" give "2 of 4" and the sentence once.
    const Case cases[] = {
        {"all approved",
         {answer(1, "Applied", "Posted"), answer(2, "Approved", "Approved; waiting for Tally")},
         StageDecision::approve,
         QStringLiteral("2 approved.")},
        {"all rejected",
         {answer(1, "Rejected", "Rejected")},
         StageDecision::reject,
         QStringLiteral("1 rejected.")},
        {"one failed of four",
         {answer(1, "Applied", "Posted"), answer(2, "Failed", "Books are closed"),
          answer(3, "Applied", "Posted: journal 3"), answer(4, "Approved", "Waiting for Tally")},
         StageDecision::approve,
         QStringLiteral("1 of 4 not done. Books are closed")},
        {"the same message once",
         {answer(1, "Failed", "Books are closed"), answer(2, "Applied", "Posted"),
          answer(3, "Failed", "Books are closed"), answer(4, "Applied", "Posted")},
         StageDecision::approve,
         QStringLiteral("2 of 4 not done. Books are closed")},
        {"coded messages, distinct ones two spaces apart",
         {answer(1, nullptr, "NOT_FOUND: no entry 1"),
          answer(2, "Applied", "ALREADY_DONE: the entry is Applied"), answer(3, "Rejected", "Rejected")},
         StageDecision::reject,
         QStringLiteral("2 of 3 not done. NOT_FOUND: no entry 1  ALREADY_DONE: the entry is Applied")},
        {"a lower-case prefix is no code",
         {answer(1, "Applied", "note: posted late")},
         StageDecision::approve,
         QStringLiteral("1 approved.")},
        {"a code after text is no code",
         {answer(1, "Applied", "Posted ERR: none")},
         StageDecision::approve,
         QStringLiteral("1 approved.")},
        {"no rows", {}, StageDecision::approve, QStringLiteral("0 approved.")},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(outcomeText(each.rows, each.decision), each.expected) << each.name;
    }
}

} // namespace
