#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallysim {

// A calendar date as Tally keeps it: no time of day, written as eight digits in its XML.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    // Built with roll-over: day 0 is the last day of the previous month, month 13 January of the next year.
    [[nodiscard]] static Date rolled(int year, int month, int day);
    [[nodiscard]] static Date fromSerial(long serial);
    // Eight digits, yyyymmdd; absent for anything else or a day that does not exist.
    [[nodiscard]] static std::optional<Date> fromYmd(std::string_view text);
    // A TDL date constant's text: "1-Apr-2024" (month names in English, any case, three letters or more).
    [[nodiscard]] static std::optional<Date> fromTdl(std::string_view text);

    [[nodiscard]] long serial() const; // days since 1970-01-01
    [[nodiscard]] std::string ymd() const;
    // The way Tally shows a date in its messages: "1-Apr-2024".
    [[nodiscard]] std::string tdl() const;
    [[nodiscard]] Date plusDays(long days) const { return fromSerial(serial() + days); }
    [[nodiscard]] static int daysInMonth(int year, int month);

    auto operator<=>(const Date&) const = default;
};

} // namespace tallysim
