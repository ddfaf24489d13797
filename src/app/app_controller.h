#pragma once

#include "api/kovra_api.h"
#include "app/activity_log.h"
#include "app/background_rules.h"
#include "app/companies.h"
#include "app/runs.h"
#include "app/service_state.h"
#include "app/session.h"
#include "app/settings_store.h"
#include "app/sync_state_store.h"
#include "app/tasks_in_flight.h"
#include "app/timers.h"
#include "app/update_check.h"
#include "app/updates.h"
#include "app/work_state.h"
#include "common/task.h"
#include "sync/branches.h"
#include "sync/default_stagers.h"
#include "sync/pull_approved.h"
#include "sync/run_progress.h"
#include "sync/sync_summary.h"
#include "tally/tally_client.h"
#include "tally/tally_models.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The agent's application state, as the window and the command line see it: one object that they read,
// whose operations they call and whose signals tell them what changed. It only joins its parts, each with
// one reason of its own: the session (sign-in, sign-out and the one handling of a session the service
// ended), the companies (listing, choice, firm check, branches), what the service says (two-way sync, the
// waiting counts), the runs (sync, write of approved entries, linking of old entries, progress), the
// timers, the activity log and updates; the busy and syncing flags and the one message are shared by them
// all, as is the settings file, in which the user's preferences and the runs' sync state are kept apart.
//
// Everything runs on the main thread's event loop. busy and syncing are tested and set before an
// operation's first wait and held by a FlagHold, so every path out of an operation, failing ones included,
// clears what it set.
class AppController : public QObject {
    Q_OBJECT
public:
    using TallyProbe = Companies::TallyProbe;
    using ProgramEnd = Updates::ProgramEnd;
    // Puts the program into the system's list of what starts when the user signs in, or takes it out;
    // absent when done, else why not.
    using SignInStart = std::function<std::optional<QString>(bool on)>;
    using RunOrigin = background::RunOrigin;
    using TimerPeriods = Timers::Periods;
    using WaitingCounts = ::WaitingCounts;
    using WriteStop = ::WriteStop;

    // What the user reads when the service has ended the session.
    static inline const QString& sessionExpiredText = Session::expiredText;
    // Why a write of approved entries cannot run while the firm has two-way sync off.
    static inline const QString& twoWayOffText = Runs::twoWayOffText;

    static constexpr std::chrono::milliseconds updatePeriod{std::chrono::hours(24)};
    static constexpr std::chrono::milliseconds pollPeriod{std::chrono::seconds(60)};
    static constexpr int logLimit = ActivityLog::limit;
    static constexpr std::chrono::milliseconds progressPeriod = Runs::progressPeriod;

    explicit AppController(SettingsStore& settingsStore);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // --- state ---

    [[nodiscard]] AppSettings& settings() { return preferences; }
    [[nodiscard]] KovraApi& api() { return session.api(); }
    [[nodiscard]] const KovraApi& api() const { return session.api(); }
    [[nodiscard]] std::shared_ptr<KovraApi> sharedApi() const { return session.sharedApi(); }
    [[nodiscard]] const QString& apiUrl() const { return session.apiUrl(); }
    [[nodiscard]] const QString& tallyUrl() const { return tallyCompanies.tallyUrl(); }
    [[nodiscard]] const QString& username() const { return session.username(); }
    [[nodiscard]] const std::optional<QString>& firmName() const { return session.firmName(); }
    [[nodiscard]] qint64 interval() const { return syncMinutes; }
    [[nodiscard]] const std::optional<QString>& companyGuid() const { return tallyCompanies.companyGuid(); }
    [[nodiscard]] bool signedIn() const { return session.signedIn(); }
    [[nodiscard]] bool busy() const { return work.busy(); }
    [[nodiscard]] bool syncing() const { return work.syncing(); }
    [[nodiscard]] const std::optional<QString>& message() const { return work.message(); }
    [[nodiscard]] const QList<TallyCompany>& companies() const { return tallyCompanies.companies(); }
    [[nodiscard]] const QList<Branch>& branches() const { return tallyCompanies.branches(); }
    [[nodiscard]] const std::optional<WaitingCounts>& waiting() const { return serviceState.waiting(); }
    [[nodiscard]] const std::optional<TwoWayState>& twoWayState() const { return serviceState.twoWayState(); }
    [[nodiscard]] const std::optional<Update>& availableUpdate() const { return updates.available(); }
    [[nodiscard]] const std::optional<QString>& activeCompany() const {
        return tallyCompanies.activeCompany();
    }
    [[nodiscard]] const std::optional<SyncSummary>& lastSummary() const { return runs.lastSummary(); }
    [[nodiscard]] const std::optional<QDateTime>& lastSyncAt() const { return runs.lastSyncAt(); }
    // How the last sync run that was asked for ended, skipped and refused ones included, and who asked.
    [[nodiscard]] const std::optional<background::RunEnd>& lastRunEnd() const { return runs.lastRunEnd(); }
    // Why the service ended the session, while signed out because it did; absent after a sign-out.
    [[nodiscard]] const std::optional<QString>& sessionEnd() const { return session.sessionEnd(); }
    // What the rules of an agent working in the background look at.
    [[nodiscard]] background::AgentFacts backgroundFacts() const;
    // The name a run gives for the company chosen, before Tally has been asked about it.
    [[nodiscard]] QString chosenName() const { return tallyCompanies.chosenName(); }
    // The last write of approved entries, when it stopped; absent once a write ends well, and after sign-out.
    [[nodiscard]] const std::optional<WriteStop>& lastWriteStop() const { return runs.lastWriteStop(); }
    [[nodiscard]] const QStringList& log() const { return activity.lines(); }
    // Where the sync run under way stands; absent between runs. Its changes are told at most every
    // progressPeriod, so a watcher redraws a few times a second however fast the run moves.
    [[nodiscard]] const std::optional<RunProgress>& runProgress() const { return runs.runProgress(); }
    // Every line ever added, the ones the log no longer holds included; front ends that print the log as it
    // grows count from here.
    [[nodiscard]] qint64 logLinesAdded() const { return activity.linesAdded(); }

