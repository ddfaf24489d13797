#pragma once

#include "api/kovra_api.h"
#include "app/background_rules.h"
#include "app/run_lock.h"
#include "app/settings_store.h"
#include "app/update_check.h"
#include "common/task.h"
#include "sync/branches.h"
#include "sync/default_stagers.h"
#include "sync/pull_approved.h"
#include "sync/screen_sync.h"
#include "sync/sync_engine.h"
#include "sync/sync_summary.h"
#include "tally/tally_client.h"
#include "tally/tally_models.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The agent's one application state object: settings, the service client, Tally's companies and the chosen
// one, the sign-in state, the two run flags, the one message shown to the user, what was read from the
// service, the activity log and the three timers. Screens and the command line read its fields, call its
// operations and redraw when it notifies them.
//
// Everything runs on the main thread's event loop. busy and syncing are tested and set before an operation's
// first wait, and every path out of an operation, failing ones included, clears what it set. syncing keeps
// this controller's runs apart; a run that changes Tally or the service's staging also holds its company's
// RunLock for its whole length, which keeps it apart from the runs of every other Quillset of the user (a
// second window, the command line): the second is refused at once with "Another Quillset is already
// working on <company>", in the log and in message.
class AppController {
public:
    // Lists Tally's open companies at an address; the default makes a TallyClient and runs its test.
    using TallyProbe = std::function<Task<TallyConnectionResult>(QString address)>;
    // Ends the program with the exit code; the default leaves the event loop, so main returns the code.
    using ProgramEnd = std::function<void(int exitCode)>;
    // Puts the program into the system's list of what starts when the user signs in, or takes it out;
    // absent when done, else why not.
    using SignInStart = std::function<std::optional<QString>(bool on)>;
    using RunOrigin = background::RunOrigin;

    // How long the timers wait: the sync timer interval times minute. Tests and the soak benchmark shorten
    // them.
    struct TimerPeriods {
        std::chrono::milliseconds minute{std::chrono::minutes(1)};
        std::chrono::milliseconds poll{std::chrono::seconds(60)};
        std::chrono::milliseconds update{std::chrono::hours(24)};
    };

    struct WaitingCounts {
        qint64 approved = 0;
        qint64 pending = 0;
        bool operator==(const WaitingCounts&) const = default;
    };

    // A write of approved entries that stopped, and why.
    struct WriteStop {
        QDateTime at;
        QString reason;
        bool operator==(const WriteStop&) const = default;
    };

    // What the user reads when the service has ended the session.
    static const QString sessionExpiredText;
    // Why a write of approved entries cannot run while the firm has two-way sync off.
    static const QString twoWayOffText;

    static constexpr std::chrono::milliseconds updatePeriod{std::chrono::hours(24)};
    static constexpr std::chrono::milliseconds pollPeriod{std::chrono::seconds(60)};
    static constexpr int logLimit = 300;
    static constexpr std::chrono::milliseconds progressPeriod{250};

    explicit AppController(SettingsStore& settingsStore);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // --- state ---

