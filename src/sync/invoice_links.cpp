/*
 * Turns the bills a voucher settles into allocations against the party's invoices. Rows from the
 * service are first grouped into one record per journal entry, and a bill is matched to such a
 * group by the number in its first row. What other entries already allocated is summed per invoice
 * id, and the difference to the invoice's total limits what this voucher may take. The groups hold
 * pointers into the caller's row list and a match points into the groups, so both lists must stay
 * alive and unchanged while matches are in use.
 */
#include "sync/invoice_links.h"

#include "common/amount.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

using kovra_json::member;
using kovra_json::textOf;

namespace {

// The rows of one invoice's journal entry, in the order the service listed them.
struct InvoiceRows {
    qint64 id = 0;
    QList<const Json*> rows;
};

struct MatchedInvoice {
    const InvoiceRows* invoice = nullptr;
    QString number;
};

// The service writes some object fields as the object itself and some as a text holding it; anything else
// (a text that is not a JSON object among them) reads as an empty object, which matches nothing.
Json objectIn(const Json& value) {
    if (value.is_object()) {
        return value;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (std::optional<Json> parsed =
                kovra_json::parseObject(QByteArrayView(text.data(), qsizetype(text.size())))) {
            return std::move(*parsed);
        }
    }
    return Json::object();
}

// Amounts come as numbers or texts; one that does not read as a finite number counts as 0.
double realOf(const Json& value) {
    bool ok = false;
    const double number = value.is_number() ? value.get<double>() : textOf(value).trimmed().toDouble(&ok);
    return (value.is_number() || ok) && std::isfinite(number) ? number : 0.0;
}

// Rows with ids 7, 9, 7 give two invoices: 7 with two rows, then 9 with one. A group is created
// together with its first row, so rows.front() exists for each group; findInvoice relies on that.
QList<InvoiceRows> invoicesById(const QList<Json>& rows) {
    QList<InvoiceRows> invoices;
    QHash<qint64, qsizetype> positions;
    for (const Json& row : rows) {
        const std::optional<qint64> id = kovra_json::parsedInt(member(row, "journal_entry_id"));
        if (!id) {
            continue;
        }
        const auto found = positions.constFind(*id);
        if (found == positions.constEnd()) {
            // The size before the append is the index the new group gets. An index stays valid
            // when the list grows, where a pointer to a group might not.
            positions.insert(*id, invoices.size());
            invoices.append(InvoiceRows{*id, {&row}});
        } else {
            invoices[*found].rows.append(&row);
        }
    }
    return invoices;
}

// tagEnd must not be empty: every text contains the empty text, so each entry would pass as this
// voucher's own and nothing would count as allocated elsewhere.
bool madeFromVoucher(const Json& entry, const QString& tagEnd) {
    const std::array<const char*, 3> fields{"description", "json_notes", "notes"};
    return std::any_of(fields.begin(), fields.end(),
                       [&](const char* field) { return textOf(member(entry, field)).contains(tagEnd); });
}

// json_notes wins whenever it is not null, even if it then reads as an empty object; notes is not
// tried in that case.
const Json& notesOf(const Json& entry) {
    const Json& jsonNotes = member(entry, "json_notes");
    return jsonNotes.is_null() ? member(entry, "notes") : jsonNotes;
}

// objectIn returns a new object, so notes has to stay in scope as long as allocations refers into
// it. Sums start at 0 for an id not met before: 300 and 200 for the same invoice give 500.
void addAllocations(const Json& entry, QHash<qint64, double>& allocated) {
    const Json notes = objectIn(notesOf(entry));
    const Json& allocations = member(notes, "allocations");
    if (!allocations.is_array()) {
        return;
    }
    for (const Json& allocation : allocations) {
        if (!allocation.is_object()) {
            continue;
        }
        if (const std::optional<qint64> invoiceId = kovra_json::parsedInt(member(allocation, "invoiceId"))) {
            allocated[*invoiceId] += realOf(member(allocation, "amount"));
        }
    }
}

// What the party's other entries allocated to each invoice. The list may repeat an entry's line; it
// counts once.
QHash<qint64, double> allocatedElsewhere(const QList<Json>& partyEntries, const QString& tagEnd) {
    QHash<qint64, double> allocated;
    QSet<QString> linesSeen;
    for (const Json& entry : partyEntries) {
        if (madeFromVoucher(entry, tagEnd)) {
            continue;
        }
        const QString lineId = textOf(member(entry, "journal_entry_line_id"));
        if (linesSeen.contains(lineId)) {
            continue;
        }
        linesSeen.insert(lineId);
        addAllocations(entry, allocated);
    }
    return allocated;
}

// An absent or empty journalType does not rule an invoice out; only a different one does. The id
// is compared as text, so 42 and "42" both match party 42.
bool belongsTo(const Json& description, qint64 partyId, Screen screen) {
    const std::optional<QString> journalType = kovra_json::optionalText(member(description, "journalType"));
    if (journalType && !journalType->isEmpty() && *journalType != screen.journalType) {
        return false;
    }
    const std::string partyIdKey = std::string(screen.party.data(), size_t(screen.party.size())) + "Id";
    return textOf(member(description, partyIdKey)) == QString::number(partyId);
}

// The first of the party's invoices whose number, or else whose entry number, is the bill's name.
std::optional<MatchedInvoice> findInvoice(const QList<InvoiceRows>& invoices, const QString& billName,
                                          qint64 partyId, Screen screen) {
    // A blank bill name has to stop here: a missing invoiceNo also reads as "", and the two would
    // match.
    const QString wanted = plain(billName);
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    for (const InvoiceRows& invoice : invoices) {
        const Json& first = *invoice.rows.front();
        const Json description = objectIn(member(first, "je_description"));
        if (!belongsTo(description, partyId, screen)) {
            continue;
        }
        // Both numbers of one invoice are tried before the next invoice, so an earlier invoice's
        // entry number wins over a later one's invoiceNo. The number is returned as the service
        // spells it, not in its squeezed form.
        for (const Json* number :
             {&member(description, "invoiceNo"), &member(first, "journal_entry_number")}) {
            if (plain(*number) == wanted) {
                return MatchedInvoice{&invoice, textOf(*number)};
            }
        }
    }
    return std::nullopt;
}

// An invoice's entry lists the party's side and the other side; the larger of the two sums is its total.
double totalOf(const InvoiceRows& invoice) {
    // With credits of 1000 and 180 and a debit of 1180 the total is 1180. It is still 1180 if only
    // the debit row was listed, because the sides are compared and not added.
    double credits = 0;
    double debits = 0;
    for (const Json* row : invoice.rows) {
        credits += realOf(member(*row, "credit_amount"));
        debits += realOf(member(*row, "debit_amount"));
    }
    return std::max(credits, debits);
}

// Amounts are sent rounded to the paisa, so that no binary remainder of the subtractions reaches the books.
Json allocation(const MatchedInvoice& matched, double total, double amount, double open) {
    // The balance is what stays open after this allocation: 600 open and 250 allocated leave 350.
    Json made = Json::object();
    made["invoiceId"] = matched.invoice->id;
    made["invoiceNumber"] = kovra_json::jsonText(matched.number);
    made["invoiceTotal"] = amounts::cents(total);
    made["amount"] = amounts::cents(amount);
    made["balance"] = amounts::cents(open - amount);
    return made;
}

} // namespace

