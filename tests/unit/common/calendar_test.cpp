/*
 * Checks how a date is built from a year, month and day that may lie outside their usual ranges,
 * and how months and dates are written as text. makeDate carries surplus or missing months and
 * days into the neighbouring months and years, and gives an empty optional when the result leaves
 * the years 1 to 9999. Dates that exist are checked from a table, absent ones in a test of their
 * own.
 */
#include "common/calendar.h"

#include <gtest/gtest.h>

namespace {

struct RollOverCase {
    int year;
    int month;
    int day;
    QDate expected;
};

class RollOverTest : public ::testing::TestWithParam<RollOverCase> {};

TEST_P(RollOverTest, BuildsTheCalendarDate) {
    const RollOverCase& row = GetParam();
    const std::optional<QDate> date = calendar::makeDate(row.year, row.month, row.day);
    // Ends this case before the next line can dereference an empty optional.
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, row.expected) << date->toString(Qt::ISODate).toStdString();
}

// Months carry first, then days. For 2024, 99, 99: month 99 is 98 months after January 2024, which
// is March 2032; day 99 counted from there passes 31 days of March, 30 of April and 31 of May,
// leaving 7 June 2032.
INSTANTIATE_TEST_SUITE_P(
    Calendar, RollOverTest,
    ::testing::Values(RollOverCase{2024, 4, 1, QDate(2024, 4, 1)},
                      RollOverCase{2025, 4, 0, QDate(2025, 3, 31)},  // day 0: last day of the month before
                      RollOverCase{2025, 3, 0, QDate(2025, 2, 28)},  // a year after 1 March 2024
                      RollOverCase{2025, 2, 28, QDate(2025, 2, 28)}, // a year after 29 February 2024
                      RollOverCase{2025, 1, 0, QDate(2024, 12, 31)}, // rolls back into the previous year
                      RollOverCase{2024, 13, 1, QDate(2025, 1, 1)},  // month 13
                      RollOverCase{2024, 0, 1, QDate(2023, 12, 1)},  // month 0
                      RollOverCase{2024, 2, 30, QDate(2024, 3, 1)},  // 30 February in a leap year
                      RollOverCase{2023, 2, 29, QDate(2023, 3, 1)},
                      RollOverCase{2024, 12, 32, QDate(2025, 1, 1)},
                      RollOverCase{2024, 99, 99, QDate(2032, 6, 7)},
                      RollOverCase{987, 6, 15, QDate(987, 6, 15)}, RollOverCase{1, 1, 1, QDate(1, 1, 1)},
                      RollOverCase{9999, 12, 31, QDate(9999, 12, 31)}));

TEST(Calendar, DatesOutsideTheYearsOneToNineThousandAreAbsent) {
    EXPECT_FALSE(calendar::makeDate(0, 6, 1).has_value());
    EXPECT_FALSE(calendar::makeDate(1, 1, 0).has_value());
    // Month 13 carries into January 10000: the rolled date must be in range, not just the year
    // passed in.
    EXPECT_FALSE(calendar::makeDate(9999, 13, 1).has_value());
    EXPECT_FALSE(calendar::makeDate(10000, 1, 1).has_value());
    // far out of range without overflowing
    EXPECT_FALSE(calendar::makeDate(2147483647, 2147483647, 2147483647).has_value());
    EXPECT_FALSE(calendar::makeDate(-2147483647, -2147483647, -2147483647).has_value());
    // but a year past the range that rolls back into it is a date
    EXPECT_EQ(calendar::makeDate(10000, 1, 0), QDate(9999, 12, 31));
}

TEST(Calendar, MonthAbbreviationsAreFixedEnglish) {
    const char* expected[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(calendar::monthAbbreviation(month).toStdString(), expected[month - 1]);
    }
    // Months do not roll over here as they do in makeDate; outside 1 to 12 the text is empty.
    EXPECT_TRUE(calendar::monthAbbreviation(0).isEmpty());
    EXPECT_TRUE(calendar::monthAbbreviation(13).isEmpty());
}

TEST(Calendar, DashedDatesPadEveryPart) {
    EXPECT_EQ(calendar::dashed(QDate(2024, 4, 1)).toStdString(), "2024-04-01");
    EXPECT_EQ(calendar::dashed(QDate(987, 12, 31)).toStdString(), "0987-12-31");
}

} // namespace
