// Money, dates and quantities as the window writes them, by tables of cases.

#include "ui/figures.h"
#include "ui/quillset_app.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(Figures, AmountsAreGroupedTheIndianWay) {
    // The last three digits form one group and the digits before them go in pairs, so 123456789
    // splits into 12, 34, 56 and 789. The step from 99999.99 to 100000 is where the second comma
    // appears. A value that rounds to zero loses its sign: -0.001 gives "0.00". 0.125 is an exact
    // tie and goes up, but the double nearest 2.675 lies just below it and goes down.
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.50"},
        {999, "999.00"},
        {1000, "1,000.00"},
        {99999.99, "99,999.99"},
        {100000, "1,00,000.00"},
        {142711.8, "1,42,711.80"},
        {1250000, "12,50,000.00"},
        {123456789, "12,34,56,789.00"},
        {1234567890.12, "1,23,45,67,890.12"},
        {-0.5, "-0.50"},
        {-1234.5, "-1,234.50"},
        {-12345678, "-1,23,45,678.00"},
        {0, "0.00"},
        {-0.001, "0.00"},
        // Half away from zero, from the double's exact value.
        {0.125, "0.13"},
        {2.675, "2.67"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(figures::amount(value), QString::fromLatin1(expected)) << value;
    }
}

TEST(Figures, AmountsAsTheServiceSentThem) {
    // Numbers may arrive as text or as JSON numbers, with spaces around them. The whole text has
    // to be a number: "12 Nos" is kept whole, not cut to 12.
    const std::pair<Json, QString> cases[] = {
        {Json("1500.00"), QStringLiteral("1,500.00")},
        {Json("83292.3"), QStringLiteral("83,292.30")},
        {Json(1200), QStringLiteral("1,200.00")},
        {Json(" 25 "), QStringLiteral("25.00")},
        {Json("-7500"), QStringLiteral("-7,500.00")},
        // What is no number stays as the service wrote it.
        {Json("n/a"), QStringLiteral("n/a")},
        {Json(""), QString()},
        {Json("12 Nos"), QStringLiteral("12 Nos")},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(figures::amountOrAsSent(value), expected) << value.dump();
    }
    // Without a number amountOf gives an empty optional, so a caller can tell "no amount" from an
    // amount of zero.
    EXPECT_EQ(figures::amountOf(Json(true)), std::nullopt);
    EXPECT_EQ(figures::amountOf(Json(nullptr)), std::nullopt);
}

TEST(Figures, DatesAndQuantities) {
    // Reformatting needs a real calendar date and nothing after it. Month 13 and a date with a
    // time are handed back unchanged.
    const std::pair<const char*, const char*> dates[] = {
        {"2026-12-31", "31 Dec 2026"},
        {"2024-04-01", "01 Apr 2024"},
        {"31/12/2026", "31/12/2026"},
        {"2026-13-01", "2026-13-01"},
        {"2026-12-31T10:00:00", "2026-12-31T10:00:00"},
        {"", ""},
    };
    for (const auto& [text, expected] : dates) {
        EXPECT_EQ(figures::dateOrAsSent(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
    }
    // Trailing zeros are dropped, and negative zero must not show a minus sign.
    const std::pair<double, const char*> numbers[] = {
        {1.0, "1"}, {2.5, "2.5"}, {0.125, "0.125"}, {18.0, "18"}, {12.75, "12.75"}, {0.0, "0"}, {-0.0, "0"},
    };
    for (const auto& [value, expected] : numbers) {
        EXPECT_EQ(figures::plainNumber(value), QString::fromLatin1(expected)) << value;
    }
}

TEST(WindowPlace, TheFirstSizeFitsTheRoomAndMovesIntoIt) {
    struct Case {
        const char* name;
        QRect wanted;
        QRect available;
        QRect expected;
    };
    // The size is cut to the room first, then the corner is moved. In "too far right" 700 + 800
    // passes 1280, so x becomes 1280 - 800 = 480. In "narrow only" the width shrinks to 1024 while
    // the height of 720 fits into 744 and stays. On the second screen x moves up to 1920, where
    // that screen begins.
    const Case cases[] = {
        {"room enough", {10, 10, 1280, 720}, {0, 0, 1920, 1050}, {10, 10, 1280, 720}},
        // A 1440 by 900 screen at scale 2 has 720 by 450 for windows, less its panel.
        {"scale 2", {10, 10, 1280, 720}, {0, 0, 720, 426}, {0, 0, 720, 426}},
        {"narrow only", {10, 10, 1280, 720}, {0, 24, 1024, 744}, {0, 24, 1024, 720}},
        {"too far right", {700, 10, 800, 600}, {0, 0, 1280, 800}, {480, 10, 800, 600}},
        {"on a second screen", {10, 10, 1280, 720}, {1920, 0, 1280, 800}, {1920, 10, 1280, 720}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(fittedGeometry(each.wanted, each.available), each.expected) << each.name;
    }
}

} // namespace
