/*
 * Turns a Tally voucher into the JSON body of a bill. splitBill takes the voucher apart, using
 * stockMatches to choose between stock lines and goods lines and spreadTax to give each its tax.
 * StagingEntries::bill then asks the catalog and the rules for the party, the line accounts and
 * the branch, and gives up when one it needs is missing. Line amounts are rounded before they are
 * added, so the total is the sum of what the lines show.
 */
#include "sync/bill_sync.h"

#include "api/kovra_api.h"
#include "common/amount.h"
#include "common/failures.h"
#include "sync/account_catalog.h"

#include <QHash>

#include <cmath>

using amounts::cents;
using kovra_json::jsonText;

namespace {

double partySide(const VoucherLine& line, Bill bill) {
    return bill == Bill::sales ? line.debit : line.credit;
}

double goodsSide(const VoucherLine& line, Bill bill) {
    return bill == Bill::sales ? line.credit : line.debit;
}

QString blockedText(const QString& label, const QString& what) {
    return QStringLiteral("%1: %2").arg(label, what);
}

} // namespace

bool stockMatches(const QList<StockLine>& stock, const QList<VoucherLine>& goodsLines, Bill bill) {
    if (stock.isEmpty()) {
        return false;
    }
    // Sums per ledger let several stock lines stand for one goods line: 60 and 40 on a ledger
    // match a goods line of 100.
    QHash<QString, double> goodsByLedger;
    for (const VoucherLine& line : goodsLines) {
        goodsByLedger[line.ledger] += goodsSide(line, bill);
    }
    QHash<QString, double> stockByLedger;
    for (const StockLine& line : stock) {
        stockByLedger[line.ledger] += line.amount;
    }
    // Equal counts, with each goods ledger then found in the stock, rule out a ledger that only
    // the stock has.
    if (goodsByLedger.size() != stockByLedger.size()) {
        return false;
    }
    for (auto goods = goodsByLedger.cbegin(); goods != goodsByLedger.cend(); ++goods) {
        // A ledger absent from the stock reads as -1, which cannot come near a goods amount above
        // zero, the only kind splitBill passes in.
        if (std::fabs(stockByLedger.value(goods.key(), -1.0) - goods.value()) >= 0.005) {
            return false;
        }
    }
    return true;
}

// Tax of 10 over three bases of 100, with a goodsTotal of 300, gives 3.33, 3.33 and 3.34. The
// remainder is rounded at each step so that binary fractions do not build up in it. goodsTotal
// must not be zero when there are two or more bases.
QList<double> spreadTax(double tax, const QList<double>& bases, double goodsTotal) {
    QList<double> shares;
    double remainder = cents(tax);
    for (qsizetype index = 0; index < bases.size(); ++index) {
        const bool last = index == bases.size() - 1;
        const double share = last ? remainder : cents(tax * bases[index] / goodsTotal);
        remainder = cents(remainder - share);
        shares.append(share);
    }
    return shares;
}

std::optional<SplitBill> splitBill(const TallyVoucher& voucher, Bill bill, const LedgerTest& isPartyLedger,
                                   const LedgerTest& isTax) {
    if (!amounts::agree(voucher.totalDebit(), voucher.totalCredit())) {
        return std::nullopt;
    }
    const VoucherLine* party = nullptr;
    QList<VoucherLine> goodsLines;
    double tax = 0.0;
    // On a sales bill with debit 118 to the party, credit 100 to goods and credit 18 to tax, the
    // loop ends with that party, one goods line and a tax of 18. A line with nothing above zero on
    // either side is passed over.
    for (const VoucherLine& line : voucher.lines) {
        if (partySide(line, bill) > 0) {
            if (party || !isPartyLedger(line.ledger)) {
                return std::nullopt;
            }
            party = &line;
        } else if (goodsSide(line, bill) > 0) {
            if (isTax(line.ledger)) {
                tax += goodsSide(line, bill);
            } else {
                goodsLines.append(line);
            }
        }
    }
    if (!party || goodsLines.isEmpty()) {
        return std::nullopt;
    }
    double goodsTotal = 0.0;
    for (const VoucherLine& line : goodsLines) {
        goodsTotal += goodsSide(line, bill);
    }
    // The choice made here holds to the end: bases, shares and the lines below are matched by
    // index, so they must come from the same list in the same order.
    const bool byStock = stockMatches(voucher.stock, goodsLines, bill);
    QList<double> bases;
    if (byStock) {
        for (const StockLine& line : voucher.stock) {
            bases.append(line.amount);
        }
    } else {
        for (const VoucherLine& line : goodsLines) {
            bases.append(goodsSide(line, bill));
        }
    }
    const QList<double> shares = spreadTax(tax, bases, goodsTotal);
    SplitBill split{.lines = {}, .partyLedger = party->ledger, .partyAmount = partySide(*party, bill)};
    for (qsizetype index = 0; index < bases.size(); ++index) {
        if (byStock) {
            const StockLine& stock = voucher.stock[index];
            // Filled by position, so the values must follow the order in which BillLine declares
            // its fields.
            split.lines.append(BillLine{stock.ledger, bases[index], shares[index], stock.item, stock.quantity,
                                        stock.unit, stock.rate});
        } else {
            split.lines.append(
                BillLine{.ledger = goodsLines[index].ledger, .amount = bases[index], .tax = shares[index]});
        }
    }
    return split;
}

