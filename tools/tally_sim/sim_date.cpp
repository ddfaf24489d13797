/*
 * Converts dates between year-month-day fields, a count of days and two text forms, eight digits
 * and "1-Apr-2024". Date arithmetic goes through the day count: rolled and plusDays work out a
 * serial, and fromSerial turns it back into fields that exist in the calendar. The two parsers
 * return nothing on bad text instead of a partial date, and both check the day against
 * daysInMonth.
 */
#include "sim_date.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace tallysim {

namespace {

// Howard Hinnant's days-from-civil and its inverse, proleptic Gregorian.
long daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end and needs no special case.
    // For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and the result is
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

const std::array<const char*, 12> monthNames{"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};

std::optional<int> number(std::string_view text) {
    // Nine digits at most keep the value within an int; signs and blanks are refused by the digit
    // test below.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// The month must be 1 to 12, since it indexes the table unchecked; callers test it first. 2000 is
// a leap year, 1900 is not.
int Date::daysInMonth(int year, int month) {
    static const std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

Date Date::rolled(int year, int month, int day) {
    const int months = year * 12 + (month - 1);
    // Rounds down for months before year 0 too, where plain division would round towards zero.
    // Year 2024, month 13 gives months 24300, so y is 2025 and m is 1.
    const int y = months >= 0 ? months / 12 : (months - 11) / 12;
    const int m = months - y * 12 + 1;
    // Counting from the first of the month lets any day roll over: day 0 of March 2024 is 29
    // February.
    return fromSerial(daysFromCivil(y, m, 1) + day - 1);
}

// Undoes daysFromCivil step by step: serial 0 gives era 4, yoe 369, doy 306 and mp 10, which is 1
// January, and the year goes up by one because January belongs to the March-based year before.
Date Date::fromSerial(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return Date{y, m, d};
}

long Date::serial() const {
    return daysFromCivil(year, month, day);
}

std::optional<Date> Date::fromYmd(std::string_view text) {
    if (text.size() != 8) {
        return std::nullopt;
    }
    const auto y = number(text.substr(0, 4));
    const auto m = number(text.substr(4, 2));
    const auto d = number(text.substr(6, 2));
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) {
        return std::nullopt;
    }
    return Date{*y, *m, *d};
}

std::optional<Date> Date::fromTdl(std::string_view text) {
    const auto first = text.find('-');
    // Without a first dash the search must not go on, as npos + 1 wraps round to 0.
    const auto second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto d = number(text.substr(0, first));
    const auto y = number(text.substr(second + 1));
    const std::string_view monthText = text.substr(first + 1, second - first - 1);
    if (!d || !y || monthText.size() < 3) {
        return std::nullopt;
    }
    // Only the first three letters are compared, in lower case, so "APR" and "April" both match
    // "apr".
    std::string prefix;
    for (const char c : monthText.substr(0, 3)) {
        prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (std::size_t i = 0; i < monthNames.size(); ++i) {
        if (prefix == monthNames[i]) {
            const int m = static_cast<int>(i) + 1;
            if (*d < 1 || *d > daysInMonth(*y, m)) {
                return std::nullopt;
            }
            return Date{*y, m, *d};
        }
    }
    return std::nullopt;
}

std::string Date::ymd() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

// The month must be 1 to 12 here, so a default Date with month 0 cannot be written this way.
std::string Date::tdl() const {
    std::string name = monthNames[static_cast<std::size_t>(month - 1)];
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return std::to_string(day) + "-" + name + "-" + std::to_string(year);
}

} // namespace tallysim
