/*
 * Exercises the helpers that make text fit to store, compare, show or send. The UTF-8 repair runs
 * over a table of byte strings, each checked for the repaired bytes and for agreement with the
 * validity test. The plain tests cover name keys, cutting by UTF-16 units, flattening to one line,
 * and cutting to the service's limit. The two cuts use different measures: truncated counts UTF-16
 * units, fittedForService is held to bytes and characters.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

struct RepairCase {
    const char* name;
    QByteArray input;
    QByteArray expected;
};

// U+FFFD, the replacement character, in its three UTF-8 bytes.
const QByteArray fffd("\xEF\xBF\xBD");

class RepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, ReplacesEachMaximalInvalidSubpart) {
    const RepairCase& row = GetParam();
    // Compared as hex text so that a failure prints readable bytes, including those that are not
    // valid text.
    EXPECT_EQ(text::repairedUtf8(row.input).toHex(' ').toStdString(), row.expected.toHex(' ').toStdString());
    // Ties the two functions together: input is valid exactly when the repair leaves it unchanged.
    EXPECT_EQ(text::isValidUtf8(row.input), row.input == row.expected);
    EXPECT_TRUE(text::isValidUtf8(text::repairedUtf8(row.input)));
}

// The number of replacements follows how far a sequence was still possible. E2 82 is a good start
// of three bytes, so when cut off it gives one. E0 cannot be followed by 80, so E0 80 AF gives
// three, one for each byte; F4 90 80 80 lies past U+10FFFF and gives four. Some rows put bad bytes
// after sixteen or more ASCII bytes, so that a fast path for ASCII would be covered too. The last
// row passes its length because the input holds a zero byte, where a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Text, RepairTest,
    ::testing::Values(RepairCase{"ascii", "Cash Book", "Cash Book"}, RepairCase{"empty", "", ""},
                      RepairCase{"rupee", "\xE2\x82\xB9 100", "\xE2\x82\xB9 100"},
                      RepairCase{"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      RepairCase{"lone_continuation", "a\x80z", "a" + fffd + "z"},
                      RepairCase{"latin1_byte", "Caf\xE9!", "Caf" + fffd + "!"},
                      RepairCase{"truncated_three_bytes", "x\xE2\x82", "x" + fffd},
                      RepairCase{"truncated_then_ascii", "\xE2\x82z", fffd + "z"},
                      RepairCase{"overlong_two_bytes", "\xC0\xAF", fffd + fffd},
                      RepairCase{"overlong_three_bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
                      RepairCase{"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
                      RepairCase{"past_10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
                      RepairCase{"byte_F5", "\xF5", fffd},
                      RepairCase{"latin1_after_a_long_ascii_run", "Sundry Debtors A/c \xE9 x",
                                 "Sundry Debtors A/c " + fffd + " x"},
                      RepairCase{"truncated_after_exactly_sixteen_ascii", "0123456789abcdef\xE2\x82",
                                 "0123456789abcdef" + fffd},
                      RepairCase{"rupee_between_long_ascii_runs",
                                 "Amount in words: \xE2\x82\xB9 one lakh only",
                                 "Amount in words: \xE2\x82\xB9 one lakh only"},
                      RepairCase{"byte_FF_FE_bom_of_utf16", QByteArray("\xFF\xFE<\x00", 4),
                                 fffd + fffd + QByteArray("<\x00", 2)}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// Only the ends are trimmed; the blank inside the name stays.
TEST(Text, NameKeyTrimsAndLowers) {
    EXPECT_EQ(text::nameKey(QStringLiteral("  HDFC Bank \t")).toStdString(), "hdfc bank");
}

TEST(Text, TruncationNeverSplitsASurrogatePair) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(text::truncated(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(text::truncated(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    // The text has four units, the last two being one pair. A limit of 3 would fall inside the
    // pair, so the cut moves back to 2.
    EXPECT_EQ(text::truncated(QStringLiteral("ab") + smile, 3), QStringLiteral("ab"));
    EXPECT_EQ(text::truncated(QStringLiteral("ab") + smile, 4), QStringLiteral("ab") + smile);
    EXPECT_EQ(text::truncated(smile, 0), QString());
}

TEST(Text, OneLineTurnsEveryBreakAndControlIntoASpace) {
    // Each control or break gives its own space, with no merging: the CR LF before "d" becomes two
    // spaces. U+0085, U+2028 and U+2029 count as breaks as well.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("a\nb\rc\r\nd"), QStringLiteral("a b c  d")},
        {QStringLiteral("tab\there"), QStringLiteral("tab here")},
        {QStringLiteral("esc\x1B[2J"), QStringLiteral("esc [2J")},
        {QStringLiteral("del\x7F"), QStringLiteral("del ")},
        {QStringLiteral("nel") + QChar(0x85), QStringLiteral("nel ")},
        {QStringLiteral("ls") + QChar(0x2028) + QStringLiteral("ps") + QChar(0x2029),
         QStringLiteral("ls ps ")},
        {QString::fromUtf8("\xE2\x82\xB9 1,500"), QString::fromUtf8("\xE2\x82\xB9 1,500")},
    };
    for (const auto& [value, line] : cases) {
        EXPECT_EQ(text::oneLine(value), line) << value.toStdString();
    }
}

TEST(Text, TextForTheServiceFitsItsLimitInCharactersAndInBytes) {
    const QString devanagari = QString::fromUtf8("\xE0\xA4\x95"); // three bytes
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // four bytes, two UTF-16 units
    struct Case {
        const char* name;
        QString value;
        qsizetype limit;
        QString expected;
    };
    // The byte count is what binds: 255 bytes hold 85 letters of three bytes. With a limit of 6,
    // "a" and one such letter take 4, and a second would make 7. A lone surrogate is counted as
    // the three bytes of its replacement, so after "a" it would need 4 and is dropped at 3.
    const Case cases[] = {
        {"short text whole", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"ASCII cut at the limit", QString(300, QLatin1Char('x')), 255, QString(255, QLatin1Char('x'))},
        {"200 Devanagari letters: 600 bytes", devanagari.repeated(200), 255, devanagari.repeated(85)},
        {"never inside a three-byte letter", QStringLiteral("a") + devanagari.repeated(3), 6,
         QStringLiteral("a") + devanagari},
        {"never inside a surrogate pair", QStringLiteral("ab") + smile, 5, QStringLiteral("ab")},
        {"a pair that fits in bytes", QStringLiteral("ab") + smile, 6, QStringLiteral("ab") + smile},
        {"a lone surrogate counts as its replacement", QStringLiteral("a") + QChar(0xD800), 3,
         QStringLiteral("a")},
        {"nothing fits in nothing", QStringLiteral("a"), 0, QString()},
    };
    for (const Case& each : cases) {
        const QString fitted = text::fittedForService(each.value, each.limit);
        EXPECT_EQ(fitted, each.expected) << each.name;
        // Checked besides the exact result, so that a wrongly written row cannot demand text over
        // the limit.
        EXPECT_LE(fitted.toUtf8().size(), each.limit) << each.name;
        EXPECT_LE(fitted.toUcs4().size(), each.limit) << each.name;
    }
}

} // namespace
