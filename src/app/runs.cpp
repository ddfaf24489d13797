// The runs' shared parts (their record, their progress, a refusal by another Quillset, what a run leaves
// for the next), the poll of the web page and the linking of old entries.

#include "app/runs.h"

#include "common/failures.h"
#include "common/log.h"

const QString Runs::twoWayOffText = QStringLiteral("Two-way sync is off for this firm");

Runs::Runs(WorkState& work, ActivityLog& log, Session& session, Companies& companies,
           ServiceState& serviceState, SyncStateStore& syncState, TasksInFlight& tasks)
    : work(work)
    , log(log)
    , session(session)
    , companies(companies)
    , serviceState(serviceState)
    , syncState(syncState)
    , tasks(tasks)
    , progressLater(std::make_unique<QTimer>()) {
    progressLater->setSingleShot(true);
    // Tells the progress that showProgress held back, and restarts the clock so that the next
    // telling again waits a full period.
    QObject::connect(progressLater.get(), &QTimer::timeout, this, [this] {
        progressShown.start();
        Q_EMIT progressChanged();
    });
}

Runs::~Runs() = default;

void Runs::forget() {
    // The last run's end and the serial counter stay, so serials go on rising after a sign-out.
    lastRun.reset();
    lastSyncEnd.reset();
    writeStop.reset();
}

void Runs::recordRunEnd(RunOrigin origin, background::RunOutcome outcome, std::optional<QString> reason,
                        QString text) {
    // The serial is raised before use, so the first end gets 1, and two ends with the same outcome
    // and text still differ.
    lastEnd = background::RunEnd{.serial = ++runsEnded,
                                 .origin = origin,
                                 .outcome = outcome,
                                 .reason = std::move(reason),
                                 .text = std::move(text)};
}

void Runs::refuseBusy(const QString& logPrefix, const CompanyBusy& busy) {
    work.setMessage(busy.message());
    log.add(logPrefix + busy.message());
}

void Runs::keepRecord(const QString& guid, const RunRecord& record) {
    try {
        syncState.saveRun(guid, record);
        return;
    } catch (const SettingsFailure& failure) {
        qCWarning(lcApp).noquote() << "what the run left was not saved in one unit:" << failure.message();
    }
    // The store refused the unit, and with it every key: each is tried again on its own, so that a key the
    // store refuses costs no other, and each key it refuses is told.
    for (const MemoryKind kind : memoryKinds) {
        log.saveOrLog([&] { syncState.setMemory(kind, guid, record.memories[kind]); });
    }
    // A mark that is false is skipped, not written as false, so a mark stored by an earlier run
    // stays.
    if (record.clientsSent) {
        log.saveOrLog([&] { syncState.markClientsSent(guid); });
    }
    if (record.cancelledRechecked) {
        log.saveOrLog([&] { syncState.markCancelledRechecked(guid); });
    }
    if (record.vendorContactsSent) {
        log.saveOrLog([&] { syncState.markVendorContactsSent(guid); });
    }
}

void Runs::showProgress(const RunProgress& progress) {
    currentRun = progress;
    // The kept copy stays readable through runProgress after this call, so it carries no watcher.
    currentRun->watcher = nullptr;
    // Before the first telling the clock is not valid, which counts as a full period gone by. With
    // a period of 250 ms, progress arriving 100 ms after the last telling starts the timer for 150
    // ms; progress at 180 ms finds it active and only replaces currentRun, so the timeout tells
    // the newest state.
    const qint64 sinceShown = progressShown.isValid() ? progressShown.elapsed() : progressPeriod.count();
    if (sinceShown >= progressPeriod.count()) {
        progressLater->stop();
        progressShown.start();
        Q_EMIT progressChanged();
    } else if (!progressLater->isActive()) {
        progressLater->start(std::chrono::milliseconds(progressPeriod.count() - sinceShown));
    }
}

void Runs::endProgress() {
    // Stopped first, so that no held-back telling follows the end. A second call finds no current
    // run and emits nothing, which lets syncNow call this after runSync already has.
    progressLater->stop();
    if (currentRun) {
        currentRun.reset();
        Q_EMIT progressChanged();
    }
}

Task<> Runs::poll() {
    const auto running = tasks.counted();
    // The shared pointer keeps this client alive over the waits below, even when a new sign-in
    // replaces the session's client meanwhile.
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    if (work.syncing() || !client->signedIn()) {
        co_return;
    }
    try {
        if (co_await client->pollSyncRequest()) {
            log.add(QStringLiteral("Sync requested from the web page"));
            // syncNow tests the guard again, because another run may have started while the poll
            // waited for its answer.
            co_await syncNow(RunOrigin::webPage);
        }
    } catch (const ApiException& refusal) {
        // Only a refusal that ended the session reaches the user; the others go to the diagnostic
        // log, as polling repeats.
        if (refusal.sessionEnded()) {
            session.endIfGone(refusal.message());
        } else {
            qCInfo(lcApp).noquote() << "sync request poll refused:" << refusal.message();
        }
    } catch (const std::exception& failure) {
        // The next tick asks again.
        qCInfo(lcApp).noquote() << "sync request poll failed:" << failureText(failure);
    }
}

Task<std::optional<BackfillResult>> Runs::linkOldEntries(TallyCompany company, BackfillMode mode) {
    const auto running = tasks.counted();
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    QString reason;
    try {
        // Declared outside the condition so that the lock, once taken, lasts over both requests
        // and is let go when the try block is left.
        std::optional<RunLock> held;
        if (mode == BackfillMode::apply) {
            held.emplace(lockFolder, company.guid, company.name);
        }
        const qint64 id = (co_await client->registerCompany(std::move(company))).companyId;
        // Awaited inside the try block, so that a failure of the request reaches the handlers
        // below.
        co_return co_await client->backfill(id, mode);
    } catch (const CompanyBusy& busy) {
        refuseBusy(QStringLiteral("Linking old entries: "), busy);
        co_return std::nullopt;
    } catch (const std::exception& failure) {
        // A network failure or a lock that cannot be taken is told like the service's refusal.
        reason = failureText(failure);
    }
    session.tellFailure(QStringLiteral("Linking old entries: %1").arg(reason));
    co_return std::nullopt;
}
