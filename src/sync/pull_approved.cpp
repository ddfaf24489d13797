#include "sync/pull_approved.h"

#include "api/kovra_api.h"
#include "common/amount.h"
#include "common/failures.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

namespace {

bool isParty(const StagedEntry& entry) {
    return entry.kind == QLatin1String("Client") || entry.kind == QLatin1String("Vendor");
}

QString noLedger(const QString& name) {
    return QStringLiteral("Tally has no ledger \"%1\"").arg(name);
}

// A name of the service that fits more than one of Tally's ledgers (by key) names none of them: a
// voucher against the wrong one would be worse than none.
QString severalLedgers(const QString& name) {
    return QStringLiteral("Tally has more than one ledger like \"%1\"").arg(name);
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
    , parties(source, std::move(request), this->company.name) {}

Task<QList<PullOutcome>> PullApproved::run() {
    const std::optional<QDate> from = company.startingFrom;
    const std::optional<QDate> to = company.syncTo();
    if (from && to) {
        co_await api.stageScan(companyId, from, to);
    }
    const QList<Json> rows = co_await api.stagePull(companyId, company.guid);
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
    if (!date || !(amount > 0.0)) {
        outcome.result =
            co_await report(entry.stageId, TallyWrite::refused(QStringLiteral("No date or amount")));
        co_return outcome;
    }
    VoucherWrite written = co_await writeVoucher(entry.kind, entry.payload, *date, amount);
    outcome.warning = written.warning;
    outcome.result = co_await report(entry.stageId, std::move(written.write));
    co_return outcome;
}

Task<PullApproved::VoucherWrite> PullApproved::writeVoucher(QString kind, Json payload, QDate date,
                                                            double amount) {
    if (!company.startingFrom) {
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
    const QList<TallyLedger> ledgers = co_await source.ledgers();
    const LedgerNames names(ledgers);
    const QStringList partyLedgers = names.candidates(partyName);
    const QStringList moneyLedgers = names.candidates(moneyName);
    if (partyLedgers.isEmpty()) {
        co_return VoucherWrite{TallyWrite::refused(noLedger(partyName)), {}};
    }
    if (moneyLedgers.isEmpty()) {
        co_return VoucherWrite{TallyWrite::refused(noLedger(moneyName)), {}};
    }
    if (partyLedgers.size() > 1) {
        co_return VoucherWrite{TallyWrite::refused(severalLedgers(partyName)), {}};
    }
    if (moneyLedgers.size() > 1) {
        co_return VoucherWrite{TallyWrite::refused(severalLedgers(moneyName)), {}};
    }
    const QString partyLedger = partyLedgers.front();
    const QString moneyLedger = moneyLedgers.front();
    const VoucherEntry entry{
        .kind = kind,
        .date = date,
        .partyKey = PullParties::key(partyLedger),
        .amount = amount,
        .tag = pulled::tagOf(pulled::textAt(payload, "entryId")),
    };
    const auto writtenFrom = [&entry](const TallyVoucher& voucher) {
        return pulled::writtenFrom(voucher, entry);
    };

    co_await year->load();
    if (const TallyVoucher* earlier = year->first(writtenFrom)) {
        co_return VoucherWrite{TallyWrite::written(earlier->guid, earlier->alterId), {}};
    }
    const BillAmounts bills = pulled::billsOf(payload);
    QStringList notOpen;
    for (const auto& billAndAmount : bills.entries()) {
        const QString& bill = billAndAmount.first;
        const bool open = year->first([&bill, &entry](const TallyVoucher& voucher) {
            return pulled::opens(voucher, bill, entry.partyKey);
        }) != nullptr;
        if (!open) {
            notOpen.append(bill);
        }
    }
    if (!notOpen.isEmpty()) {
        co_return VoucherWrite{
            TallyWrite::refused(QStringLiteral("Tally has no bill ") + notOpen.join(QStringLiteral(", "))),
            {}};
    }
    QString warning;
    if (year->first([&entry](const TallyVoucher& voucher) { return pulled::same(voucher, entry); })) {
        warning = QStringLiteral("Tally already has one like it");
    }
    const QString narration = pulled::narrationWith(pulled::textAt(payload, "narration"), entry.tag);
    const QString envelope = TallyXml::createVoucherRequest(company.name, bills, date, moneyLedger, narration,
                                                            partyLedger, amount, kind);
    const QByteArray reply = co_await request(envelope);
    if (const std::optional<QString> refusal = TallyXml::importRefusal(reply)) {
        co_return VoucherWrite{TallyWrite::refused(*refusal), warning};
    }
    co_await year->reread(date);
    if (const TallyVoucher* created = year->first(writtenFrom)) {
        co_return VoucherWrite{TallyWrite::written(created->guid, created->alterId), warning};
    }
    co_return VoucherWrite{TallyWrite::unfound(), warning};
}

Task<QString> PullApproved::report(Json stageId, TallyWrite write) {
    if (write.outcome == TallyWrite::Outcome::kept) {
        co_return write.text;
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