QString billNumber(const TallyVoucher& voucher, Bill bill) {
    QStringList candidates{voucher.newBill, voucher.number};
    if (bill == Bill::purchase) {
        candidates.prepend(voucher.reference);
    }
    for (const QString& candidate : candidates) {
        if (!candidate.trimmed().isEmpty()) {
            return candidate;
        }
    }
    return {};
}

// Worked back from rounded figures, so it can stray from the nominal rate: 1.81 on 10.05 gives
// 18.01.
double gstRate(double tax, double amount) {
    return amount == 0.0 ? 0.0 : cents(tax / amount * 100.0);
}

Json billLineJson(qint64 accountId, const BillLine& line, double sentAmount, Bill bill) {
    Json description = nullptr;
    if (bill == Bill::sales || line.item || line.tax != 0.0) {
        description = Json::object();
        // Without inventory details the line counts as one unit priced at its whole net amount.
        description["quantity"] = line.quantity.value_or(1.0);
        description["uom"] = line.unit && !line.unit->isEmpty() ? jsonText(*line.unit) : Json(nullptr);
        description["unitPrice"] = line.rate.value_or(line.amount);
        description["gstRate"] = gstRate(line.tax, line.amount);
        description["total"] = sentAmount;
    }
    Json json = Json::object();
    json["accountId"] = accountId;
    json["amount"] = jsonText(amounts::twoDecimals(sentAmount));
    json["description"] = std::move(description);
    return json;
}

std::optional<Branch> billBranch(const QList<Branch>& branches, const std::optional<QString>& chosen) {
    // A single branch is taken whatever the choice says, even when that names another branch.
    if (branches.size() == 1) {
        return branches.front();
    }
    for (const Branch& branch : branches) {
        if (chosen && branch.idText() == *chosen) {
            return branch;
        }
    }
    return std::nullopt;
}

Task<std::optional<BuiltEntry>> StagingEntries::bill(TallyVoucher voucher, QString label) {
    const Bill kindOfBill = billKind();
    const std::optional<SplitBill> split = splitBill(voucher, kindOfBill, rules.isPartyLedger, rules.isTax);
    if (!split) {
        co_return std::nullopt;
    }
    const QString partyGroup(kindOfBill.party);
    const QStringList partyGroups{partyGroup};
    const QHash<QString, qint64> parties = co_await catalog.accountsByName(partyGroups);
    // The map is keyed by accountKey, so the ledger name has to pass through it too.
    const auto party = parties.constFind(accountKey(split->partyLedger));
    if (party == parties.cend()) {
        co_return blocked(
            blockedText(label, QStringLiteral("Kovra has no %1 \"%2\"").arg(partyGroup, split->partyLedger)));
    }
    Json lines = Json::array();
    double total = 0.0;
    for (const BillLine& line : split->lines) {
        const std::optional<qint64> accountId = co_await lineAccount(label, line.item, line.ledger);
        // lineAccount has already dealt with the reason, so nothing is added here.
        if (!accountId) {
            co_return std::nullopt;
        }
        const double sentAmount = cents(line.amount + line.tax);
        lines.push_back(billLineJson(*accountId, line, sentAmount, kindOfBill));
        total += sentAmount;
    }
    const QList<Branch> branches = co_await catalog.branches();
    const std::optional<Branch> chosen = billBranch(branches, branch);
    // A company without branches is not stopped here; its bill goes without a branchId.
    if (branches.size() > 1 && !chosen) {
        co_return blocked(blockedText(label, QStringLiteral("choose a branch for this company; not sent")));
    }
    Json body = Json::object();
    body["partyId"] = *party;
    body["number"] = jsonText(billNumber(voucher, kindOfBill));
    if (chosen) {
        body["branchId"] = chosen->id;
    }
    body["branchName"] = jsonText(chosen ? chosen->name : QString());
    body["total"] = jsonText(amounts::twoDecimals(total));
    body["lines"] = std::move(lines);
    co_return BuiltEntry{*party, std::move(body)};
}

// The account that the rules give for a stock item comes first; the ledger's is the fallback when
// the line has no item or the rules find none. A refusal from the rules ends the line without
// trying the fallback.
Task<std::optional<qint64>> StagingEntries::lineAccount(QString label, std::optional<QString> item,
                                                        QString ledger) {
    std::optional<qint64> accountId;
    if (item) {
        std::optional<QString> refusal;
        try {
            accountId = co_await rules.itemAccount(*item, ledger);
        } catch (const ApiException& refused) {
            // An ended session is passed on to the caller instead of blocking just this line.
            if (refused.sessionEnded()) {
                throw;
            }
            refusal = refused.message().startsWith(QLatin1String("CLASH:"))
                          ? refused.message() + QStringLiteral("; not sent")
                          : refused.message();
        }
        if (refusal) {
            co_return blocked(blockedText(label, QStringLiteral("\"%1\": %2").arg(*item, *refusal)));
        }
    }
    if (!accountId) {
        accountId = co_await account(ledger);
    }
    if (!accountId) {
        co_return noAccount(label, ledger);
    }
    co_return accountId;
}
