/*
 * Joins the parts of the application and runs the few operations that span several of them. The
 * parts share one WorkState, one ActivityLog and one TasksInFlight, and their signals are passed
 * on as the controller's own. A sign-in that succeeds starts the timers, then the company listing
 * and the other reads as counted tasks; a sign-out empties the service state and the runs before
 * it ends the session. The facts for the background rules and the report are gathered from the
 * parts each time they are asked for.
 */
#include "app/app_controller.h"

#include "app/firm_check.h"
#include "common/product.h"
#include "common/text.h"

// Members are built in the order the header declares them, whatever the order of this list: tasks,
// activity and work come before session, and session before the parts that take it. A new part
// must be declared after those it is given.
AppController::AppController(SettingsStore& settingsStore)
    : preferences(settingsStore)
    , syncState(settingsStore)
    , session(preferences, work, activity)
    , tallyCompanies(preferences, work, activity, session, tasks)
    , serviceState(session, activity, tasks)
    , runs(work, activity, session, tallyCompanies, serviceState, syncState, tasks)
    , updates(work, tasks)
    , syncMinutes(preferences.interval()) {
    // Signed out, by the user or by the service, no timer runs on; connected before any watcher of the
    // controller, so that a watcher told of the sign-out finds them stopped.
    connect(&session, &Session::signedInChanged, this, [this](bool signedIn) {
        // Signing in does nothing here, as signIn starts the timers itself.
        if (!signedIn) {
            timers.stop();
        }
    });
    forwardSignals();
}

AppController::~AppController() = default;

// Connects signal to signal, so each change is passed on with its arguments and without a slot
// between. A new signal of a part reaches the front ends only once it is added here.
void AppController::forwardSignals() {
    connect(&session, &Session::signedInChanged, this, &AppController::signedInChanged);
    connect(&work, &WorkState::busyChanged, this, &AppController::busyChanged);
    connect(&work, &WorkState::syncingChanged, this, &AppController::syncingChanged);
    connect(&work, &WorkState::messageChanged, this, &AppController::messageChanged);
    connect(&tallyCompanies, &Companies::companiesChanged, this, &AppController::companiesChanged);
    connect(&tallyCompanies, &Companies::branchesChanged, this, &AppController::branchesChanged);
    connect(&serviceState, &ServiceState::twoWayChanged, this, &AppController::twoWayChanged);
    connect(&serviceState, &ServiceState::waitingChanged, this, &AppController::waitingChanged);
    connect(&updates, &Updates::updateChanged, this, &AppController::updateChanged);
    connect(&activity, &ActivityLog::appended, this, &AppController::logAppended);
    connect(&runs, &Runs::progressChanged, this, &AppController::runProgressChanged);
    connect(&runs, &Runs::finished, this, &AppController::runFinished);
}

Task<> AppController::signIn(QString address, QString user, QString password) {
    // A newer sign-in can overtake one still waiting for the service; both are counted until they end.
    const auto running = tasks.counted();
    const FlagHold hold(work, WorkState::Flag::busy);
    // Clears the message of an earlier attempt, so that it is not read as the outcome of this one.
    work.setMessage(std::nullopt);
    // A sign-in that did not succeed ends here, before any timer or read has started.
    if (!co_await session.signIn(std::move(address), std::move(user), std::move(password))) {
        co_return;
    }
    startTimers();
    // Started under the sign-in's busy, which ends while the first listing may still run.
    tasks.startCounted(tallyCompanies.load(), QStringLiteral("company listing after sign-in"));
    // Runs beside the company listing and does not wait for it; signIn returns while both may
    // still be under way.
    tasks.startCounted(loadExtras(), QStringLiteral("reads after sign-in"));
}

Task<> AppController::loadExtras() {
    const auto running = tasks.counted();
    // The reads go one after another, so an exception out of one would keep the later ones from
    // starting.
    co_await updates.check();
    co_await tallyCompanies.readBranches();
    co_await serviceState.readTwoWay();
}

// The session goes last because its end is signalled: a watcher told of it finds the waiting
// counts and the last runs already gone. The timers are stopped by the handler connected in the
// constructor.
void AppController::signOut() {
    serviceState.forget();
    runs.forget();
    session.signOut();
}

