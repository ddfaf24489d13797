/*
 * Turns doubles into two-decimal text and compares them to half a hundredth. twoDecimals splits a
 * double into its exact binary parts and rounds in 128-bit integers, so no floating-point error
 * enters; fromCents then places the point and sign.
 */
#include "common/amount.h"

#include <cmath>
#include <cstdint>

namespace amounts {

namespace {

__extension__ typedef unsigned __int128 Wide;

QString fromCents(Wide magnitude, bool negative) {
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<char16_t>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    // At least three digits leave one before the point: 5 becomes "005", then "0.05".
    while (digits.size() < 3) {
        digits.prepend(QLatin1Char('0'));
    }
    digits.insert(digits.size() - 2, QLatin1Char('.'));
    const bool zero = digits == QLatin1String("0.00");
    return (negative && !zero) ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString twoDecimals(double value) {
    if (!std::isfinite(value)) {
        return QStringLiteral("0.00");
    }
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e20) {
        // Past 2^53 every double is a whole number; its decimal digits are exact.
        return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude, 'f', 0) +
               QStringLiteral(".00");
    }
    // magnitude = mantissa × 2^exponent exactly, with a 53-bit mantissa.
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    // Under 2^60; below 1e20 the exponent is at most 14, so the left shift further down fits 128
    // bits.
    const Wide hundredfold = static_cast<Wide>(mantissa) * 100U;
    if (exponent >= 0) {
        return fromCents(hundredfold << exponent, negative);
    }
    const int shift = -exponent;
    // A hundredfold under 2^60 shifted this far is well below half a cent.
    if (shift >= 127) {
        return fromCents(0, negative);
    }
    // For 0.125 the mantissa is 2^52 and shift 55: 12.5 cents gives whole 12 and a remainder equal
    // to half, so 13.
    const Wide whole = hundredfold >> shift;
    const Wide remainder = hundredfold - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    return fromCents(remainder >= half ? whole + 1 : whole, negative);
}

double cents(double value) {
    return std::round(value * 100.0) / 100.0;
}

bool agree(double first, double second) {
    return std::fabs(first - second) <= 0.005;
}

} // namespace amounts
