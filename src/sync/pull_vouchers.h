#pragma once

#include "common/task.h"
#include "tally/tally_models.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class TallySource;

// A voucher entry being written, as it is compared with the vouchers already in Tally.
struct VoucherEntry {
    QString kind;
    QDate date;
    QString partyKey; // the key of the party ledger as Tally spells it
    double amount = 0.0;
    QString tag;
};

namespace pulled {

// The same voucher: not cancelled, of the entry's type (as Tally compares type names: case and outer
// blanks aside) and date, with a line of the party's ledger key for the entry's amount (within half a
// paisa). The narration plays no part.
[[nodiscard]] bool same(const TallyVoucher& voucher, const VoucherEntry& entry);
// The same voucher, written from this entry: its narration holds the entry's tag.
[[nodiscard]] bool writtenFrom(const TallyVoucher& voucher, const VoucherEntry& entry);
// The voucher opens the named bill for the party. A blank name opens nothing: Tally would take an
// allocation without a name as settling no bill at all.
[[nodiscard]] bool opens(const TallyVoucher& voucher, const QString& bill, const QString& partyKey);

} // namespace pulled

// Tally's ledger names, for finding the ledger that a name from the service means.
class LedgerNames {
public:
    explicit LedgerNames(const QList<TallyLedger>& ledgers);

    // The ledgers the name can mean: the one of that very name (case and outer blanks aside) when there is
    // one, else every ledger of the same key. More than one means that the name alone cannot say which.
    [[nodiscard]] QStringList candidates(const QString& name) const;

private:
    QList<TallyLedger> ledgers;
};

// The company's vouchers of the financial year, read one calendar month per request and kept by month.
// After a write only what Tally changed since is read: the vouchers of the new voucher's month whose
// AlterID is above the highest one known. Tally gives every object it creates or alters the next AlterID
// of the company, so that read holds the new voucher and any voucher of the month altered meanwhile,
// a few KB where the whole month would be tens of MB.
class YearVouchers {
public:
    YearVouchers(TallySource& source, QDate start, QDate end);

    // The windows of the year: from start to the end of its month, every whole month, then the first of
    // end's month to end.
    [[nodiscard]] static QList<std::pair<QDate, QDate>> windows(QDate start, QDate end);

    [[nodiscard]] bool holds(QDate date) const { return date >= start && date <= end; }
    // Reads every month once; later calls read nothing.
    [[nodiscard]] Task<> load();
    // Reads the vouchers of the date's month changed since the year was read and takes them in: an
    // altered voucher in place of the copy kept under its GUID (one moved in from another month leaves
    // that month), a new one after the month's vouchers.
    [[nodiscard]] Task<> readChanges(QDate date);
    // The first voucher of the year, in Tally's order month by month, that passes the test; null when none.
    [[nodiscard]] const TallyVoucher* first(const std::function<bool(const TallyVoucher&)>& test) const;

private:
    struct Month {
        QDate from;
        QDate to;
        QList<TallyVoucher> vouchers;
    };

    // The voucher read in place of the one kept under its GUID, or added after the month's vouchers.
    void takeIn(Month& into, const TallyVoucher& voucher);

    TallySource& source;
    QDate start;
    QDate end;
    QList<Month> months;
    // The highest AlterID among the vouchers kept.
    qint64 highestAlterId = 0;
    bool loaded = false;
};
