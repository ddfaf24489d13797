/*
 * Reads an entry's payload into lines of text for a person to check. Each line has a builder that
 * returns nothing when the payload lacks its data, and facts gathers the results in a fixed order
 * and drops the absent ones. The builders share two lookups: filled, for text that is more than
 * blanks, and account, which prefers a written name to an id. Nothing is stored between calls, so
 * the same entry can be read again with more account names.
 */
#include "ui/entry_facts.h"

#include "api/kovra_json.h"
#include "ui/figures.h"

using kovra_json::member;
using kovra_json::optionalText;

namespace entry_facts {

namespace {

const QString separator = QStringLiteral("  ·  ");

// A text member that holds something besides blanks.
std::optional<QString> filled(const Json& payload, std::string_view key) {
    std::optional<QString> text = optionalText(member(payload, key));
    // Trimming serves only the test: "   " counts as absent, but " INV-9 " is returned with its
    // blanks.
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// The account the payload names: the name the service wrote, else the name of the account id.
std::optional<QString> account(const Json& payload, std::string_view nameKey, std::string_view idKey,
                               const QMap<qint64, QString>& accountNames) {
    if (std::optional<QString> name = filled(payload, nameKey)) {
        return name;
    }
    const Json& id = member(payload, idKey);
    if (id.is_null()) {
        return std::nullopt;
    }
    if (const std::optional<qint64> number = kovra_json::parsedInt(id)) {
        if (const auto found = accountNames.find(*number); found != accountNames.end()) {
            return *found;
        }
    }
    // An id that is not in the map, or is not an integer, still gives a text such as "Account 42".
    // The line therefore exists before its name is known, and EntryCard can later rewrite it in
    // place.
    return QStringLiteral("Account ") + kovra_json::textOf(id);
}

// An entry of these kinds is itself the party, so headLine takes its own "name" and not partyName
// or partyId.
bool isParty(const StagedEntry& entry) {
    return entry.kind == QLatin1String("Client") || entry.kind == QLatin1String("Vendor");
}

// "<date>  ·  No. <number>  ·  <party>  ·  <amount>", with what the payload has of them.
std::optional<QString> headLine(const StagedEntry& entry, const QMap<qint64, QString>& accountNames) {
    const Json& payload = entry.payload;
    QStringList parts;
    if (const std::optional<QString> date = filled(payload, "date")) {
        parts.append(figures::dateOrAsSent(*date));
    }
    if (const std::optional<QString> number = filled(payload, "number")) {
        parts.append(QStringLiteral("No. ") + *number);
    }
    const std::optional<QString> party =
        isParty(entry) ? filled(payload, "name") : account(payload, "partyName", "partyId", accountNames);
    if (party) {
        parts.append(*party);
    }
    // Tested for null, not for zero, so an amount of 0 still gets its part.
    if (const Json& amount = member(payload, "amount"); !amount.is_null()) {
        parts.append(figures::amountOrAsSent(amount));
    }
    return parts.isEmpty() ? std::nullopt : std::optional(parts.join(separator));
}

std::optional<QString> moneyLine(const StagedEntry& entry, const QMap<qint64, QString>& accountNames) {
    const std::optional<QString> money = account(entry.payload, "moneyName", "moneyId", accountNames);
    if (!money) {
        return std::nullopt;
    }
    if (entry.kind == QLatin1String("Receipt")) {
        return QStringLiteral("Received into ") + *money;
    }
    if (entry.kind == QLatin1String("Payment")) {
        return QStringLiteral("Paid from ") + *money;
    }
    // For other kinds the label leaves open which way the money went.
    return QStringLiteral("Cash or bank: ") + *money;
}

// The notes as an object: the object itself, or the object that its text holds.
Json notesOf(const Json& payload) {
    const Json& notes = member(payload, "notes");
    if (notes.is_string()) {
        // The last argument turns exceptions off: notes in free text parse to a discarded value,
        // which is no object, and so end as an empty object instead of a throw.
        Json parsed = Json::parse(notes.get<std::string>(), nullptr, false);
        return parsed.is_object() ? parsed : Json::object();
    }
    return notes.is_object() ? notes : Json::object();
}

// "Bills settled: INV-9 1,00,000.00  ·  INV-12 42,711.80".
std::optional<QString> billsLine(const Json& payload) {
    // Kept in a local for the whole function, because the allocations read below may refer into
    // it.
    const Json notes = notesOf(payload);
    const Json& allocations = member(notes, "allocations");
    if (!allocations.is_array()) {
        return std::nullopt;
    }
    QStringList bills;
    for (const Json& allocation : allocations) {
        if (!allocation.is_object()) {
            continue;
        }
        QStringList bill;
        if (const std::optional<QString> number = filled(allocation, "invoiceNumber")) {
            bill.append(*number);
        }
        if (const Json& amount = member(allocation, "amount"); !amount.is_null()) {
            bill.append(figures::amountOrAsSent(amount));
        }
        // A bill with only a number or only an amount is still listed; one with neither is left
        // out, so no empty place appears between separators.
        if (!bill.isEmpty()) {
            bills.append(bill.join(u' '));
        }
    }
    return bills.isEmpty() ? std::nullopt
                           : std::optional(QStringLiteral("Bills settled: ") + bills.join(separator));
}

std::optional<QString> contactLine(const Json& payload) {
    QStringList parts;
    if (const std::optional<QString> phone = filled(payload, "phone")) {
        parts.append(QStringLiteral("Phone ") + *phone);
    }
    if (const std::optional<QString> email = filled(payload, "email")) {
        parts.append(QStringLiteral("E-mail ") + *email);
    }
    return parts.isEmpty() ? std::nullopt : std::optional(parts.join(separator));
}

// Keeps an absent text absent, so that a label never stands alone.
std::optional<QString> labelled(const QString& label, const std::optional<QString>& text) {
    return text ? std::optional(label + *text) : std::nullopt;
}

} // namespace

QStringList facts(const StagedEntry& entry, const QMap<qint64, QString>& accountNames) {
    const Json& payload = entry.payload;
    // The order here is the order on the card. Account names change the wording of a line but not
    // whether it is there, so positions stay the same between calls for one entry.
    const std::optional<QString> lines[] = {
        headLine(entry, accountNames),
        moneyLine(entry, accountNames),
        labelled(QStringLiteral("Branch: "), filled(payload, "branchName")),
        labelled(QStringLiteral("Narration: "), filled(payload, "narration")),
        billsLine(payload),
        contactLine(payload),
    };
    QStringList shown;
    for (const std::optional<QString>& line : lines) {
        if (line) {
            shown.append(*line);
        }
    }
    return shown;
}

} // namespace entry_facts
