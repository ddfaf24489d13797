#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace calendar {

// A calendar date built with roll-over, as calendar arithmetic does: day 0 is the last day of the
// previous month, month 13 is January of the next year, 30 February 2024 is 1 March 2024. Absent when
// the date falls outside the years 1 to 9999.
[[nodiscard]] std::optional<QDate> makeDate(int year, int month, int day);

// Fixed English month abbreviations, "Jan" to "Dec", whatever the system's language.
[[nodiscard]] QString monthAbbreviation(int month);

// Four-digit year, two-digit month and two-digit day joined by hyphens: 2024-04-01.
[[nodiscard]] QString dashed(QDate date);

} // namespace calendar
