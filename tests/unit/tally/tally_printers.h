/*
 * Gives GoogleTest readable text for the records read from Tally, each written as braces around
 * its fields. GoogleTest finds a PrintTo overload by argument-dependent lookup, so the overloads
 * sit beside the records and not in the helper namespace. They build on one another: a voucher
 * prints its ledger lines, stock lines and bill amounts through their own overloads, and text and
 * dates go to the Qt printers. Optional fields pass through a helper that writes "absent", which
 * keeps a missing value apart from an empty one.
 */
#pragma once

// Printers for the Tally records, so that a failed comparison shows the fields instead of raw bytes.

#include "qt_printers.h"

#include "tally/tally_client.h"
#include "tally/tally_models.h"

#include <optional>
#include <ostream>

namespace tally_printing {

// PrintTo depends on T, so it is also looked up where the template is instantiated and picks the
// overload for the contained type, such as the one for QString.
template <typename T>
void optionalTo(const std::optional<T>& value, std::ostream* out) {
    if (value) {
        PrintTo(*value, out);
    } else {
        *out << "absent";
    }
}

// Taken for openingBalance, because a non-template function wins over a template that matches
// equally well. A double has no namespace for argument-dependent lookup to search, so it goes
// straight to the stream.
inline void optionalTo(const std::optional<double>& value, std::ostream* out) {
    if (value) {
        *out << *value;
    } else {
        *out << "absent";
    }
}

} // namespace tally_printing

inline void PrintTo(const TallyCompany& company, std::ostream* out) {
    *out << "TallyCompany{name ";
    PrintTo(company.name, out);
    *out << ", guid ";
    PrintTo(company.guid, out);
    *out << ", startingFrom ";
    tally_printing::optionalTo(company.startingFrom, out);
    *out << ", booksFrom ";
    tally_printing::optionalTo(company.booksFrom, out);
    *out << ", endingAt ";
    tally_printing::optionalTo(company.endingAt, out);
    *out << '}';
}

inline void PrintTo(const TallyGroup& group, std::ostream* out) {
    *out << "TallyGroup{guid ";
    PrintTo(group.guid, out);
    *out << ", name ";
    PrintTo(group.name, out);
    *out << ", parent ";
    PrintTo(group.parent, out);
    *out << ", alterId " << group.alterId << '}';
}

inline void PrintTo(const TallyLedger& ledger, std::ostream* out) {
    *out << "TallyLedger{guid ";
    PrintTo(ledger.guid, out);
    *out << ", name ";
    PrintTo(ledger.name, out);
    *out << ", parent ";
    PrintTo(ledger.parent, out);
    *out << ", openingBalance ";
    tally_printing::optionalTo(ledger.openingBalance, out);
    *out << ", gstin ";
    tally_printing::optionalTo(ledger.gstin, out);
    *out << ", pan ";
    tally_printing::optionalTo(ledger.pan, out);
    *out << ", phone ";
    tally_printing::optionalTo(ledger.phone, out);
    *out << ", email ";
    tally_printing::optionalTo(ledger.email, out);
    *out << ", address ";
    tally_printing::optionalTo(ledger.address, out);
    *out << ", pincode ";
    tally_printing::optionalTo(ledger.pincode, out);
    *out << ", alterId " << ledger.alterId << '}';
}

// The ledger name comes first, without a label. Both amounts are written even when one is zero, so
// the side of the posting can be read off.
inline void PrintTo(const VoucherLine& line, std::ostream* out) {
    *out << "VoucherLine{";
    PrintTo(line.ledger, out);
    *out << ", debit " << line.debit << ", credit " << line.credit << '}';
}

inline void PrintTo(const StockLine& line, std::ostream* out) {
    *out << "StockLine{item ";
    PrintTo(line.item, out);
    *out << ", ledger ";
    PrintTo(line.ledger, out);
    *out << ", quantity " << line.quantity << ", unit ";
    PrintTo(line.unit, out);
    *out << ", rate " << line.rate << ", amount " << line.amount << '}';
}

inline void PrintTo(const BillAmounts& bills, std::ostream* out) {
    *out << '{';
    // Empty before the first pair and a comma afterwards, so no separator leads or trails and an
    // empty set prints as {}.
    const char* separator = "";
    for (const auto& [name, amount] : bills.entries()) {
        *out << separator;
        PrintTo(name, out);
        *out << " -> " << amount;
        separator = ", ";
    }
    *out << '}';
}

// The two flags print as 1 or 0 unless the stream has boolalpha set. Each list element is followed
// by a space, while an empty list shows as [].
inline void PrintTo(const TallyVoucher& voucher, std::ostream* out) {
    *out << "TallyVoucher{guid ";
    PrintTo(voucher.guid, out);
    *out << ", alterId " << voucher.alterId << ", masterId " << voucher.masterId << ", date ";
    PrintTo(voucher.date, out);
    *out << ", type ";
    PrintTo(voucher.type, out);
    *out << ", number ";
    PrintTo(voucher.number, out);
    *out << ", narration ";
    PrintTo(voucher.narration, out);
    *out << ", reference ";
    PrintTo(voucher.reference, out);
    *out << ", newBill ";
    PrintTo(voucher.newBill, out);
    *out << ", cancelled " << voucher.isCancelled << ", optional " << voucher.isOptional << ", lines [";
    for (const VoucherLine& line : voucher.lines) {
        PrintTo(line, out);
        *out << ' ';
    }
    *out << "], stock [";
    for (const StockLine& line : voucher.stock) {
        PrintTo(line, out);
        *out << ' ';
    }
    *out << "], againstBills ";
    PrintTo(voucher.againstBills, out);
    *out << '}';
}

// The companies are only counted here, so compare a single company to see its fields. The raw
// reply goes through the text printer.
inline void PrintTo(const TallyConnectionResult& result, std::ostream* out) {
    *out << "TallyConnectionResult{ok " << result.ok << ", message ";
    tally_printing::optionalTo(result.message, out);
    *out << ", activeCompany ";
    tally_printing::optionalTo(result.activeCompany, out);
    *out << ", " << result.companies.size() << " companies, raw ";
    PrintTo(result.raw, out);
    *out << '}';
}
