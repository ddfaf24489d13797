/*
 * Derives values from the plain records read out of Tally: a company's year end, sync limit and
 * year label, a voucher line's JSON, and a voucher's totals. The company dates build on one
 * another, so without a start date all of them are unknown. Bill amounts live in a list, with a
 * name index added once the list grows.
 */
#include "tally/tally_models.h"

#include "common/calendar.h"

#include <algorithm>

std::optional<QDate> TallyCompany::fyEnd() const {
    if (!startingFrom) {
        return std::nullopt;
    }
    // A start on the 1st passes day 0, so this relies on makeDate rolling back to the month
    // before: 2024-04-01 gives 2025-03-31.
    return calendar::makeDate(startingFrom->year() + 1, startingFrom->month(), startingFrom->day() - 1);
}

std::optional<QDate> TallyCompany::syncTo() const {
    const std::optional<QDate> end = fyEnd();
    // An unknown start leaves this absent even when endingAt is set.
    if (!end) {
        return std::nullopt;
    }
    if (endingAt && *endingAt > *end) {
        return endingAt;
    }
    return end;
}

QString TallyCompany::financialYear() const {
    const std::optional<QDate> end = fyEnd();
    if (!startingFrom || !end) {
        return QStringLiteral("-");
    }
    if (startingFrom->year() == end->year()) {
        return QString::number(startingFrom->year());
    }
    // The end year is padded to two digits, so 2008 to 2009 reads "2008-09".
    return QStringLiteral("%1-%2").arg(startingFrom->year()).arg(end->year() % 100, 2, 10, QLatin1Char('0'));
}

nlohmann::ordered_json VoucherLine::toJson() const {
    nlohmann::ordered_json line;
    line["ledger"] = ledger.toStdString();
    line["debit"] = debit;
    line["credit"] = credit;
    return line;
}

BillAmounts::BillAmounts(std::initializer_list<std::pair<QString, double>> bills) {
    for (const auto& [name, amount] : bills) {
        set(name, amount);
    }
}

void BillAmounts::set(const QString& name, double amount) {
    if (const std::optional<qsizetype> known = positionOf(name)) {
        // The position does not change, so the index stays valid.
        items[*known].second = amount;
        return;
    }
    items.append({name, amount});
    if (!positions.isEmpty()) {
        positions.insert(name, items.size() - 1);
    } else if (items.size() > fewBills) {
        // The ninth distinct name indexes all nine; positions must be either empty or complete,
        // since positionOf trusts it once filled.
        for (qsizetype position = 0; position < items.size(); ++position) {
            positions.insert(items.at(position).first, position);
        }
    }
}

std::optional<double> BillAmounts::amountOf(const QString& name) const {
    const std::optional<qsizetype> known = positionOf(name);
    if (!known) {
        return std::nullopt;
    }
    return items.at(*known).second;
}

std::optional<qsizetype> BillAmounts::positionOf(const QString& name) const {
    if (positions.isEmpty()) {
        const auto found =
            std::find_if(items.begin(), items.end(),
                         [&name](const std::pair<QString, double>& item) { return item.first == name; });
        return found == items.end() ? std::nullopt : std::optional<qsizetype>(found - items.begin());
    }
    const auto known = positions.constFind(name);
    return known == positions.constEnd() ? std::nullopt : std::optional<qsizetype>(*known);
}

double TallyVoucher::totalDebit() const {
    // Binary doubles accumulate rounding: 0.1 and 0.2 total slightly more than 0.3.
    double total = 0.0;
    for (const VoucherLine& line : lines) {
        total += line.debit;
    }
    return total;
}

double TallyVoucher::totalCredit() const {
    double total = 0.0;
    for (const VoucherLine& line : lines) {
        total += line.credit;
    }
    return total;
}
