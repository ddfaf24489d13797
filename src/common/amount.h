#pragma once

#include <QString>

namespace amounts {

// Exactly two decimals, rounded half away from zero from the double's exact decimal value:
// 0.125 gives "0.13", 2.675 (really 2.67499...) gives "2.67", -0.125 gives "-0.13". A value that rounds
// to zero is written "0.00" without a sign. printf's "%.2f" rounds ties to even and is not used.
[[nodiscard]] QString twoDecimals(double value);

// round(value × 100) / 100 in double arithmetic, half away from zero.
[[nodiscard]] double cents(double value);

// Totals agree when they differ by no more than 0.005.
[[nodiscard]] bool agree(double first, double second);

} // namespace amounts
