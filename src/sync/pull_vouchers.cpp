/*
 * Keeps a year's vouchers in memory by month and tells whether an entry or a bill is already among
 * them. load() fills the months and notes the highest AlterID; after a write, readChanges() asks
 * only for what lies above it and merges the answer by GUID through takeIn(). first() then
 * searches the merged months with a test from the caller. load() has to come first, since the
 * other two find nothing while there are no months.
 */
#include "sync/pull_vouchers.h"

#include "common/text.h"
#include "sync/pull_parties.h"
#include "tally/tally_source.h"

#include <algorithm>
#include <cmath>

namespace pulled {

bool same(const TallyVoucher& voucher, const VoucherEntry& entry) {
    if (voucher.isCancelled || voucher.date != entry.date ||
        voucher.type.trimmed().compare(entry.kind.trimmed(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    return std::any_of(voucher.lines.begin(), voucher.lines.end(), [&entry](const VoucherLine& line) {
        // The sum gives the amount whichever side the line is on, the other side being zero: a
        // credit of 500 matches an entry of 500.004 but not one of 500.01.
        return PullParties::key(line.ledger) == entry.partyKey &&
               std::fabs(line.debit + line.credit - entry.amount) < 0.005;
    });
}

bool writtenFrom(const TallyVoucher& voucher, const VoucherEntry& entry) {
    return same(voucher, entry) && voucher.narration.contains(entry.tag);
}

bool opens(const TallyVoucher& voucher, const QString& bill, const QString& partyKey) {
    // Unlike ledger names, the bill name is compared exactly, case included.
    if (bill.isEmpty() || voucher.isCancelled || voucher.newBill != bill) {
        return false;
    }
    return std::any_of(voucher.lines.begin(), voucher.lines.end(), [&partyKey](const VoucherLine& line) {
        return PullParties::key(line.ledger) == partyKey;
    });
}

} // namespace pulled

LedgerNames::LedgerNames(const QList<TallyLedger>& ledgers)
    : ledgers(ledgers) {}

QStringList LedgerNames::candidates(const QString& name) const {
    const QString exact = text::nameKey(name);
    const QString key = PullParties::key(name);
    QStringList sameKey;
    for (const TallyLedger& ledger : ledgers) {
        if (text::nameKey(ledger.name) == exact) {
            // An exact name wins over matches gathered so far: with "ABC Pvt. Ltd." and "ABC
            // Private Limited" listed, "abc private limited" gives only the second.
            return {ledger.name};
        }
        if (PullParties::key(ledger.name) == key && !sameKey.contains(ledger.name)) {
            sameKey.append(ledger.name);
        }
    }
    return sameKey;
}

YearVouchers::YearVouchers(TallySource& source, QDate start, QDate end)
    : source(source)
    , start(start)
    , end(end) {}

QList<std::pair<QDate, QDate>> YearVouchers::windows(QDate start, QDate end) {
    QList<std::pair<QDate, QDate>> found;
    // Stepping from the first of each month keeps the windows free of gaps and overlaps: 15 April
    // to 10 June gives 15 to 30 April, 1 to 31 May and 1 to 10 June.
    for (QDate first(start.year(), start.month(), 1); first <= end; first = first.addMonths(1)) {
        const QDate last = first.addMonths(1).addDays(-1);
        found.append({std::max(start, first), std::min(end, last)});
    }
    return found;
}

Task<> YearVouchers::load() {
    if (loaded) {
        co_return;
    }
    // Collected apart from months, so that a read failing halfway leaves nothing half filled and
    // the next call starts over.
    QList<Month> read;
    qint64 highest = 0;
    for (const auto& [from, to] : windows(start, end)) {
        QList<TallyVoucher> vouchers = co_await source.vouchers(from, to);
        for (const TallyVoucher& voucher : vouchers) {
            highest = std::max(highest, voucher.alterId);
        }
        read.append(Month{from, to, std::move(vouchers)});
    }
    months = std::move(read);
    highestAlterId = highest;
    loaded = true;
}

Task<> YearVouchers::readChanges(QDate date) {
    const auto holdsDate = [&date](const Month& month) { return date >= month.from && date <= month.to; };
    const auto found = std::find_if(months.begin(), months.end(), holdsDate);
    if (found == months.end()) {
        co_return;
    }
    const qsizetype index = found - months.begin();
    const QList<TallyVoucher> changed =
        co_await source.vouchers(months[index].from, months[index].to, highestAlterId);
    for (const TallyVoucher& voucher : changed) {
        takeIn(months[index], voucher);
        // Raised with each voucher taken in, so that the next call does not ask for it again.
        highestAlterId = std::max(highestAlterId, voucher.alterId);
    }
}

void YearVouchers::takeIn(Month& into, const TallyVoucher& voucher) {
    const auto sameGuid = [&voucher](const TallyVoucher& kept) { return kept.guid == voucher.guid; };
    const auto kept = std::find_if(into.vouchers.begin(), into.vouchers.end(), sameGuid);
    if (kept != into.vouchers.end()) {
        *kept = voucher;
        return;
    }
    // A voucher whose date was moved into this month is no longer where it was.
    for (Month& month : months) {
        // Left there, the old copy could be returned by first() in place of this one.
        month.vouchers.removeIf(sameGuid);
    }
    into.vouchers.append(voucher);
}

const TallyVoucher* YearVouchers::first(const std::function<bool(const TallyVoucher&)>& test) const {
    for (const Month& month : months) {
        for (const TallyVoucher& voucher : month.vouchers) {
            if (test(voucher)) {
                // The pointer leads into the kept lists, so it must not be used once readChanges()
                // has altered them.
                return &voucher;
            }
        }
    }
    return nullptr;
}
