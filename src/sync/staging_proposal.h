#pragma once

#include "api/kovra_json.h"
#include "common/task.h"
#include "sync/screen_sync.h"
#include "tally/tally_models.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class KovraApi;

// What every stager builds on: the note function of the run, the matching of names to service accounts,
// and the start that every staged entry proposal shares.

// The run's note function: logs the line and keeps it as the note a held-back voucher is reported with.
using StagerTap = std::function<void(const QString&)>;

// A test of a ledger by its Tally name, from the run's classification of the company's groups.
using LedgerTest = std::function<bool(const QString&)>;

// Whether Tally now marks the voucher cancelled or optional: its entry is to be removed, not posted.
[[nodiscard]] bool isRemoval(const TallyVoucher& voucher);
// Whether a stager of the voucher's kind proposes it at all: a removal whatever its age; any other voucher
// when Tally added it after staging began, or when it was proposed before and Tally has changed it since.
[[nodiscard]] bool dueForStaging(const ScreenMemory& memory, const TallyVoucher& voucher);

// A ledger or account name as names are matched against the service's accounts: trimmed, in lower case.
[[nodiscard]] QString accountKey(const QString& name);

// Service account ids by accountKey of their names, from the accounts of each named account group in turn.
// A group the service does not have is passed over; a row whose id is not an integer, or that has no name,
// is left out; later rows and later groups replace earlier ids of the same name. Refusals of the service
// pass on.
[[nodiscard]] Task<QHash<QString, qint64>> accountsByName(KovraApi& api, QStringList groupNames);
// The same for the rows of one group's accounts, added to the ids already there.
void addAccountsByName(const QList<Json>& rows, QHash<QString, qint64>& accounts);

// The date as the service writes it: "2024-03-05".
[[nodiscard]] QString ymd(QDate date);

// {"companyId", "kind", "guid", "alterId", "date", "number"}: the voucher's own number, which a bill
// replaces with its bill number.
[[nodiscard]] Json proposalStart(qint64 companyId, const QString& kind, const TallyVoucher& voucher);

// The answer of a stager's attempt at one voucher up to its proposal, with a refusal of the service told
// to the run as "<label>: <message>" and the voucher failed. An expired session, and failures that are not
// the service's, pass on and end the run.
[[nodiscard]] Task<StagedOffer> offerHeldBack(Task<StagedOffer> attempt, QString label, StagerTap tap);
// The outcome of a proposal the service did not take, as offerHeldBack gives it; rethrows what ends the
// run.
[[nodiscard]] ScreenOutcome refusalOutcome(std::exception_ptr failure, const QString& label,
                                           const StagerTap& tap);
// The service's answer to a proposal: failure is null when it took it.
struct ProposalAnswer {
    std::exception_ptr failure;
};
[[nodiscard]] Task<ProposalAnswer> proposalAnswer(KovraApi& api, Json proposal);
// Sends the offer's proposal, when it has one, and settles it with the answer.
[[nodiscard]] Task<ScreenOutcome> sendOffer(KovraApi& api, StagedOffer offer);
// The offer of a proposal to post: once the service took it, the memory records the voucher's GUID with
// accountId and the run is told "<label>: sent for approval".
[[nodiscard]] StagedOffer postOffer(Json proposal, ScreenMemory& memory, QString guid, qint64 accountId,
                                    QString label, StagerTap tap);
