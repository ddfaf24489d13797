#pragma once

#include "api/kovra_records.h"
#include "common/task.h"
#include "sync/run_progress.h"
#include "sync/run_reporter.h"
#include "sync/screen_sync.h"
#include "sync/sync_summary.h"
#include "sync/voucher_pass.h"
#include "tally/tally_models.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AccountCatalog;
class GroupNature;
class KovraApi;
class TallyClient;
class TallySource;

// The six per-kind memories of a company; an absent memory (null) means no stager for that kind.
struct StagerMemories {
    ScreenMemory* receiptsMemory = nullptr;
    ScreenMemory* paymentsMemory = nullptr;
    ScreenMemory* contrasMemory = nullptr;
    ScreenMemory* journalsMemory = nullptr;
    ScreenMemory* salesMemory = nullptr;
    ScreenMemory* purchasesMemory = nullptr;
};

// Everything a run's stagers are built from, once two-way sync is known to be on and the ledgers of the
// company have been read for them.
struct StagerInputs {
    KovraApi& api;
    // What the run's stagers read of the service's catalog, read once for all of them.
    AccountCatalog& catalog;
    qint64 companyId = 0;
    // The note function: logs a line and keeps it as the note that a held-back voucher is reported with.
    std::function<void(const QString&)> tap;
    std::optional<QString> branch;
    // The run's classification rules, with the ledger tables of the company filled.
    GroupNature& nature;
    StagerMemories memories;
};

// Builds the voucher handlers of a run, in the order they are offered each voucher: receipts, payments,
// then journals, contras, sales and purchases, leaving out kinds without a memory. The engine stays apart
// from the stagers themselves: the application plugs its stagers in here, tests plug in their own
// handlers, and an engine given none offers every voucher the one-way road.
using StagerFactory = std::function<Stagers(const StagerInputs&)>;

// The service is across the internet: a batch that waits for the answer to the one before it waits a round
// trip each time, so a run keeps this many batches of vouchers under way, and as many vouchers' proposals.
inline constexpr int defaultBatchesInFlight = 8;
inline constexpr int defaultProposalsInFlight = 8;

// What a run is handed, fixed for the run.
struct SyncInputs {
    TallySource& source;
    KovraApi& api;
    std::function<void(const QString&)> log;
    // Customer (supplier) ledgers have not yet been sent once with their contacts for this company, so
    // every one of them goes with this run, changed or not.
    bool sendClients = false;
    bool sendVendorContacts = false;
    StagerMemories memories;
    // Whether the company is still open in Tally; asked between the steps of the run.
    std::function<Task<bool>()> companyOpen;
    // The cancelled and optional vouchers of the year have not yet been examined for removal proposals.
    bool recheckCancelled = false;
    std::optional<QString> branch;
    StagerFactory stagerFactory;
    // Told where the run stands each time its stage or its counts move; may be empty.
    std::function<void(const RunProgress&)> progressChanged;
    // How many batches of a month's vouchers may be under way at once; 1 sends each batch after the last
    // one is answered.
    int batchesInFlight = defaultBatchesInFlight;
    // How many vouchers' proposals may be under way at once under two-way sync; 1 sends each proposal
    // after the last one is answered. What the stagers ask of the service ahead of the vouchers shares
    // this room with the proposals.
    int proposalsInFlight = defaultProposalsInFlight;
};

// Carries one Tally company to the service in one run: registration, groups, changed ledgers, party
// details and proposals under two-way sync, the vouchers of the year month by month, and the close of the
// run. A month's voucher batches go out several at a time (SyncInputs::batchesInFlight), and so do the
// proposals of different vouchers (SyncInputs::proposalsInFlight); every other call is awaited before the
// next. One engine serves one run.
class SyncEngine {
public:
    explicit SyncEngine(SyncInputs inputs);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Never fails: whatever stops the run is told in the summary, and a run opened on the service is
    // closed there too. The memories handed in are changed in place.
    [[nodiscard]] Task<SyncSummary> run(TallyCompany company);

private:
    [[nodiscard]] Task<> steps(TallyCompany company);
    [[nodiscard]] Task<> registerRun(TallyCompany company);
    [[nodiscard]] Task<> checkTwoWay();
    [[nodiscard]] Task<> sendGroups(QString companyGuid);
    [[nodiscard]] Task<QList<TallyLedger>> readLedgers();
    [[nodiscard]] Task<> sendLedgers(QList<TallyLedger> ledgers);
    [[nodiscard]] Task<> proposeParties(QList<TallyLedger> ledgers);
    [[nodiscard]] Task<> buildStagers();
    [[nodiscard]] Task<> finish(RunStatus status);
    [[nodiscard]] Task<SyncSummary> stop(std::exception_ptr failure);

    SyncInputs inputs;
    // What the stagers ask of the service ahead of the vouchers that need it; nothing outlives the run.
    CallsAhead ahead;
    std::unique_ptr<RunReporter> reporter;
    std::unique_ptr<GroupNature> nature;
    std::unique_ptr<AccountCatalog> catalog;
    std::optional<qint64> runId;
    CompanyState companyState;
    bool approvalsOn = false;
    bool twoWayChecked = false;
    bool clientsAnswered = false;
    bool recheck = false;
    RunProgress progress;
    Stagers stagers;
};

// Whether Tally still lists the company with the same GUID and name, asked through the client. Failures of
// the request pass on.
[[nodiscard]] Task<bool> companyStillOpen(TallyClient* client, TallyCompany company);
