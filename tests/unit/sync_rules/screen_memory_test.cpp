/*
 * Checks the memory that decides whether a voucher's MASTERID counts as old, and the text it is
 * stored as. A memory goes from empty, or cut off at a number, to filled with the set of ids that
 * were read, and that set then decides instead of the cutoff. The stored form must read back to an
 * equal memory, and text of another shape must be refused with a FormatFailure instead of being
 * taken as an empty memory.
 */
#include "common/failures.h"
#include "sync/screen_sync.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

// Found by argument lookup, so a failed comparison shows the memory in its stored form.
void PrintTo(const ScreenMemory& memory, std::ostream* out) {
    *out << memory.stored().toStdString();
}

namespace {

// An absent set and an empty one are different states: without a set the cutoff decides, while an
// empty set means that no id is old.
ScreenMemory memoryOf(std::optional<qint64> cutoff, std::optional<QSet<qint64>> old,
                      QMap<QString, qint64> sent = {}) {
    ScreenMemory memory;
    memory.cutoff = cutoff;
    memory.old = std::move(old);
    memory.sent = std::move(sent);
    return memory;
}

TEST(ScreenMemory, IsOldByTheSetWhenThereIsOneElseByTheCutoff) {
    struct Case {
        const char* label;
        ScreenMemory memory;
        qint64 masterId;
        bool old;
    };
    // The set overrides the cutoff in both directions: with cutoff 500 and the set 3 and 7, id 4
    // is not old although it is below the cutoff; with cutoff 5, id 700 is old because it is in
    // the set.
    const std::vector<Case> cases{
        {"an empty memory counts everything as old", {}, 1, true},
        {"an empty memory, a large MASTERID", {}, 9'000'000'000, true},
        {"at the cutoff", memoryOf(500, std::nullopt), 500, true},
        {"past the cutoff", memoryOf(500, std::nullopt), 501, false},
        {"below the cutoff", memoryOf(500, std::nullopt), 3, true},
        {"in the set", memoryOf(500, QSet<qint64>{3, 7}), 7, true},
        {"not in the set, below the cutoff", memoryOf(500, QSet<qint64>{3, 7}), 4, false},
        {"in the set, past the cutoff", memoryOf(5, QSet<qint64>{3, 700}), 700, true},
        {"an empty set", memoryOf(0, QSet<qint64>{}), 0, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(item.memory.isOld(item.masterId), item.old) << item.label;
    }
}

TEST(ScreenMemory, FillSetsTheCutoffOnceAndTheSetOfWhatWasRead) {
    ScreenMemory fresh;
    EXPECT_FALSE(fresh.filled());
    // A fill that read nothing still counts as filled, since it leaves an empty set and not an
    // absent one.
    fresh.fill(0, {});
    EXPECT_EQ(fresh, memoryOf(0, QSet<qint64>{}));
    EXPECT_TRUE(fresh.filled());

    ScreenMemory cut = memoryOf(500, std::nullopt, {{"g-1", 12}});
    // The cutoff of 500 stays although 900 is passed, and the record of what was sent is kept;
    // only the set is new.
    cut.fill(900, {100, 900});
    EXPECT_EQ(cut, memoryOf(500, QSet<qint64>{100, 900}, {{"g-1", 12}}));
    EXPECT_FALSE(cut.isOld(501)); // neither past nor in the set: what Tally did not hold at the fill
}

TEST(ScreenMemory, StoredFormHasItsMembersInOrder) {
    // A QSet has no order of its own, so the ids must be sorted for the text to be predictable: 9,
    // -2, 3 is stored as -2, 3, 9. Quotes in a GUID are escaped, while a letter outside ASCII is
    // written as itself.
    const std::vector<std::pair<ScreenMemory, QString>> cases{
        {{}, R"({"cutoff":null,"old":null,"sent":{}})"},
        {memoryOf(500, std::nullopt), R"({"cutoff":500,"old":null,"sent":{}})"},
        {memoryOf(9, QSet<qint64>{9, -2, 3, 4'000'000'000'000}, {{"b-guid", 7}, {"a-guid", 0}}),
         R"({"cutoff":9,"old":[-2,3,9,4000000000000],"sent":{"a-guid":0,"b-guid":7}})"},
        {memoryOf(std::nullopt, QSet<qint64>{}, {{QStringLiteral(u"gu\u00efd \"q\""), 1}}),
         QStringLiteral(u"{\"cutoff\":null,\"old\":[],\"sent\":{\"gu\u00efd \\\"q\\\"\":1}}")},
    };
    for (const auto& [memory, text] : cases) {
        EXPECT_EQ(memory.stored(), text);
        EXPECT_EQ(ScreenMemory::fromStored(memory.stored()), memory) << text.toStdString();
    }
}

TEST(ScreenMemory, ReadsWhatIsThereAndTakesMissingOrNullAsAbsent) {
    // The members may come in any order, a repeated id collapses in the set, and an unknown member
    // is ignored. The last case is the largest signed 64-bit number, which must survive without
    // rounding.
    const std::vector<std::pair<QString, ScreenMemory>> cases{
        {"{}", {}},
        {R"({"cutoff":null,"old":null,"sent":null})", {}},
        {R"({"cutoff":500,"old":null})", memoryOf(500, std::nullopt)},
        {R"({"sent":{"g":4},"old":[1,1,2],"cutoff":0})", memoryOf(0, QSet<qint64>{1, 2}, {{"g", 4}})},
        {R"({"cutoff":-3,"old":[],"extra":"kept by nobody"})", memoryOf(-3, QSet<qint64>{})},
        // A GUID without a value was never recorded as proposed.
        {R"({"sent":{"g-1":null,"g-2":12}})", memoryOf(std::nullopt, std::nullopt, {{"g-2", 12}})},
        {R"(  {"cutoff": 9223372036854775807}  )", memoryOf(9223372036854775807LL, std::nullopt)},
    };
    for (const auto& [text, memory] : cases) {
        EXPECT_EQ(ScreenMemory::fromStored(text), memory) << text.toStdString();
    }
    // A null set leaves the cutoff in charge after reading, so 500 is old and 501 is not.
    const ScreenMemory cut = ScreenMemory::fromStored(R"({"cutoff":500,"old":null})");
    EXPECT_FALSE(cut.isOld(501));
    EXPECT_TRUE(cut.isOld(500));
}

TEST(ScreenMemory, RefusesStoredTextOfAnyOtherShape) {
    // 5000 objects opened one inside the other and never closed: the reader has to answer with its
    // usual failure at this depth too.
    QString deep;
    for (int level = 0; level < 5000; ++level) {
        deep += QStringLiteral("{\"a\":");
    }
    // Null is accepted for a member but not as the whole text. Numbers must be written as
    // integers, so even 500.0 is refused, and the two long cutoffs lie one past either end of the
    // signed 64-bit range.
    const std::vector<QString> cases{
        "",
        "not json",
        "{",
        R"({"cutoff":1} trailing)",
        "[]",
        "42",
        "null",
        R"("{}")",
        R"({"cutoff":"500"})",
        R"({"cutoff":5.5})",
        R"({"cutoff":500.0})",
        R"({"cutoff":true})",
        R"({"cutoff":[500]})",
        R"({"cutoff":9223372036854775808})",
        R"({"cutoff":-9223372036854775809})",
        R"({"old":{}})",
        R"({"old":5})",
        R"({"old":"1,2"})",
        R"({"old":[1,"2"]})",
        R"({"old":[1.5]})",
        R"({"old":[null]})",
        R"({"old":[[1]]})",
        R"({"old":[18446744073709551615]})",
        R"({"sent":[]})",
        R"({"sent":"g"})",
        R"({"sent":{"g":"12"}})",
        R"({"sent":{"g":1.5}})",
        R"({"sent":{"g":{}}})",
        R"({"sent":{"g":true}})",
        deep,
    };
    for (const QString& text : cases) {
        try {
            const ScreenMemory memory = ScreenMemory::fromStored(text);
            // The text is cut to 60 characters because the nested case is 25,000 long.
            ADD_FAILURE() << "read " << text.left(60).toStdString() << " as "
                          << memory.stored().toStdString();
        } catch (const FormatFailure& refused) {
            // The fixed opening shows that the failure speaks of the stored memory and is not a
            // bare parser message.
            EXPECT_TRUE(refused.message().startsWith(QStringLiteral("The stored staging memory ")))
                << refused.message().toStdString();
        }
    }
}

TEST(ScreenMemory, OutcomeTexts) {
    EXPECT_EQ(screenOutcomeText(ScreenOutcome::done), QStringLiteral("done"));
    EXPECT_EQ(screenOutcomeText(ScreenOutcome::failed), QStringLiteral("failed"));
    EXPECT_EQ(screenOutcomeText(ScreenOutcome::skipped), QStringLiteral("skipped"));
    EXPECT_EQ(screenOutcomeText(ScreenOutcome::other), QStringLiteral("other"));
}

} // namespace