void AppController::startTimers() {
    Timers::Ticks ticks;
    // Without an update source the update tick stays empty.
    if (updates.looksForUpdates()) {
        ticks.update = [this] { tasks.startCounted(updates.check(), QStringLiteral("daily update check")); };
    }
    // A timer's tick cannot wait for a coroutine, so each one starts a counted task. The origin
    // lets the end of the run tell who asked for it.
    ticks.sync = [this] {
        tasks.startCounted(runs.syncNow(RunOrigin::timer), QStringLiteral("automatic sync"));
    };
    ticks.poll = [this] { tasks.startCounted(runs.poll(), QStringLiteral("sync request poll")); };
    // The right to approve and the interval are read at this moment, so a change to either counts
    // from the next start. signIn and setInterval come here with a session in place.
    timers.start(ticks, session.api().mayApprove(), syncMinutes);
}

void AppController::setInterval(qint64 minutes) {
    // Set before the write, so the new interval holds for this session even when the settings
    // cannot be saved.
    syncMinutes = minutes;
    activity.saveOrLog([&] { preferences.setInterval(minutes); });
    // Running timers keep their old period until they are started again. While signed out the
    // value just waits for the next sign-in.
    if (session.signedIn()) {
        startTimers();
    }
    Q_EMIT preferencesChanged();
}

void AppController::setNotificationsOn(bool on) {
    activity.saveOrLog([&] { preferences.setNotificationsOn(on); });
    // Sent even after a refused write, so that a screen reads the value again instead of trusting
    // its own switch.
    Q_EMIT preferencesChanged();
}

std::optional<QString> AppController::setStartAtSignIn(bool on) {
    if (!signInStart) {
        return QStringLiteral("Starting at sign-in is not offered on this system");
    }
    // The system is asked first and the choice saved only once it agreed, so a refusal by the
    // system leaves the stored choice alone.
    std::optional<QString> refusal = signInStart(on);
    if (!refusal) {
        // Caught here and not left to saveOrLog, because the caller needs the reason as well as
        // the log.
        try {
            preferences.setStartAtSignIn(on);
        } catch (const SettingsFailure& failure) {
            refusal = QStringLiteral("Settings not saved: %1").arg(failure.message());
        }
    }
    if (refusal) {
        activity.add(QStringLiteral("Start at sign-in not changed: %1").arg(*refusal));
    }
    Q_EMIT preferencesChanged();
    return refusal;
}

background::AgentFacts AppController::backgroundFacts() const {
    // Stays absent until the counts have been read, which keeps "not known" apart from 0 entries
    // pending.
    std::optional<qint64> pending;
    if (const std::optional<WaitingCounts>& counts = serviceState.waiting()) {
        pending = counts->pending;
    }
    return background::AgentFacts{.signedIn = session.signedIn(),
                                  .sessionEnd = session.sessionEnd(),
                                  .company = tallyCompanies.chosenName(),
                                  .lastRun = runs.lastRunEnd(),
                                  .pending = pending};
}

QString AppController::plain(const QString& name) {
    return firm_check::plain(name);
}

QString AppController::report() const {
    const auto orDash = [](const std::optional<QString>& value) {
        return value.value_or(QStringLiteral("-"));
    };
    const std::optional<TallyCompany> company = tallyCompanies.selected();
    const std::optional<QDateTime>& lastSyncEnd = runs.lastSyncAt();
    const std::optional<SyncSummary>& lastRun = runs.lastSummary();
    QStringList lines{
        QStringLiteral("Quillset %1").arg(product::version),
        QStringLiteral("Company: %1").arg(company ? company->name : QStringLiteral("-")),
        QStringLiteral("Firm: %1").arg(orDash(session.firmName())),
        QStringLiteral("Last sync: %1")
            .arg(lastSyncEnd ? lastSyncEnd->toLocalTime().toString(Qt::ISODateWithMs) : QStringLiteral("-")),
        QStringLiteral("Result: %1").arg(lastRun ? lastRun->text() : QStringLiteral("none yet")),
    };
    // The heading appears only when the last run had problems.
    if (lastRun && !lastRun->problems.isEmpty()) {
        lines << QString() << QStringLiteral("Problems:");
        for (const QString& problem : lastRun->problems) {
            lines << QStringLiteral("- ") + problem;
        }
    }
    // The firm, the company and the reasons come from outside; each line of the report stays one line.
    for (QString& line : lines) {
        line = text::oneLine(line);
    }
    // Added after the loop because ActivityLog::add has already made each of these a single line.
    lines << QString() << QStringLiteral("Log:") << activity.lines();
    return lines.join(QLatin1Char('\n'));
}
