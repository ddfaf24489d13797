/*
 * Reads request bodies and loosely typed values, and writes amounts as text. The typed getters of
 * RequestFields are strict: a missing key or a wrong JSON type ends in a Refusal with status 400.
 * The loose readers instead return an absent value and leave the decision to the caller.
 */
#include "request_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kovrasim {

void badField(const std::string& key, const std::string& expected) {
    throw Refusal("Bad request: \"" + key + "\" must be " + expected, 400);
}

const Json& RequestFields::member(const std::string& key) const {
    const auto found = body.find(key);
    if (found == body.end()) {
        throw Refusal("Bad request: \"" + key + "\" is missing", 400);
    }
    return *found;
}

std::int64_t RequestFields::integer(const std::string& key) const {
    const Json& value = member(key);
    if (!value.is_number_integer()) {
        badField(key, "an integer");
    }
    return value.get<std::int64_t>();
}

// Only a missing key gives an empty result. A key present with null goes on to integer and is
// refused.
std::optional<std::int64_t> RequestFields::optionalInteger(const std::string& key) const {
    if (!has(key)) {
        return std::nullopt;
    }
    return integer(key);
}

std::string RequestFields::text(const std::string& key) const {
    const Json& value = member(key);
    if (!value.is_string()) {
        badField(key, "text");
    }
    return value.get<std::string>();
}

std::optional<std::string> RequestFields::optionalText(const std::string& key) const {
    if (!has(key)) {
        return std::nullopt;
    }
    return text(key);
}

std::optional<std::string> RequestFields::textOrNull(const std::string& key) const {
    const Json& value = member(key);
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        badField(key, "text or null");
    }
    return value.get<std::string>();
}

bool RequestFields::truth(const std::string& key) const {
    const Json& value = member(key);
    if (!value.is_boolean()) {
        badField(key, "true or false");
    }
    return value.get<bool>();
}

const Json& RequestFields::array(const std::string& key) const {
    const Json& value = member(key);
    if (!value.is_array()) {
        badField(key, "an array");
    }
    return value;
}

bool isIsoDate(const std::string& text) {
    // The length is tested first so that the fixed positions exist; the digit test below then
    // keeps std::stoi from throwing.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
            return false;
        }
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 divides by 4 and not by 100, so its February has 29 days; 1900 divides by 100 but not
    // by 400 and keeps 28.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = month == 2 && leap ? 29 : monthDays[month - 1];
    return day <= last;
}

// Blanks inside the name stay: " Bank Accounts " gives "bank accounts". A name of blanks alone
// gives an empty key.
std::string nameKey(const std::string& name) {
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = name.find_last_not_of(" \t\r\n");
    std::string key = name.substr(first, last - first + 1);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::optional<std::int64_t> looseInteger(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string& digits = value.get_ref<const std::string&>();
    std::int64_t parsed = 0;
    // from_chars skips no leading blanks and stops at the first character it cannot use, so the
    // whole text must be consumed: "17" gives 17, while "17 " and "12.5" are absent. A value
    // beyond 64 bits reports an error and is absent too.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<double> looseNumber(const Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string& digits = value.get_ref<const std::string&>();
    double parsed = 0;
    // "2500.00" gives 2500, while "1,200" stops at the comma and is absent.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return parsed;
}

std::string money(double value) {
    char buffer[64];
    // Half a cent rounds away from zero: 0.125 becomes 12.5 cents, then 13, and prints as "0.13".
    const double cents = std::round(value * 100.0) / 100.0;
    // -0.004 rounds to negative zero, which would print as "-0.00"; it compares equal to 0, so a
    // plain 0.0 is printed.
    std::snprintf(buffer, sizeof buffer, "%.2f", cents == 0 ? 0.0 : cents);
    return buffer;
}

} // namespace kovrasim
