#include "app/app_controller.h"

#include "common/failures.h"
#include "common/log.h"
#include "common/text.h"

#include <QCoreApplication>
#include <QTime>

namespace {

Task<TallyConnectionResult> probeTally(QString address) {
    TallyClient client(address);
    co_return co_await client.test();
}

} // namespace

const QString AppController::sessionExpiredText = QStringLiteral("Your session has expired. Sign in again.");
const QString AppController::twoWayOffText = QStringLiteral("Two-way sync is off for this firm");

AppController::AppController(SettingsStore& settingsStore)
    : store(settingsStore)
    , appSettings(settingsStore)
    , tallyProbe(probeTally)
    , serviceUrl(appSettings.apiUrl())
    , tallyAddress(appSettings.tallyUrl())
    , userName(appSettings.username())
    , syncMinutes(appSettings.interval())
    , chosenGuid(appSettings.company()) {
    service = std::make_shared<KovraApi>(serviceUrl);
    programEnd = [](int exitCode) { QCoreApplication::exit(exitCode); };
    progressLater = std::make_unique<QTimer>();
    progressLater->setSingleShot(true);
    QObject::connect(progressLater.get(), &QTimer::timeout, [this] {
        progressShown.start();
        notify();
    });
}

AppController::~AppController() = default;

void AppController::LaterDeleter::operator()(QTimer* timer) const {
    // A timer may be stopped from inside its own tick, so it goes once the tick has returned.
    timer->stop();
    timer->deleteLater();
}

void AppController::addLog(const QString& text) {
    activityLog.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
                       text::oneLine(text));
    ++linesAdded;
    while (activityLog.size() > logLimit) {
        activityLog.removeFirst();
    }
    notify();
}

int AppController::addListener(std::function<void()> listener) {
    const int id = nextListener++;
    listeners.append({id, std::move(listener)});
    return id;
}

void AppController::removeListener(int id) {
    listeners.removeIf([id](const auto& entry) { return entry.first == id; });
}

void AppController::notify() {
    // A listener may add or remove listeners; the ones registered when the notification began are called.
    const auto current = listeners;
    for (const auto& entry : current) {
        entry.second();
    }
}

void AppController::expireSession() {
    isSignedIn = false;
    stopTimers();
    shownMessage = sessionExpiredText;
    sessionEndReason = sessionExpiredText;
}

background::AgentFacts AppController::backgroundFacts() const {
    std::optional<qint64> pending;
    if (waitingCounts) {
        pending = waitingCounts->pending;
    }
    return background::AgentFacts{.signedIn = isSignedIn,
                                  .sessionEnd = sessionEndReason,
                                  .company = chosenName(),
                                  .lastRun = lastEnd,
                                  .pending = pending};
}

bool AppController::expireIfSessionEnded() {
    if (!isSignedIn || service->signedIn()) {
        return false;
    }
    expireSession();
    return true;
}

void AppController::tellFailure(const QString& line) {
    addLog(line);
    if (!expireIfSessionEnded()) {
        shownMessage = line;
    }
    notify();
}

void AppController::refuseBusy(const QString& logPrefix, const CompanyBusy& busy) {
    shownMessage = busy.message();
    addLog(logPrefix + busy.message());
}

void AppController::remember(const std::function<void()>& write) {
    try {
        write();
    } catch (const SettingsFailure& failure) {
        addLog(QStringLiteral("Settings not saved: %1").arg(failure.message()));
    }
}

Task<> AppController::owned(Task<> task) {
    const auto running = counted();
    co_await std::move(task);
}

void AppController::startOwned(Task<> task, const QString& description) {
    startDetached(owned(std::move(task)), description);
}

AppController::OwnedTimer AppController::repeating(std::chrono::milliseconds period,
                                                   std::function<void()> tick) {
    OwnedTimer timer(new QTimer);
    timer->setInterval(period);
    timer->setSingleShot(false);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(tick));
    timer->start();
    return timer;
}

void AppController::endProgram(int exitCode) {
    programEnd(exitCode);
}