    // The timers while they run; null when stopped.
    [[nodiscard]] const QTimer* syncTimer() const { return timers.syncTimer(); }
    [[nodiscard]] const QTimer* pollTimer() const { return timers.pollTimer(); }
    [[nodiscard]] const QTimer* updateTimer() const { return timers.updateTimer(); }

    // --- what tests and front ends plug in ---

    void setTallyProbe(TallyProbe probe) { tallyCompanies.setTallyProbe(std::move(probe)); }
    // The stagers that sync runs offer vouchers to under two-way sync; the application's own by default.
    void setStagerFactory(StagerFactory factory) { runs.setStagerFactory(std::move(factory)); }
    // Absent: the agent never looks for updates (the command line, which support staff script, does not).
    void setUpdateSource(std::optional<UpdateSource> source) { updates.setSource(std::move(source)); }
    void setInstallOptions(InstallOptions options) { updates.setInstallOptions(std::move(options)); }
    void setProgramEnd(ProgramEnd end) { updates.setProgramEnd(std::move(end)); }
    // Takes effect at the next start of the timers.
    void setTimerPeriods(TimerPeriods periods) { timers.setPeriods(periods); }
    [[nodiscard]] const TimerPeriods& periods() const { return timers.periods(); }
    // Where the platform can start the program at sign-in; without it the choice is not offered.
    void setSignInStart(SignInStart start) { signInStart = std::move(start); }

    // --- the user's choices for the agent in the background ---

    [[nodiscard]] bool notificationsOn() const { return preferences.notificationsOn(); }
    void setNotificationsOn(bool on);
    [[nodiscard]] bool signInStartOffered() const { return static_cast<bool>(signInStart); }
    [[nodiscard]] bool startAtSignIn() const { return preferences.startAtSignIn(); }
    // Puts the program into the start at sign-in, or takes it out, and keeps the choice; absent when done,
    // else why not, and the choice stays as it was.
    std::optional<QString> setStartAtSignIn(bool on);

    // --- log ---

    // Appends "HH:mm:ss", two spaces and the text; keeps the newest 300 lines.
    void addLog(const QString& text) { activity.add(text); }

    // The controller's operations that have not ended yet, whoever started them: a screen starts them
    // without waiting, and whoever ends the controller waits for none to be in flight, so that none resumes
    // into a controller that has gone.
    [[nodiscard]] int tasksInFlight() const { return tasks.count(); }

    // --- sign-in and companies ---

