#include "sync/pull_approved.h"

#include "api/kovra_api.h"
#include "common/amount.h"
#include "common/failures.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

namespace {

bool isParty(const StagedEntry& entry) {
    return pulled::isPartyKind(entry.kind);
}

// Tally's own words when it cannot make the named company the current one for an import.
bool failedToSelect(const QString& refusal) {
    return refusal.startsWith(QLatin1String("Could not set 'SVCurrentCompany'"), Qt::CaseInsensitive);
}

QString noLedger(const QString& name) {
    return QStringLiteral("Tally has no ledger \"%1\"").arg(name);
}

// A name of the service that fits more than one of Tally's ledgers (by key) names none of them: a
// voucher against the wrong one would be worse than none.
QString severalLedgers(const QString& name) {
    return QStringLiteral("Tally has more than one ledger like \"%1\"").arg(name);
}

// The ledger that Tally holds under the name from the service, or why there is none to take.
struct LedgerChoice {
    QString ledger;
    std::optional<QString> refusal;
};

LedgerChoice choose(const LedgerNames& names, const QString& name) {
    const QStringList candidates = names.candidates(name);
    if (candidates.isEmpty()) {
        return {{}, noLedger(name)};
    }
    // A match by text::nameKey comes back from candidates alone, so several names here share just
    // the looser PullParties key, as "ABC Ltd" and "ABC Limited" both give "abcltd".
    if (candidates.size() > 1) {
        return {{}, severalLedgers(name)};
    }
    return {candidates.front(), std::nullopt};
}

// The bills that no voucher of the year opens for the party, in the bills' order.
QStringList notOpen(const YearVouchers& year, const BillAmounts& bills, const QString& partyKey) {
    QStringList missing;
    for (const auto& billAndAmount : bills.entries()) {
        const QString& bill = billAndAmount.first;
        const auto opensBill = [&bill, &partyKey](const TallyVoucher& voucher) {
            return pulled::opens(voucher, bill, partyKey);
        };
        if (!year.first(opensBill)) {
            missing.append(bill);
        }
    }
    return missing;
}

} // namespace

PullApproved::PullApproved(TallySource& source, KovraApi& api, TallyRequest request, TallyCompany company,
                           qint64 companyId, std::function<void(const QString&)> log)
    : source(source)
    , api(api)
    , request(request)
    , company(std::move(company))
    , companyId(companyId)
    , log(std::move(log))
    , ledgers(source)
    , parties(ledgers, std::move(request), this->company.name) {}

Task<QList<PullOutcome>> PullApproved::run() {
    const std::optional<QDate> from = company.startingFrom;
    const std::optional<QDate> to = company.syncTo();
    if (from && to) {
        co_await api.stageScan(companyId, from, to);
    }
    QList<Json> rows;
    try {
        rows = co_await api.stagePull(companyId, company.guid);
    } catch (const ApiException& failure) {
        // A reply that is not the service's words at all says nothing of its own; the user is told which
        // reply could not be read.
        if (failure.reply() && !failure.reply()->envelope) {
            throw ApiException(
                QStringLiteral("The list of approved entries could not be read: %1").arg(failure.message()),
                *failure.reply());
        }
        throw;
    }
    QList<StagedEntry> partyEntries;
    QList<StagedEntry> voucherEntries;
    for (const Json& row : rows) {
        StagedEntry entry = StagedEntry::fromRow(row);
        (isParty(entry) ? partyEntries : voucherEntries).append(std::move(entry));
    }
    QList<PullOutcome> outcomes;
    for (const StagedEntry& entry : partyEntries) {
        PullOutcome outcome = co_await party(entry);
        log(QStringLiteral("%1 %2: %3").arg(outcome.kind, outcome.name, outcome.result));
        outcomes.append(std::move(outcome));
    }
    for (const StagedEntry& entry : voucherEntries) {
        PullOutcome outcome = co_await voucher(entry);
        log(QStringLiteral("%1 %2: %3").arg(outcome.kind, outcome.name, outcome.result));
        outcomes.append(std::move(outcome));
    }
    co_return outcomes;
}

