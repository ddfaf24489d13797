#pragma once

#include "api/kovra_json.h"

#include <QString>

#include <optional>

// Money, dates and quantities as an accountant in India reads them, wherever the window shows one:
// amounts with two decimals in Indian digit grouping (1,42,711.80; 12,50,000.00), calendar dates as the
// rest of the window writes them (31 Dec 2026), quantities and rates without trailing zeros.
namespace figures {

// The amount with two decimals, rounded half away from zero, its whole part grouped the Indian way: the
// last three digits, then pairs (-12,34,56,789.00).
[[nodiscard]] QString amount(double value);
// An amount the service or Tally sent as a number or as text; absent when it is not a number.
[[nodiscard]] std::optional<QString> amountOf(const Json& value);
[[nodiscard]] std::optional<QString> amountOf(const QString& text);
// The amount when it is one, else the value as it was sent: nothing the service wrote is lost.
[[nodiscard]] QString amountOrAsSent(const Json& value);
[[nodiscard]] QString amountOrAsSent(const QString& text);

// A date written yyyy-MM-dd as "31 Dec 2026"; any other text as it is.
[[nodiscard]] QString dateOrAsSent(const QString& text);

// A quantity or a rate: at most three decimals, without trailing zeros (1, 2.5, 0.125).
[[nodiscard]] QString plainNumber(double value);

} // namespace figures
