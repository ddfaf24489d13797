/*
 * Turns a service value into display text by trying it as a whole number first and falling back to
 * the text as it came. The JSON overload reduces its value to an optional text and hands it to the
 * other one, so both follow the same rules.
 */
#include "ui/server_time.h"

#include "ui/theme.h"

#include <QDateTime>

namespace {

constexpr qint64 smallestStamp = 100'000'000'000;
constexpr qint64 millisecondsPerDay = 86'400'000;

// A whole decimal integer: an optional minus and digits, nothing else.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    // toLongLong() tolerates surrounding spaces and a leading plus, so " 5" and "+5" are turned
    // down here.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.front() == u'+') {
        return std::nullopt;
    }
    return number;
}

} // namespace

QString serverTime(const std::optional<QString>& value) {
    if (!value) {
        return QStringLiteral("-");
    }
    const std::optional<qint64> number = wholeNumber(*value);
    // A smaller number, such as 4711, stays as it is, and so does a negative one.
    if (!number || *number < smallestStamp) {
        return *value;
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*number, Qt::UTC).toLocalTime();
    if (!local.isValid()) {
        return *value;
    }
    return *number % millisecondsPerDay == 0 ? theme::dayText(local.date()) : theme::dayAndTimeText(local);
}

QString serverTime(const Json& value) {
    if (value.is_null()) {
        return serverTime(std::optional<QString>());
    }
    return serverTime(std::optional<QString>(kovra_json::textOf(value)));
}