// The entry is taken by value, so that it lives in the coroutine's frame and stays valid across
// the awaits.
Task<PullOutcome> PullApproved::party(StagedEntry entry) {
    TallyWrite write = co_await parties.write(entry.kind, entry.payload);
    PullOutcome outcome;
    outcome.kind = entry.kind;
    outcome.name = pulled::textAt(entry.payload, "name").trimmed();
    outcome.result = co_await report(entry.stageId, std::move(write));
    co_return outcome;
}

Task<PullOutcome> PullApproved::voucher(StagedEntry entry) {
    const double amount = pulled::amountOf(pulled::textAt(entry.payload, "amount"));
    PullOutcome outcome;
    outcome.amount = amounts::twoDecimals(amount);
    outcome.date = pulled::textAt(entry.payload, "date");
    outcome.kind = entry.kind;
    outcome.name = pulled::textAt(entry.payload, "partyName").trimmed();
    const std::optional<QDate> date = pulled::isoDate(outcome.date);
    BillAmounts bills;
    const std::optional<QString> fault = entryFault(entry.payload, date, amount, bills);
    if (fault) {
        outcome.result = co_await report(entry.stageId, TallyWrite::refused(*fault));
        co_return outcome;
    }
    VoucherWrite written = co_await writeVoucher(entry.kind, entry.payload, *date, amount, std::move(bills));
    outcome.warning = written.warning;
    outcome.result = co_await report(entry.stageId, std::move(written.write));
    co_return outcome;
}

std::optional<QString> PullApproved::entryFault(const Json& payload, const std::optional<QDate>& date,
                                                double amount, BillAmounts& bills) {
    if (!date || !(amount > 0.0)) {
        return QStringLiteral("No date or amount");
    }
    for (const char* key : {"partyName", "moneyName"}) {
        const QString name = pulled::textAt(payload, key);
        if (TallyXml::storable(name) != name) {
            return QStringLiteral("The name holds characters Tally cannot store");
        }
    }
    const QString entryId = pulled::textAt(payload, "entryId");
    if (std::optional<QString> refusal = pulled::idRefusal(entryId)) {
        return refusal;
    }
    // The tag is the entry's identity in Tally: a second entry under the same id would be taken for the
    // first and reported written without being written.
    if (idsTaken.contains(entryId)) {
        return QStringLiteral("Another approved entry has the same id");
    }
    idsTaken.insert(entryId);
    try {
        bills = pulled::billsOf(payload);
    } catch (const FormatFailure& shape) {
        return shape.message();
    }
    return std::nullopt;
}