    [[nodiscard]] Task<> signIn(QString address, QString user, QString password);
    // The reads after sign-in: the update check, the branches and the two-way state.
    [[nodiscard]] Task<> loadExtras();
    [[nodiscard]] Task<bool> refreshCompanies() { return tallyCompanies.refresh(); }
    [[nodiscard]] Task<> loadCompanies() { return tallyCompanies.load(); }
    [[nodiscard]] std::optional<TallyCompany> selected() const { return tallyCompanies.selected(); }
    [[nodiscard]] Task<> select(QString guid) { return tallyCompanies.select(std::move(guid)); }
    [[nodiscard]] QString notOpen() const { return tallyCompanies.notOpen(); }
    [[nodiscard]] Task<std::optional<TallyCompany>> openSelected() { return tallyCompanies.openSelected(); }
    [[nodiscard]] Task<std::optional<TallyCompany>> checkSelected() { return tallyCompanies.checkSelected(); }
    [[nodiscard]] std::optional<QString> nameProblem(const TallyCompany& company) const {
        return tallyCompanies.nameProblem(company);
    }
    [[nodiscard]] static QString plain(const QString& name);
    [[nodiscard]] Task<std::optional<qint64>> companyId(TallyCompany company) {
        return tallyCompanies.companyId(std::move(company));
    }
    void signOut();
    void setTallyUrl(const QString& address) { tallyCompanies.setTallyUrl(address); }
    void setBranch(const QString& guid, const QString& branchId) { tallyCompanies.setBranch(guid, branchId); }
    [[nodiscard]] std::optional<QString> branchFor(const QString& guid) const {
        return tallyCompanies.branchFor(guid);
    }

    // --- runs, timers and two-way sync ---

    // One sync run of the selected company; nothing while a run goes on or when signed out.
    [[nodiscard]] Task<> syncNow(RunOrigin origin = RunOrigin::user) { return runs.syncNow(origin); }
    void startTimers();
    void stopTimers() { timers.stop(); }
    // One tick of the poll: a sync when the service's web page asked for one.
    [[nodiscard]] Task<> poll() { return runs.poll(); }
    [[nodiscard]] Task<> readWaiting(qint64 companyId) { return serviceState.readWaiting(companyId); }
    [[nodiscard]] Task<> readTwoWay() { return serviceState.readTwoWay(); }
    // Absent when switched, else the service's refusal.
    [[nodiscard]] Task<std::optional<QString>> setTwoWay(bool on) { return serviceState.setTwoWay(on); }
    void setInterval(qint64 minutes);

    // --- approved entries ---

    // Writes the entries approved on the service into the company in Tally, holding syncing and the
    // company's lock as a sync run does. Absent when it did not start (a run goes on, here or in another
    // Quillset, or signed out) or stopped, which the log tells.
    [[nodiscard]] Task<std::optional<QList<PullOutcome>>> pullApproved(TallyCompany company) {
        return runs.pullApproved(std::move(company));
    }

    // --- old entries and the report ---

    // Asks the service to link the company's entries that were synced before linking existed; with count it
    // only tells what it would do, and changes nothing, so only apply holds the company's lock. Absent when
    // the service refused or another Quillset is working on the company, which the log tells.
    [[nodiscard]] Task<std::optional<BackfillResult>>
    linkOldEntries(TallyCompany company, BackfillMode mode = BackfillMode::count) {
        return runs.linkOldEntries(std::move(company), mode);
    }
    // The plain text the user copies for the maker: version, company, firm, the last run with its problems,
    // and the log, oldest line first.
    [[nodiscard]] QString report() const;

    // --- updates ---

    [[nodiscard]] Task<> checkUpdate() { return updates.check(); }
    // True when the installer runs; busy then stays set, for the program is about to end.
    [[nodiscard]] Task<bool> installUpdate() { return updates.install(); }
    void putOffUpdate() { updates.putOff(); }
    // Ends the program, as "Update now" does once the installer runs, so that it can replace the agent.
    void endProgram(int exitCode) { updates.endProgram(exitCode); }

Q_SIGNALS:
    // Signed in, or signed out (by the user, or because the service ended the session).
    void signedInChanged(bool signedIn);
    void busyChanged(bool busy);
    void syncingChanged(bool syncing);
    void messageChanged();
    // The listing of Tally's companies, Tally's active company or the chosen company changed.
    void companiesChanged();
    // The firm's branches or a company's branch choice changed.
    void branchesChanged();
    void twoWayChanged();
    void waitingChanged();
    void updateChanged();
    // The interval, the notifications or the start at sign-in changed.
    void preferencesChanged();
    void logAppended(const QString& line);
    // The run under way moved, at most every progressPeriod, or it ended.
    void runProgressChanged();
    // A sync run or a write of approved entries ended, however it ended.
    void runFinished();

private:
    void forwardSignals();

    AppSettings preferences;
    SyncStateStore syncState;
    TasksInFlight tasks;
    ActivityLog activity;
    WorkState work;
    Session session;
    Companies tallyCompanies;
    ServiceState serviceState;
    Runs runs;
    Updates updates;
    Timers timers;
    qint64 syncMinutes = AppSettings::defaultInterval;
    SignInStart signInStart;
};
