#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// A company that Tally lists.
struct TallyCompany {
    QString name;
    QString guid;
    std::optional<QDate> startingFrom;
    std::optional<QDate> booksFrom;
    std::optional<QDate> endingAt;

    // The last day of the financial year that starts on startingFrom.
    [[nodiscard]] std::optional<QDate> fyEnd() const;
    // The last date that runs read vouchers up to: endingAt when it lies past fyEnd, else fyEnd.
    [[nodiscard]] std::optional<QDate> syncTo() const;
    // "2024-25", "2024" for a calendar year, "-" when unknown.
    [[nodiscard]] QString financialYear() const;

    bool operator==(const TallyCompany&) const = default;
};

// One account group.
struct TallyGroup {
    QString guid;
    QString name;
    QString parent; // empty under Tally's "Primary"
    qint64 alterId = 0;

    bool operator==(const TallyGroup&) const = default;
};

// One ledger, or one stock item (then parent is empty and every optional field absent).
struct TallyLedger {
    QString guid;
    QString name;
    QString parent;
    std::optional<double> openingBalance; // Tally's sign: below zero is a debit balance
    std::optional<QString> gstin;
    std::optional<QString> pan;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> pincode;
    qint64 alterId = 0;

    bool operator==(const TallyLedger&) const = default;
};

// One ledger line of a voucher: exactly one of debit and credit is above zero.
struct VoucherLine {
    QString ledger;
    double debit = 0.0;
    double credit = 0.0;

    // {"ledger", "debit", "credit"} in that order, for service payloads.
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    bool operator==(const VoucherLine&) const = default;
};

// One inventory line of a voucher.
struct StockLine {
    QString item;
    QString ledger;
    double quantity = 0.0;
    QString unit;
    double rate = 0.0;
    double amount = 0.0;

    bool operator==(const StockLine&) const = default;
};

// Bill names with amounts, in the order each name first appeared. Setting a name again replaces its
// amount and keeps its place.
class BillAmounts {
public:
    BillAmounts() = default;
    BillAmounts(std::initializer_list<std::pair<QString, double>> bills);

    void set(const QString& name, double amount);
    [[nodiscard]] std::optional<double> amountOf(const QString& name) const;
    [[nodiscard]] const QList<std::pair<QString, double>>& entries() const { return items; }
    [[nodiscard]] bool isEmpty() const { return items.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return items.size(); }

    bool operator==(const BillAmounts& other) const { return items == other.items; }

private:
    // A voucher settles one or two bills as a rule: so few names are found by looking through them, and
    // the index by name is built only once there are many.
    static constexpr qsizetype fewBills = 8;
    [[nodiscard]] std::optional<qsizetype> positionOf(const QString& name) const;

    QList<std::pair<QString, double>> items;
    QHash<QString, qsizetype> positions;
};

// One voucher.
struct TallyVoucher {
    QString guid;
    qint64 alterId = 0;
    QDate date;
    QString type;
    QString number;
    QString narration;
    QList<VoucherLine> lines;
    QList<StockLine> stock; // empty when any one inventory entry is incomplete
    QString reference;
    QString newBill;
    bool isCancelled = false;
    bool isOptional = false;
    qint64 masterId = 0;
    BillAmounts againstBills;

    [[nodiscard]] double totalDebit() const;
    [[nodiscard]] double totalCredit() const;

    bool operator==(const TallyVoucher&) const = default;
};

// A voucher and its parts hold only Qt's implicitly shared containers and plain values, none of which
// points into itself: they can be moved in memory as bytes. A month's vouchers are read into a list that
// grows as they come, and its growth then moves them by reallocating instead of one by one.
Q_DECLARE_TYPEINFO(VoucherLine, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(StockLine, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(BillAmounts, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(TallyVoucher, Q_RELOCATABLE_TYPE);
