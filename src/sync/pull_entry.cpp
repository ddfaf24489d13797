/*
 * Builds the possible results of a write to Tally and turns the loosely typed payload of an entry
 * into checked values. Unreadable amounts and dates become 0 or nothing for the caller to judge,
 * while billsOf throws on allocations of the wrong shape.
 */
#include "sync/pull_entry.h"

#include "common/amount.h"
#include "common/failures.h"
#include "sync/voucher_pass.h"

#include <QRegularExpression>

#include <cmath>

TallyWrite TallyWrite::written(QString guid, std::optional<qint64> alterId) {
    return TallyWrite{
        .outcome = Outcome::written, .text = {}, .tallyGuid = std::move(guid), .alterId = alterId};
}

TallyWrite TallyWrite::refused(QString reason) {
    return TallyWrite{.outcome = Outcome::refused, .text = std::move(reason), .tallyGuid = {}, .alterId = {}};
}

TallyWrite TallyWrite::kept(QString result) {
    return TallyWrite{.outcome = Outcome::kept, .text = std::move(result), .tallyGuid = {}, .alterId = {}};
}

TallyWrite TallyWrite::unfound() {
    // Being a kept result, it is not reported as a refusal although no identity could be given.
    return kept(QStringLiteral("written; not found to report yet"));
}

namespace pulled {

QString textAt(const Json& object, std::string_view key) {
    return kovra_json::optionalText(kovra_json::member(object, key)).value_or(QString());
}

double amountOf(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return 0.0;
    }
    return amounts::cents(value);
}

std::optional<QDate> isoDate(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The pattern checks just the shape: "2024-02-30" passes it and is turned down here as no real
    // day.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString tagOf(const QString& entryId) {
    // The closing bracket keeps ids apart when narrations are searched: the tag of entry 1 is not
    // contained in that of entry 12.
    return VoucherPass::entryTag + entryId + QLatin1Char(']');
}

QString narrationWith(const QString& narration, const QString& tag) {
    return (narration + QLatin1Char(' ') + tag).trimmed();
}

BillAmounts billsOf(const Json& payload) {
    BillAmounts bills;
    const Json& notes = kovra_json::member(payload, "notes");
    if (!notes.is_object()) {
        return bills;
    }
    const Json& allocations = kovra_json::member(notes, "allocations");
    if (allocations.is_null()) {
        return bills;
    }
    if (!allocations.is_array()) {
        throw FormatFailure(QStringLiteral("An approved entry's invoice allocations are not a list"));
    }
    for (const Json& allocation : allocations) {
        if (!allocation.is_object()) {
            continue;
        }
        const double amount = amountOf(textAt(allocation, "amount"));
        // A zero, negative or unreadable amount is skipped before set, so it does not replace an
        // earlier one: INV1 with 100 and then INV1 with 0 stays at 100.
        if (amount > 0.0) {
            bills.set(textAt(allocation, "invoiceNumber"), amount);
        }
    }
    return bills;
}

} // namespace pulled