    [[nodiscard]] AppSettings& settings() { return appSettings; }
    [[nodiscard]] KovraApi& api() { return *service; }
    [[nodiscard]] std::shared_ptr<KovraApi> sharedApi() const { return service; }
    [[nodiscard]] const QString& apiUrl() const { return serviceUrl; }
    [[nodiscard]] const QString& tallyUrl() const { return tallyAddress; }
    [[nodiscard]] const QString& username() const { return userName; }
    [[nodiscard]] const std::optional<QString>& firmName() const { return firm; }
    [[nodiscard]] qint64 interval() const { return syncMinutes; }
    [[nodiscard]] const std::optional<QString>& companyGuid() const { return chosenGuid; }
    [[nodiscard]] bool signedIn() const { return isSignedIn; }
    [[nodiscard]] bool busy() const { return isBusy; }
    [[nodiscard]] bool syncing() const { return isSyncing; }
    [[nodiscard]] const std::optional<QString>& message() const { return shownMessage; }
    [[nodiscard]] const QList<TallyCompany>& companies() const { return listed; }
    [[nodiscard]] const QList<Branch>& branches() const { return firmBranches; }
    [[nodiscard]] const std::optional<WaitingCounts>& waiting() const { return waitingCounts; }
    [[nodiscard]] const std::optional<TwoWayState>& twoWayState() const { return twoWaySetting; }
    [[nodiscard]] const std::optional<Update>& availableUpdate() const { return offeredUpdate; }
    [[nodiscard]] const std::optional<QString>& activeCompany() const { return tallyActive; }
    [[nodiscard]] const std::optional<SyncSummary>& lastSummary() const { return lastRun; }
    [[nodiscard]] const std::optional<QDateTime>& lastSyncAt() const { return lastSyncEnd; }
    // How the last sync run that was asked for ended, skipped and refused ones included, and who asked.
    [[nodiscard]] const std::optional<background::RunEnd>& lastRunEnd() const { return lastEnd; }
    // Why the service ended the session, while signed out because it did; absent after a sign-out.
    [[nodiscard]] const std::optional<QString>& sessionEnd() const { return sessionEndReason; }
    // What the rules of an agent working in the background look at.
    [[nodiscard]] background::AgentFacts backgroundFacts() const;
    // The name a run gives for the company chosen, before Tally has been asked about it.
    [[nodiscard]] QString chosenName() const;
    // The last write of approved entries, when it stopped; absent once a write ends well, and after sign-out.
    [[nodiscard]] const std::optional<WriteStop>& lastWriteStop() const { return writeStop; }
    [[nodiscard]] const QStringList& log() const { return activityLog; }
    // Where the sync run under way stands; absent between runs. Its changes notify at most every
    // progressPeriod, so a watcher redraws a few times a second however fast the run moves.
    [[nodiscard]] const std::optional<RunProgress>& runProgress() const { return currentRun; }
    // Every line ever added, the ones the log no longer holds included; front ends that print the log as it
    // grows count from here.
    [[nodiscard]] qint64 logLinesAdded() const { return linesAdded; }

    // The timers while they run; null when stopped.
    [[nodiscard]] const QTimer* syncTimer() const { return autoSync.get(); }
    [[nodiscard]] const QTimer* pollTimer() const { return syncPoll.get(); }
    [[nodiscard]] const QTimer* updateTimer() const { return dailyUpdate.get(); }

    // --- what tests and front ends plug in ---

    void setTallyProbe(TallyProbe probe) { tallyProbe = std::move(probe); }
    // The stagers that sync runs offer vouchers to under two-way sync; the application's own by default.
    void setStagerFactory(StagerFactory factory) { stagerFactory = std::move(factory); }
    // Absent: the agent never looks for updates (the command line, which support staff script, does not).
    void setUpdateSource(std::optional<UpdateSource> source) { updateSource = std::move(source); }
    void setInstallOptions(InstallOptions options) { installOptions = std::move(options); }
    void setProgramEnd(ProgramEnd end) { programEnd = std::move(end); }
    // Takes effect at the next start of the timers.
    void setTimerPeriods(TimerPeriods periods) { timerPeriods = periods; }
    [[nodiscard]] const TimerPeriods& periods() const { return timerPeriods; }
    // Where the platform can start the program at sign-in; without it the choice is not offered.
    void setSignInStart(SignInStart start) { signInStart = std::move(start); }

    // --- the user's choices for the agent in the background ---

    [[nodiscard]] bool notificationsOn() const { return appSettings.notificationsOn(); }
    void setNotificationsOn(bool on);
    [[nodiscard]] bool signInStartOffered() const { return static_cast<bool>(signInStart); }
    [[nodiscard]] bool startAtSignIn() const { return appSettings.startAtSignIn(); }
    // Puts the program into the start at sign-in, or takes it out, and keeps the choice; absent when done,
    // else why not, and the choice stays as it was.
    std::optional<QString> setStartAtSignIn(bool on);

    // --- log and listeners ---

    // Appends "HH:mm:ss", two spaces and the text; keeps the newest 300 lines; notifies.
    void addLog(const QString& text);
    // Listeners run in the order added, synchronously, on every notification.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    void notify();

