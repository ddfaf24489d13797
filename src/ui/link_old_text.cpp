/*
 * Turns the service's counts and rows for linking old entries into display text, keeping no state
 * between calls.
 */
#include "ui/link_old_text.h"

#include "ui/server_time.h"

#include <QRegularExpression>
#include <QStringList>

namespace link_old_text {

namespace {

// GUIDs identify records to the machines; the user recognises an entry by its date, number and kind.
bool looksLikeGuid(const Json& value) {
    // Compiled once and reused. Only the start is matched, so 1a2b3c4d-00ff- followed by anything
    // counts as a GUID.
    static const QRegularExpression guid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-"),
                                         QRegularExpression::CaseInsensitiveOption);
    return guid.match(kovra_json::textOf(value)).hasMatch();
}

} // namespace

qint64 toLink(const BackfillResult& result) {
    // With 10 candidates, 2 duplicates and 1 conflict this gives 7. The result is not held at
    // zero, so callers should test for a positive number.
    return result.count("candidates") - result.count("duplicate") - result.count("conflict");
}

QString countAsSent(const Json& counts, std::string_view name) {
    const std::optional<QString> sent = kovra_json::optionalText(kovra_json::member(counts, name));
    return sent.value_or(QStringLiteral("0"));
}

QString summary(const BackfillResult& result) {
    return QStringLiteral("Entries synced the old way: %1. To link: %2. Duplicates: %3. Conflicts: %4.")
        .arg(countAsSent(result.counts, "candidates"), QString::number(toLink(result)),
             countAsSent(result.counts, "duplicate"), countAsSent(result.counts, "conflict"));
}

QString rowText(const Json& row) {
    QStringList values;
    // A row that is not an object gives an empty string.
    if (row.is_object()) {
        for (const auto& [name, value] : row.items()) {
            if (!value.is_null() && !looksLikeGuid(value)) {
                values.append(serverTime(value));
            }
        }
    }
    return values.join(QStringLiteral("  ·  "));
}

} // namespace link_old_text
