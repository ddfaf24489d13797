/*
 * Pins how amounts are rounded, written and compared. A table of doubles drives twoDecimals, which
 * must round the value the double really holds, while cents is checked as rounding that yields a
 * double and agree as a comparison with a tolerance. The tests share no state, so they can run in
 * any order.
 */
#include "common/amount.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TwoDecimalsCase {
    double value;
    const char* expected;
};

class TwoDecimalsTest : public ::testing::TestWithParam<TwoDecimalsCase> {};

TEST_P(TwoDecimalsTest, RoundsTheExactValueHalfAwayFromZero) {
    // Converted to std::string so that the const char* is compared by its characters and not by
    // its address.
    EXPECT_EQ(amounts::twoDecimals(GetParam().value).toStdString(), GetParam().expected);
}

// The stored double decides, not the literal: 2.675 is held as about 2.6749999999999998 and so
// gives 2.67, and 9007199254740993 has no double of its own and becomes 9007199254740992. A
// negative value that rounds to zero loses its minus sign, as -0.004 shows.
INSTANTIATE_TEST_SUITE_P(Amounts, TwoDecimalsTest,
                         ::testing::Values(TwoDecimalsCase{0.0, "0.00"}, TwoDecimalsCase{1000.0, "1000.00"},
                                           TwoDecimalsCase{-1000.0, "-1000.00"},
                                           // exact ties go away from zero, unlike printf
                                           TwoDecimalsCase{0.125, "0.13"}, TwoDecimalsCase{-0.125, "-0.13"},
                                           TwoDecimalsCase{0.375, "0.38"}, TwoDecimalsCase{2.5, "2.50"},
                                           // these are just below the tie in binary
                                           TwoDecimalsCase{2.675, "2.67"}, TwoDecimalsCase{1.005, "1.00"},
                                           TwoDecimalsCase{1.015, "1.01"}, TwoDecimalsCase{0.995, "0.99"},
                                           TwoDecimalsCase{1.115, "1.11"},
                                           // and these just above it
                                           TwoDecimalsCase{8.345, "8.35"}, TwoDecimalsCase{1.625, "1.63"},
                                           TwoDecimalsCase{99.999, "100.00"}, TwoDecimalsCase{0.004, "0.00"},
                                           TwoDecimalsCase{-0.004, "0.00"}, TwoDecimalsCase{-0.0, "0.00"},
                                           TwoDecimalsCase{252332.5, "252332.50"},
                                           TwoDecimalsCase{123456789012.345, "123456789012.35"},
                                           TwoDecimalsCase{9007199254740993.0, "9007199254740992.00"},
                                           TwoDecimalsCase{1e21, "1000000000000000000000.00"},
                                           TwoDecimalsCase{5e-324, "0.00"}));

TEST(TwoDecimals, NeverWritesANonNumber) {
    EXPECT_EQ(amounts::twoDecimals(std::numeric_limits<double>::quiet_NaN()).toStdString(), "0.00");
    EXPECT_EQ(amounts::twoDecimals(std::numeric_limits<double>::infinity()).toStdString(), "0.00");
}

TEST(Cents, RoundsInDoubleArithmetic) {
    // 0.125 is 12.5 cents, a tie, which goes away from zero to 13 with either sign.
    EXPECT_DOUBLE_EQ(amounts::cents(0.125), 0.13);
    EXPECT_DOUBLE_EQ(amounts::cents(-0.125), -0.13);
    EXPECT_DOUBLE_EQ(amounts::cents(10.004), 10.0);
    EXPECT_DOUBLE_EQ(amounts::cents(1180.0), 1180.0);
}

TEST(Agree, ToleratesHalfACent) {
    EXPECT_TRUE(amounts::agree(100.0, 100.005));
    EXPECT_TRUE(amounts::agree(100.005, 100.0));
    EXPECT_FALSE(amounts::agree(100.0, 100.0051));
    // In doubles 0.1 + 0.2 comes out slightly above 0.3, so a plain == would fail here.
    EXPECT_TRUE(amounts::agree(0.1 + 0.2, 0.3));
}

} // namespace
