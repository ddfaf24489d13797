/*
 * Reads the loosely typed payload of an approved entry into checked values, and builds the results
 * that say what became of it in Tally. Unusable input comes back as 0, an absent value or a
 * refusal text, which the caller turns into a refusal; only allocations of the wrong shape throw.
 * The tag built from the entry's id ends the narration, and a later run recognises the voucher by
 * it.
 */
#include "sync/pull_entry.h"

#include "common/amount.h"
#include "common/failures.h"
#include "sync/voucher_pass.h"

#include <QRegularExpression>

#include <cmath>

TallyWrite TallyWrite::written(QString guid, std::optional<qint64> alterId) {
    return TallyWrite{.outcome = Outcome::written, .tallyGuid = std::move(guid), .alterId = alterId};
}

TallyWrite TallyWrite::refused(QString reason) {
    return TallyWrite{.outcome = Outcome::refused, .text = std::move(reason)};
}

// The flag makes PullApproved::report confirm that the company is still open before the refusal is
// sent.
TallyWrite TallyWrite::refusedByTally(QString reason) {
    TallyWrite write = refused(std::move(reason));
    write.restsOnTally = true;
    return write;
}

TallyWrite TallyWrite::kept(QString result) {
    return TallyWrite{.outcome = Outcome::kept, .text = std::move(result)};
}

// Built as kept, so report() returns the text without telling the service, and the entry remains
// there for the next run.
TallyWrite TallyWrite::unfound() {
    return kept(QStringLiteral("written; not found to report yet"));
}

namespace pulled {

QString textAt(const Json& object, std::string_view key) {
    return kovra_json::optionalText(kovra_json::member(object, key)).value_or(QString());
}

namespace {

// Ten thousand crore rupees in paise: far beyond any voucher, and far within the paise a double holds
// exactly.
constexpr double mostPaise = 1e13;

const QStringList tallysOwnTypes{
    QStringLiteral("Contra"),         QStringLiteral("Credit Note"),    QStringLiteral("Debit Note"),
    QStringLiteral("Delivery Note"),  QStringLiteral("Journal"),        QStringLiteral("Memorandum"),
    QStringLiteral("Payment"),        QStringLiteral("Physical Stock"), QStringLiteral("Purchase"),
    QStringLiteral("Purchase Order"), QStringLiteral("Receipt"),        QStringLiteral("Receipt Note"),
    QStringLiteral("Rejections In"),  QStringLiteral("Rejections Out"), QStringLiteral("Reversing Journal"),
    QStringLiteral("Sales"),          QStringLiteral("Sales Order"),    QStringLiteral("Stock Journal"),
};

// kind must come trimmed, as only the spellings are trimmed here. Whole names are compared, so
// "receipt note" does not stop at "Receipt".
std::optional<QString> spelledAs(const QString& kind, const QStringList& spellings) {
    for (const QString& spelling : spellings) {
        if (spelling.trimmed().compare(kind, Qt::CaseInsensitive) == 0) {
            return spelling.trimmed();
        }
    }
    return std::nullopt;
}

} // namespace

double amountOf(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The limit is tested in paise: 1e11 rupees make exactly 1e13 and pass, one paisa more gives
    // 0. A product that overflows to infinity fails the same test. Negative amounts keep their
    // sign, so callers test for above zero.
    if (!ok || !std::isfinite(value) || !(std::fabs(std::round(value * 100.0)) <= mostPaise)) {
        return 0.0;
    }
    return amounts::cents(value);
}

std::optional<QString> idRefusal(const QString& entryId) {
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The pattern would reject an empty id too; asking first gives it a reason of its own.
    if (entryId.isEmpty()) {
        return QStringLiteral("The entry has no id");
    }
    if (!token.match(entryId).hasMatch()) {
        return QStringLiteral("The entry's id cannot be written into Tally");
    }
    return std::nullopt;
}

bool isPartyKind(const QString& kind) {
    const QString trimmed = kind.trimmed();
    return trimmed.compare(QLatin1String("Client"), Qt::CaseInsensitive) == 0 ||
           trimmed.compare(QLatin1String("Vendor"), Qt::CaseInsensitive) == 0;
}

QString tallyKind(const QString& kind, const QStringList& typesInTally) {
    const QString trimmed = kind.trimmed();
    // " receipt " becomes "RECEIPT" if Tally's vouchers spell it so, otherwise "Receipt" from the
    // list above.
    return spelledAs(trimmed, typesInTally).value_or(spelledAs(trimmed, tallysOwnTypes).value_or(trimmed));
}

std::optional<QDate> isoDate(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The pattern checks only the shape: 2024-02-30 passes it and is turned away here as no real
    // day.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString tagOf(const QString& entryId) {
    // The closing bracket ends the id, so the tag of entry 12 is not found inside the tag of entry
    // 123.
    return VoucherPass::entryTag + entryId + QLatin1Char(']');
}

QString narrationWith(const QString& narration, const QString& tag) {
    // With an empty narration the trim removes the joining space, leaving just the tag.
    return (narration + QLatin1Char(' ') + tag).trimmed();
}

// Notes that are no object, or that lack allocations, mean a voucher without bills, which is
// valid. The exception for a wrong shape is caught in PullApproved::entryFault and becomes the
// entry's refusal.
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
        throw FormatFailure(QStringLiteral("The entry's invoice allocations are not a list"));
    }
    for (const Json& allocation : allocations) {
        if (!allocation.is_object()) {
            continue;
        }
        const double amount = amountOf(textAt(allocation, "amount"));
        // The amount is already rounded, so 0.004 counts as 0 and is dropped. A dropped allocation
        // replaces nothing: 500 followed by 0 for the same invoice leaves 500.
        if (amount > 0.0) {
            bills.set(textAt(allocation, "invoiceNumber"), amount);
        }
    }
    return bills;
}

} // namespace pulled
