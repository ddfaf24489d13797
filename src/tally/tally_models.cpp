#include "tally/tally_models.h"

#include "common/calendar.h"

std::optional<QDate> TallyCompany::fyEnd() const {
    if (!startingFrom) {
        return std::nullopt;
    }
    return calendar::makeDate(startingFrom->year() + 1, startingFrom->month(), startingFrom->day() - 1);
}

std::optional<QDate> TallyCompany::syncTo() const {
    const std::optional<QDate> end = fyEnd();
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
    const auto known = positions.constFind(name);
    if (known != positions.constEnd()) {
        items[*known].second = amount;
        return;
    }
    positions.insert(name, items.size());
    items.append({name, amount});
}

std::optional<double> BillAmounts::amountOf(const QString& name) const {
    const auto known = positions.constFind(name);
    if (known == positions.constEnd()) {
        return std::nullopt;
    }
    return items.at(*known).second;
}

double TallyVoucher::totalDebit() const {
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
