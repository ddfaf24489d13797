#pragma once

#include "api/staged_entry.h"
#include "app/activity_log.h"
#include "app/background_rules.h"
#include "app/companies.h"
#include "app/run_lock.h"
#include "app/service_state.h"
#include "app/session.h"
#include "app/sync_state_store.h"
#include "app/tasks_in_flight.h"
#include "app/work_state.h"
#include "common/task.h"
#include "sync/default_stagers.h"
#include "sync/pull_approved.h"
#include "sync/run_progress.h"
#include "sync/sync_summary.h"
#include "tally/tally_models.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// A write of approved entries that stopped, and why.
struct WriteStop {
    QDateTime at;
    QString reason;
    bool operator==(const WriteStop&) const = default;
};

// The runs on the chosen company: the sync run (its stager memories and marks around the engine's run,
// its progress, and how it ended), the poll of the service's web page for a requested sync, the write of
// the entries approved on the service into Tally, and the linking of entries synced before linking
// existed.
//
// One run at a time: syncing is tested and held before a run's first wait, and let go however the run
// ends. A run that changes Tally or the service's staging also holds its company's RunLock for its whole
// length, which keeps it apart from the runs of every other Quillset of the user (a second window, the
// command line): the second is refused at once with "Another Quillset is already working on <company>",
// in the log and in message.
class Runs : public QObject {
    Q_OBJECT
public:
    using RunOrigin = background::RunOrigin;

    // How often, at most, the progress of a run is told.
    static constexpr std::chrono::milliseconds progressPeriod{250};
    // Why a write of approved entries cannot run while the firm has two-way sync off.
    static const QString twoWayOffText;

    Runs(WorkState& work, ActivityLog& log, Session& session, Companies& companies,
         ServiceState& serviceState, SyncStateStore& syncState, TasksInFlight& tasks);
    ~Runs() override;

    // The stagers that sync runs offer vouchers to under two-way sync; the application's own by default.
    void setStagerFactory(StagerFactory factory) { stagerFactory = std::move(factory); }

    [[nodiscard]] const std::optional<SyncSummary>& lastSummary() const { return lastRun; }
    [[nodiscard]] const std::optional<QDateTime>& lastSyncAt() const { return lastSyncEnd; }
    // How the last sync run that was asked for ended, skipped and refused ones included, and who asked.
    [[nodiscard]] const std::optional<background::RunEnd>& lastRunEnd() const { return lastEnd; }
    // The last write of approved entries, when it stopped; absent once a write ends well.
    [[nodiscard]] const std::optional<WriteStop>& lastWriteStop() const { return writeStop; }
    // Where the sync run under way stands; absent between runs.
    [[nodiscard]] const std::optional<RunProgress>& runProgress() const { return currentRun; }

    // One sync run of the chosen company; nothing while a run goes on or when signed out.
    [[nodiscard]] Task<> syncNow(RunOrigin origin);
    // One tick of the poll: a sync when the service's web page asked for one.
    [[nodiscard]] Task<> poll();
    // Writes the entries approved on the service into the company in Tally. Absent when it did not start
    // (a run goes on, here or in another Quillset, or signed out) or stopped, which the log tells.
    [[nodiscard]] Task<std::optional<QList<PullOutcome>>> pullApproved(TallyCompany company);
    // Asks the service to link the company's entries synced before linking existed; with count it only
    // tells what it would do, and changes nothing, so only apply holds the company's lock. Absent when the
    // service refused or another Quillset is working on the company, which the log tells.
    [[nodiscard]] Task<std::optional<BackfillResult>> linkOldEntries(TallyCompany company, BackfillMode mode);

    // Forgets the last run and the last stopped write, as a sign-out does.
    void forget();

Q_SIGNALS:
    // The progress of the run under way moved, at most every progressPeriod, or the run ended.
    void progressChanged();
    // A sync run or a write of approved entries ended, however it ended: the last run, its end or the
    // last stopped write changed.
    void finished();

private:
    // Steps of syncNow once the company has passed its checks: memories, engine, what the run leaves,
    // and the reads after it.
    [[nodiscard]] Task<SyncSummary> runSync(TallyCompany company);
    [[nodiscard]] Task<> readAfterRun(std::shared_ptr<KovraApi> client, TallyCompany company);
    // Saves what a run leaves as one unit; when the store refuses the unit, each key on its own.
    void keepRecord(const QString& guid, const RunRecord& record);
    void recordRunEnd(RunOrigin origin, background::RunOutcome outcome, std::optional<QString> reason,
                      QString text);
    // A run refused because another Quillset holds its company: the refusal in the message, and after the
    // run's own words in the log.
    void refuseBusy(const QString& logPrefix, const CompanyBusy& busy);
    // Keeps the run's progress and tells it, at once when the last telling is older than progressPeriod,
    // else once that period is over.
    void showProgress(const RunProgress& progress);
    void endProgress();
    [[nodiscard]] Task<QList<PullOutcome>> writeApproved(TallyCompany company);

    WorkState& work;
    ActivityLog& log;
    Session& session;
    Companies& companies;
    ServiceState& serviceState;
    SyncStateStore& syncState;
    TasksInFlight& tasks;
    StagerFactory stagerFactory = defaultStagers;
    // Where the runs' locks live: the folder the window and the command line share.
    QString lockFolder = RunLock::defaultFolder();
    std::optional<SyncSummary> lastRun;
    std::optional<QDateTime> lastSyncEnd;
    std::optional<WriteStop> writeStop;
    std::optional<background::RunEnd> lastEnd;
    qint64 runsEnded = 0;
    std::optional<RunProgress> currentRun;
    QElapsedTimer progressShown;
    std::unique_ptr<QTimer> progressLater;
};
