#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "sync/branches.h"
#include "sync/staging_entries.h"
#include "tally/tally_models.h"

#include <QList>
#include <QString>

#include <optional>

// A Tally sale or purchase becomes a bill on the service: a party, a number, a branch, and lines that each
// carry their own share of the tax, which Tally keeps on separate tax ledgers. On a sales bill the party's
// side of a ledger line is its debit and the goods' side its credit; a purchase swaps them.

// One line of a bill: the net amount of a goods ledger line or of a stock line, and its share of the tax.
struct BillLine {
    QString ledger;
    double amount = 0.0;
    double tax = 0.0;
    // Filled when the line comes from an inventory entry.
    std::optional<QString> item;
    std::optional<double> quantity;
    std::optional<QString> unit;
    std::optional<double> rate;

    bool operator==(const BillLine&) const = default;
};

// A voucher taken apart as a bill.
struct SplitBill {
    QList<BillLine> lines;
    QString partyLedger;
    double partyAmount = 0.0;

    bool operator==(const SplitBill&) const = default;
};

// The party line, the goods lines and the tax of the voucher, with the tax spread over the goods lines, or
// over the stock lines when they account for the goods lines exactly. Absent when the voucher is not a bill:
// unbalanced, no party line or two, a party-side line that is not a party ledger, or no goods lines.
[[nodiscard]] std::optional<SplitBill> splitBill(const TallyVoucher& voucher, Bill bill,
                                                 const LedgerTest& isPartyLedger, const LedgerTest& isTax);

// Whether the inventory entries account for the goods lines: per ledger, the stock amounts add up to the
// goods-side amounts within half a paisa, and no ledger is on one side only.
[[nodiscard]] bool stockMatches(const QList<StockLine>& stock, const QList<VoucherLine>& goodsLines,
                                Bill bill);

// The tax in proportion to the bases, each share in whole paise; the last base takes what rounding left,
// so the shares add up to the tax in whole paise exactly.
[[nodiscard]] QList<double> spreadTax(double tax, const QList<double>& bases, double goodsTotal);

// For a purchase the supplier's invoice number (the voucher's reference), then the first "New Ref" bill
// name, then the voucher number: the first that is not blank, as Tally wrote it; "" when all are blank.
[[nodiscard]] QString billNumber(const TallyVoucher& voucher, Bill bill);

// The line's tax as a percentage of its net amount, to two decimals; 0 for a net amount of zero.
[[nodiscard]] double gstRate(double tax, double amount);

// The line as the bill sends it: {"accountId", "amount", "description"}. The description is the detail
// {"quantity", "uom", "unitPrice", "gstRate", "total"}, or null for a purchase line without a stock item or
// tax. sentAmount is the line's amount with its tax, in whole paise.
[[nodiscard]] Json billLineJson(qint64 accountId, const BillLine& line, double sentAmount, Bill bill);

// The branch a bill goes under: the only branch of the company, or of several the one whose id is the
// chosen one. Absent when the company has none, or none of several is chosen.
[[nodiscard]] std::optional<Branch> billBranch(const QList<Branch>& branches,
                                               const std::optional<QString>& chosen);
