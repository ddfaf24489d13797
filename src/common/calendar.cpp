/*
 * Builds dates from out-of-range parts and writes them in fixed forms. makeDate first folds the
 * month into a year and a month of 1 to 12, then counts days from the first of that month as a
 * Julian day, so excess days roll over by plain addition.
 */
#include "common/calendar.h"

#include <array>

namespace calendar {

namespace {

constexpr int firstYear = 1;
constexpr int lastYear = 9999;

// C++ division truncates towards zero; rounding down makes -1 / 12 give -1, which month 0 needs.
long long floorDiv(long long value, long long divisor) {
    const long long quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Julian day number of the first of a month in the proleptic Gregorian calendar, with astronomical year
// numbering, so that the arithmetic needs no special case around year 0.
long long firstOfMonthJulianDay(long long year, long long month) {
    // 1 for January and February, else 0: they count as months 10 and 11 of the year before, which
    // puts the leap day last.
    const long long a = floorDiv(14 - month, 12);
    const long long y = year + 4800 - a;
    const long long m = month + 12 * a - 3;
    return 1 + floorDiv(153 * m + 2, 5) + 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) -
           32045;
}

} // namespace

std::optional<QDate> makeDate(int year, int month, int day) {
    const long long monthIndex = static_cast<long long>(month) - 1;
    const long long fullYear = year + floorDiv(monthIndex, 12);
    // Month 0 has index -1, so it becomes month 12 of the year before.
    const long long monthOfYear = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    const long long julianDay =
        firstOfMonthJulianDay(fullYear, monthOfYear) + static_cast<long long>(day) - 1;
    const QDate result = QDate::fromJulianDay(julianDay);
    if (!result.isValid() || result.year() < firstYear || result.year() > lastYear) {
        return std::nullopt;
    }
    return result;
}

QString monthAbbreviation(int month) {
    static const std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) {
        return {};
    }
    return QString::fromLatin1(names[static_cast<size_t>(month - 1)]);
}

QString dashed(QDate date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace calendar
