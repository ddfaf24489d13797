/*
 * Formats amounts, dates and quantities for display. Text and JSON amounts are first read as a
 * number and then share one formatter; what cannot be read comes back absent, or as it was sent
 * from the OrAsSent functions.
 */
#include "ui/figures.h"

#include "common/amount.h"
#include "ui/theme.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace figures {

namespace {

// "1234567" as "12,34,567": three digits at the right, then groups of two.
QString groupedWhole(const QString& digits) {
    if (digits.size() <= 3) {
        return digits;
    }
    QString grouped = digits.right(3);
    // For "1234567" the text grows from "567" to "34,567" to "12,34,567"; the clamp to 0 allows a
    // single leading digit, as in "1,23,456".
    for (qsizetype end = digits.size() - 3; end > 0; end -= 2) {
        const qsizetype start = std::max<qsizetype>(0, end - 2);
        grouped.prepend(digits.mid(start, end - start) + u',');
    }
    return grouped;
}

std::optional<double> numberIn(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // "nan" and "inf" can parse as numbers, so they are turned away here.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString amount(double value) {
    const QString plain = amounts::twoDecimals(value);
    const bool negative = plain.startsWith(u'-');
    // The sign comes off before grouping, or "-123" would become "-,123".
    const QString unsignedText = negative ? plain.mid(1) : plain;
    const qsizetype point = unsignedText.indexOf(u'.');
    return (negative ? QStringLiteral("-") : QString()) + groupedWhole(unsignedText.left(point)) +
           unsignedText.mid(point);
}

std::optional<QString> amountOf(const QString& text) {
    if (const std::optional<double> value = numberIn(text)) {
        return amount(*value);
    }
    return std::nullopt;
}

std::optional<QString> amountOf(const Json& value) {
    if (!value.is_number() && !value.is_string()) {
        return std::nullopt;
    }
    return amountOf(kovra_json::textOf(value));
}

QString amountOrAsSent(const QString& text) {
    return amountOf(text).value_or(text);
}

QString amountOrAsSent(const Json& value) {
    return amountOf(value).value_or(kovra_json::textOf(value));
}

QString dateOrAsSent(const QString& text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // A longer text, such as a date with a time, stays whole.
    return date.isValid() && text.size() == 10 ? theme::dayText(date) : text;
}

QString plainNumber(double value) {
    QString text = QString::number(std::round(value * 1000.0) / 1000.0, 'f', 3);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    // -0.0001 rounds to negative zero, which should show no sign.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace figures