// isSpace also covers tabs and no-break spaces, so numbers pasted with either still compare equal.
QString plain(const QString& text) {
    QString squeezed;
    squeezed.reserve(text.size());
    for (const QChar character : text) {
        if (!character.isSpace()) {
            squeezed.append(character);
        }
    }
    return squeezed.toLower();
}

QString plain(const Json& value) {
    return value.is_null() ? QString() : plain(textOf(value));
}

// Uses the same search as linkInvoices, so the two agree on which bills have an invoice. An
// invoice that is already settled counts here too.
bool namesAnInvoice(const BillAmounts& billAllocations, const QList<Json>& invoices, qint64 partyId,
                    Screen screen) {
    const QList<InvoiceRows> byId = invoicesById(invoices);
    for (const auto& [billName, billAmount] : billAllocations.entries()) {
        if (findInvoice(byId, billName, partyId, screen)) {
            return true;
        }
    }
    return false;
}

// A bill that finds no open invoice is skipped and the rest go on, so the result may be an empty
// array but is not null.
Json linkInvoices(const BillAmounts& billAllocations, const QList<Json>& partyEntries, const QString& tagEnd,
                  const QList<Json>& invoices, const StagerTap& tap, const QString& label, qint64 partyId,
                  Screen screen) {
    const QList<InvoiceRows> byId = invoicesById(invoices);
    const QHash<qint64, double> allocated = allocatedElsewhere(partyEntries, tagEnd);
    Json allocations = Json::array();
    for (const auto& [billName, billAmount] : billAllocations.entries()) {
        const std::optional<MatchedInvoice> matched = findInvoice(byId, billName, partyId, screen);
        if (!matched) {
            tap(QStringLiteral("%1: Kovra has no bill \"%2\" for this %3; kept on account")
                    .arg(label, billName, QString(screen.party)));
            continue;
        }
        const double total = totalOf(*matched->invoice);
        // For a total of 1000 with 400 allocated elsewhere, 600 is open. A bill of 750 then gets
        // 600 with balance 0, and the other 150 appears in no allocation.
        const double open = total - allocated.value(matched->invoice->id, 0.0);
        // Half a paisa is the limit because subtracting doubles can leave a tiny remainder on a
        // settled invoice. An invoice allocated beyond its total gives a negative value and stops
        // here as well.
        if (open <= 0.005) {
            tap(QStringLiteral("%1: bill \"%2\" is already paid; kept on account")
                    .arg(label, matched->number));
            continue;
        }
        allocations.push_back(allocation(*matched, total, std::min(billAmount, open), open));
    }
    return allocations;
}