    // Signed out with "Your session has expired. Sign in again."; the caller notifies.
    void expireSession();
    // The session expiry, when the service ended the session while an operation talked to it; a sign-out
    // in the meantime is no expiry. True when it signed out; the caller notifies.
    bool expireIfSessionEnded();

    // The controller's operations that have not ended yet, whoever started them: a screen starts them
    // without waiting, and whoever ends the controller waits for none to be in flight, so that none resumes
    // into a controller that has gone.
    [[nodiscard]] int tasksInFlight() const { return inFlight; }

    // --- sign-in and companies ---

    [[nodiscard]] Task<> signIn(QString address, QString user, QString password);
    [[nodiscard]] Task<> loadExtras();
    [[nodiscard]] Task<bool> refreshCompanies();
    [[nodiscard]] Task<> loadCompanies();
    [[nodiscard]] std::optional<TallyCompany> selected() const;
    [[nodiscard]] Task<> select(QString guid);
    [[nodiscard]] QString notOpen() const;
    [[nodiscard]] Task<std::optional<TallyCompany>> openSelected();
    [[nodiscard]] Task<std::optional<TallyCompany>> checkSelected();
    [[nodiscard]] std::optional<QString> nameProblem(const TallyCompany& company) const;
    [[nodiscard]] static QString plain(const QString& name);
    [[nodiscard]] Task<std::optional<qint64>> companyId(TallyCompany company);
    void signOut();
    void setTallyUrl(const QString& address);
    void setBranch(const QString& guid, const QString& branchId);
    [[nodiscard]] std::optional<QString> branchFor(const QString& guid) const;

    // --- runs, timers and two-way sync ---

    // One sync run of the selected company; nothing while a run goes on or when signed out.
    [[nodiscard]] Task<> syncNow(RunOrigin origin = RunOrigin::user);
    void startTimers();
    void stopTimers();
    // One tick of the poll: a sync when the service's web page asked for one.
    [[nodiscard]] Task<> poll();
    [[nodiscard]] Task<> readWaiting(qint64 companyId);
    [[nodiscard]] Task<> readTwoWay();
    // Absent when switched, else the service's refusal.
    [[nodiscard]] Task<std::optional<QString>> setTwoWay(bool on);
    void setInterval(qint64 minutes);

    // --- approved entries ---

    // Writes the entries approved on the service into the company in Tally, holding syncing and the
    // company's lock as a sync run does. Absent when it did not start (a run goes on, here or in another
    // Quillset, or signed out) or stopped, which the log tells.
    [[nodiscard]] Task<std::optional<QList<PullOutcome>>> pullApproved(TallyCompany company);

    // --- old entries and the report ---

    // Asks the service to link the company's entries that were synced before linking existed; with count it
    // only tells what it would do, and changes nothing, so only apply holds the company's lock. Absent when
    // the service refused or another Quillset is working on the company, which the log tells.
    [[nodiscard]] Task<std::optional<BackfillResult>> linkOldEntries(TallyCompany company,
                                                                     BackfillMode mode = BackfillMode::count);
    // The plain text the user copies for the maker: version, company, firm, the last run with its problems,
    // and the log, oldest line first.
    [[nodiscard]] QString report() const;

    // --- updates ---

    [[nodiscard]] Task<> checkUpdate();
    // True when the installer runs; busy then stays set, for the program is about to end.
    [[nodiscard]] Task<bool> installUpdate();
    void putOffUpdate();
    // Ends the program, as "Update now" does once the installer runs, so that it can replace the agent.
    void endProgram(int exitCode);

private:
    // Clears one of the flags and notifies when an operation ends, however it ends.
    class FlagRelease {
    public:
        FlagRelease(AppController& owner, bool& flag)
            : owner(owner)
            , flag(flag) {}
        ~FlagRelease() {
            flag = false;
            owner.notify();
        }
        FlagRelease(const FlagRelease&) = delete;
        FlagRelease& operator=(const FlagRelease&) = delete;

    private:
        AppController& owner;
        bool& flag;
    };

    struct LaterDeleter {
        void operator()(QTimer* timer) const;
    };
    using OwnedTimer = std::unique_ptr<QTimer, LaterDeleter>;