Task<PullApproved::VoucherWrite> PullApproved::writeVoucher(QString kind, Json payload, QDate date,
                                                            double amount, BillAmounts bills) {
    if (!company.startingFrom || !company.syncTo()) {
        co_return VoucherWrite{TallyWrite::kept(QStringLiteral("Tally gave no financial year; not written")),
                               {}};
    }
    if (!year) {
        year.emplace(source, *company.startingFrom, *company.syncTo());
    }
    // A voucher outside the year would never be found again among the year's vouchers, so every later
    // run would write it once more.
    if (!year->holds(date)) {
        co_return VoucherWrite{
            TallyWrite::refused(QStringLiteral("The date %1 lies outside Tally's financial year")
                                    .arg(pulled::textAt(payload, "date"))),
            {}};
    }
    const QString partyName = pulled::textAt(payload, "partyName").trimmed();
    const QString moneyName = pulled::textAt(payload, "moneyName").trimmed();
    const QList<TallyLedger> listed = co_await ledgers.all();
    co_await year->load();
    const QString trimmedKind = kind.trimmed();
    const TallyVoucher* sameType = year->first([&trimmedKind](const TallyVoucher& voucher) {
        return voucher.type.trimmed().compare(trimmedKind, Qt::CaseInsensitive) == 0;
    });
    // Every ledger the party's name may stand for shares its key, so a voucher written from this entry by
    // an earlier run is found by the key alone, before any question of which ledger to write against: an
    // entry already in the books is reported written even when a look-alike ledger has been added since.
    const VoucherEntry entry{
        .kind = pulled::tallyKind(kind, sameType ? QStringList{sameType->type} : QStringList{}),
        .date = date,
        .partyKey = PullParties::key(partyName),
        .amount = amount,
        .tag = pulled::tagOf(pulled::textAt(payload, "entryId")),
    };
    const auto writtenFrom = [&entry](const TallyVoucher& voucher) {
        return pulled::writtenFrom(voucher, entry);
    };
    if (const TallyVoucher* earlier = year->first(writtenFrom)) {
        co_return VoucherWrite{TallyWrite::written(earlier->guid, earlier->alterId), {}};
    }
    const LedgerNames names(listed);
    const LedgerChoice party = choose(names, partyName);
    if (party.refusal) {
        co_return VoucherWrite{TallyWrite::refusedByTally(*party.refusal), {}};
    }
    const LedgerChoice money = choose(names, moneyName);
    if (money.refusal) {
        co_return VoucherWrite{TallyWrite::refusedByTally(*money.refusal), {}};
    }
    const QStringList missing = notOpen(*year, bills, entry.partyKey);
    if (!missing.isEmpty()) {
        co_return VoucherWrite{TallyWrite::refusedByTally(QStringLiteral("Tally has no bill ") +
                                                          missing.join(QStringLiteral(", "))),
                               {}};
    }
    QString warning;
    if (year->first([&entry](const TallyVoucher& voucher) { return pulled::same(voucher, entry); })) {
        warning = QStringLiteral("Tally already has one like it");
    }
    const QString narration = pulled::narrationWith(pulled::textAt(payload, "narration"), entry.tag);
    const QString envelope = TallyXml::createVoucherRequest(company.name, bills, date, money.ledger,
                                                            narration, party.ledger, amount, entry.kind);
    const QByteArray reply = co_await request(envelope);
    if (const std::optional<QString> refusal = TallyXml::importRefusal(reply)) {
        co_return VoucherWrite{TallyWrite::refusedByTally(*refusal), warning};
    }
    co_await year->readChanges(date);
    if (const TallyVoucher* created = year->first(writtenFrom)) {
        co_return VoucherWrite{TallyWrite::written(created->guid, created->alterId), warning};
    }
    co_return VoucherWrite{TallyWrite::unfound(), warning};
}

Task<QString> PullApproved::report(Json stageId, TallyWrite write) {
    if (write.outcome == TallyWrite::Outcome::kept) {
        co_return write.text;
    }
    if (write.restsOnTally) {
        co_await confirmOpen(write.text);
    }
    const bool ok = write.outcome == TallyWrite::Outcome::written;
    StageReport sent;
    sent.companyId = companyId;
    sent.companyGuid = company.guid;
    sent.stageId = std::move(stageId);
    sent.ok = ok;
    sent.tallyGuid = write.tallyGuid;
    sent.alterId = write.alterId;
    if (!ok) {
        sent.message = write.text;
    }
    const QString result = ok ? QStringLiteral("written") : QStringLiteral("refused: ") + write.text;
    try {
        co_await api.stageReport(std::move(sent));
    } catch (const ApiException& failure) {
        if (failure.sessionEnded()) {
            throw;
        }
        co_return result + QStringLiteral("; not reported: ") + failure.message();
    }
    co_return result;
}

// A company that Tally can no longer select is a failed read of Tally, not a fault of the entry: the run
// stops before anything more is written or reported, and the next run goes on where this one stopped.
Task<> PullApproved::confirmOpen(QString refusal) {
    if (failedToSelect(refusal)) {
        throw CompanyShut(company.name);
    }
    const QByteArray reply = co_await request(TallyClient::companiesRequest);
    if (!TallyClient::lists(TallyClient::parseCompanies(reply), company)) {
        throw CompanyShut(company.name);
    }
}
