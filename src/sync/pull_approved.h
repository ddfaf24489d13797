#pragma once

#include "api/staged_entry.h"
#include "common/task.h"
#include "sync/pull_entry.h"
#include "sync/pull_parties.h"
#include "sync/pull_vouchers.h"
#include "tally/tally_models.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class KovraApi;
class TallySource;

// The outcome of one approved entry, as the caller shows and logs it. Party entries leave amount, date and
// warning empty.
struct PullOutcome {
    QString amount; // two decimals
    QString date;   // the entry's date as the service wrote it
    QString kind;
    QString name;
    QString result;
    QString warning; // "Tally already has one like it" or empty

    bool operator==(const PullOutcome&) const = default;
};

// One run of writing the entries approved on the service into one Tally company: parties first, so that
// the vouchers naming them find their ledgers, then every voucher, each reported to the service so that
// it leaves the queue. Every voucher written carries the entry's tag in its narration: a later run that
// finds it reports it instead of writing it again, and the sync run never sends it back.
class PullApproved {
public:
    PullApproved(TallySource& source, KovraApi& api, TallyRequest request, TallyCompany company,
                 qint64 companyId, std::function<void(const QString&)> log);

    // The outcomes in the order the entries were handled. Tally failing a read or sending a reply that is
    // not XML, a failed scan or pull, and an ended session end the run with their failure.
    [[nodiscard]] Task<QList<PullOutcome>> run();

private:
    struct VoucherWrite {
        TallyWrite write;
        QString warning;
    };

    [[nodiscard]] Task<PullOutcome> party(StagedEntry entry);
    [[nodiscard]] Task<PullOutcome> voucher(StagedEntry entry);
    // Why the voucher entry cannot be written at all, whatever Tally holds; absent when it can, with its
    // bills read.
    [[nodiscard]] std::optional<QString> entryFault(const Json& payload, const std::optional<QDate>& date,
                                                    double amount, BillAmounts& bills);
    [[nodiscard]] Task<VoucherWrite> writeVoucher(QString kind, Json payload, QDate date, double amount,
                                                  BillAmounts bills);
    // Tells the service what became of the entry, and answers the outcome's result.
    [[nodiscard]] Task<QString> report(Json stageId, TallyWrite write);
    // Throws CompanyShut when Tally refused to select the company or no longer lists it open.
    [[nodiscard]] Task<> confirmOpen(QString refusal);

    TallySource& source;
    KovraApi& api;
    TallyRequest request;
    TallyCompany company;
    qint64 companyId;
    std::function<void(const QString&)> log;
    KnownLedgers ledgers;
    PullParties parties;
    std::optional<YearVouchers> year;
    // The ids of the voucher entries of this run so far.
    QSet<QString> idsTaken;
};