    // Counts the calling operation in tasksInFlight for as long as the guard lives in its frame.
    [[nodiscard]] auto counted() {
        ++inFlight;
        return qScopeGuard([this] { --inFlight; });
    }
    [[nodiscard]] OwnedTimer repeating(std::chrono::milliseconds period, std::function<void()> tick);
    // Starts a task that nobody awaits, counted in tasksInFlight.
    void startOwned(Task<> task, const QString& description);
    [[nodiscard]] Task<> owned(Task<> task);
    // Runs a settings write; a failing store is reported in the log and the operation goes on.
    void remember(const std::function<void()>& write);
    [[nodiscard]] Task<> signInAttempt(QString address, QString user, QString password);
    [[nodiscard]] Task<> readBranches(std::shared_ptr<KovraApi> client);
    // A run refused because another Quillset holds its company: the refusal in the message, and after the
    // run's own words in the log.
    void refuseBusy(const QString& logPrefix, const CompanyBusy& busy);
    // An operation that failed says so in the log and in message, unless the session ended, which signs
    // out with its own message; notifies.
    void tellFailure(const QString& line);
    // Steps of syncNow once the company has passed its checks: memories, engine, persistence, reads.
    [[nodiscard]] Task<> runSync(TallyCompany company);
    // Keeps how a run ended, for lastRunEnd.
    void recordRunEnd(RunOrigin origin, background::RunOutcome outcome, std::optional<QString> reason,
                      QString text);
    [[nodiscard]] Task<> readAfterRun(std::shared_ptr<KovraApi> client, TallyCompany company);
    // Keeps the run's progress and notifies, at once when the last notice is older than progressPeriod,
    // else once that period is over.
    void showProgress(const RunProgress& progress);
    void endProgress();
    // The guard around a write of approved entries: nothing while a run goes on or when signed out; a
    // failure is logged "Get from Kovra stopped: <reason>" and gives absent; the flag is cleared and an
    // ended session signed out however the body ends.
    [[nodiscard]] Task<std::optional<QList<PullOutcome>>>
    pulling(std::function<Task<QList<PullOutcome>>()> body);
    [[nodiscard]] Task<QList<PullOutcome>> writeApproved(TallyCompany company);

    SettingsStore& store;
    AppSettings appSettings;
    TallyProbe tallyProbe;
    StagerFactory stagerFactory = defaultStagers;
    std::optional<UpdateSource> updateSource = UpdateSource{};
    InstallOptions installOptions;
    ProgramEnd programEnd;
    // Where the runs' locks live: the folder the window and the command line share.
    QString lockFolder = RunLock::defaultFolder();
    std::shared_ptr<KovraApi> service;
    QString serviceUrl;
    QString tallyAddress;
    QString userName;
    std::optional<QString> firm;
    qint64 syncMinutes = AppSettings::defaultInterval;
    std::optional<QString> chosenGuid;
    bool isSignedIn = false;
    bool isBusy = false;
    bool isSyncing = false;
    std::optional<QString> shownMessage;
    QList<TallyCompany> listed;
    QList<Branch> firmBranches;
    std::optional<WaitingCounts> waitingCounts;
    std::optional<TwoWayState> twoWaySetting;
    std::optional<Update> offeredUpdate;
    std::optional<QString> tallyActive;
    std::optional<SyncSummary> lastRun;
    std::optional<QDateTime> lastSyncEnd;
    std::optional<WriteStop> writeStop;
    std::optional<background::RunEnd> lastEnd;
    qint64 runsEnded = 0;
    std::optional<QString> sessionEndReason;
    TimerPeriods timerPeriods;
    SignInStart signInStart;
    std::optional<RunProgress> currentRun;
    QElapsedTimer progressShown;
    std::unique_ptr<QTimer> progressLater;
    QStringList activityLog;
    qint64 linesAdded = 0;
    OwnedTimer autoSync;
    OwnedTimer syncPoll;
    OwnedTimer dailyUpdate;
    QList<std::pair<int, std::function<void()>>> listeners;
    int nextListener = 0;
    int inFlight = 0;
};
