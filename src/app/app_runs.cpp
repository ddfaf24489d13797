// The three timers, the poll, two-way sync, the waiting counts and the update hooks.

#include "app/app_controller.h"

#include "common/failures.h"
#include "common/log.h"

void AppController::startTimers() {
    stopTimers();
    if (updateSource) {
        dailyUpdate = repeating(timerPeriods.update,
                                [this] { startOwned(checkUpdate(), QStringLiteral("daily update check")); });
    }
    if (!service->mayApprove()) {
        return;
    }
    if (syncMinutes > 0) {
        autoSync = repeating(timerPeriods.minute * syncMinutes, [this] {
            startOwned(syncNow(RunOrigin::timer), QStringLiteral("automatic sync"));
        });
    }
    syncPoll =
        repeating(timerPeriods.poll, [this] { startOwned(poll(), QStringLiteral("sync request poll")); });
}

void AppController::stopTimers() {
    autoSync.reset();
    syncPoll.reset();
    dailyUpdate.reset();
}

Task<> AppController::poll() {
    const auto running = counted();
    const std::shared_ptr<KovraApi> client = service;
    if (isSyncing || !client->signedIn()) {
        co_return;
    }
    try {
        if (co_await client->pollSyncRequest()) {
            addLog(QStringLiteral("Sync requested from the web page"));
            co_await syncNow(RunOrigin::webPage);
        }
    } catch (const ApiException& refusal) {
        if (refusal.sessionEnded()) {
            isSignedIn = false;
            stopTimers();
            shownMessage = refusal.message();
            sessionEndReason = refusal.message();
            notify();
        } else {
            qCInfo(lcApp).noquote() << "sync request poll refused:" << refusal.message();
        }
    } catch (const std::exception& failure) {
        // The next tick asks again.
        qCInfo(lcApp).noquote() << "sync request poll failed:" << failureText(failure);
    }
}

Task<> AppController::readWaiting(qint64 companyId) {
    const auto running = counted();
    const std::shared_ptr<KovraApi> client = service;
    try {
        const StageCounts counts = co_await client->stageCounts(companyId);
        waitingCounts = WaitingCounts{counts.approved, counts.pending};
    } catch (const ApiException& refusal) {
        waitingCounts.reset();
        addLog(QStringLiteral("Waiting counts: not read: %1").arg(refusal.message()));
        expireIfSessionEnded();
    } catch (const Failure& failure) {
        // Counts that cannot be read now are read again after the next run or decision.
        waitingCounts.reset();
        addLog(QStringLiteral("Waiting counts: not read (%1)").arg(failure.message()));
    }
    notify();
}

Task<> AppController::readTwoWay() {
    const auto running = counted();
    const std::shared_ptr<KovraApi> client = service;
    try {
        twoWaySetting = co_await client->twoWay();
    } catch (const ApiException& refusal) {
        twoWaySetting.reset();
        addLog(QStringLiteral("Two-way sync: not checked: %1").arg(refusal.message()));
    }
    notify();
}

Task<std::optional<QString>> AppController::setTwoWay(bool on) {
    const auto running = counted();
    const std::shared_ptr<KovraApi> client = service;
    std::optional<QString> refusalText;
    try {
        co_await client->setTwoWay(on);
        addLog(QStringLiteral("Two-way sync switched %1")
                   .arg(on ? QStringLiteral("on") : QStringLiteral("off")));
        co_await readTwoWay();
    } catch (const ApiException& refusal) {
        refusalText = refusal.message();
        addLog(QStringLiteral("Two-way sync not changed: %1").arg(refusal.message()));
    }
    expireIfSessionEnded();
    notify();
    co_return refusalText;
}

void AppController::setInterval(qint64 minutes) {
    syncMinutes = minutes;
    remember([&] { appSettings.setInterval(minutes); });
    if (isSignedIn) {
        startTimers();
    }
    notify();
}

Task<> AppController::checkUpdate() {
    const auto running = counted();
    if (!updateSource) {
        co_return;
    }
    offeredUpdate = co_await checkForUpdate(*updateSource);
    notify();
}

Task<bool> AppController::installUpdate() {
    const auto running = counted();
    if (!offeredUpdate || isSyncing || isBusy) {
        co_return false;
    }
    isBusy = true;
    notify();
    try {
        co_await runUpdate(*offeredUpdate, installOptions);
        co_return true;
    } catch (const std::exception& failure) {
        shownMessage = QStringLiteral("Update not installed: %1").arg(failureText(failure));
    }
    isBusy = false;
    notify();
    co_return false;
}

void AppController::setNotificationsOn(bool on) {
    remember([&] { appSettings.setNotificationsOn(on); });
    notify();
}

std::optional<QString> AppController::setStartAtSignIn(bool on) {
    if (!signInStart) {
        return QStringLiteral("Starting at sign-in is not offered on this system");
    }
    std::optional<QString> refusal = signInStart(on);
    if (!refusal) {
        try {
            appSettings.setStartAtSignIn(on);
        } catch (const SettingsFailure& failure) {
            refusal = QStringLiteral("Settings not saved: %1").arg(failure.message());
        }
    }
    if (refusal) {
        addLog(QStringLiteral("Start at sign-in not changed: %1").arg(*refusal));
    }
    notify();
    return refusal;
}

void AppController::putOffUpdate() {
    offeredUpdate.reset();
    notify();
}
