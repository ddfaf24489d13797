// The write of the entries approved on the service into Tally, under the same guard as a sync run.

#include "app/app_controller.h"

#include "common/failures.h"
#include "tally/tally_source.h"

Task<std::optional<QList<PullOutcome>>>
AppController::pulling(std::function<Task<QList<PullOutcome>>()> body) {
    const auto running = counted();
    if (isSyncing || !isSignedIn) {
        co_return std::nullopt;
    }
    isSyncing = true;
    writeStop.reset();
    notify();
    std::optional<QList<PullOutcome>> outcomes;
    std::optional<QString> stopReason;
    try {
        outcomes = co_await body();
    } catch (const CompanyBusy& busy) {
        refuseBusy(QStringLiteral("Get from Kovra stopped: "), busy);
    } catch (const ApiException& refusal) {
        stopReason = refusal.message();
    } catch (const std::exception& failure) {
        stopReason = failureText(failure);
    }
    if (stopReason) {
        addLog(QStringLiteral("Get from Kovra stopped: %1").arg(*stopReason));
        writeStop = WriteStop{.at = QDateTime::currentDateTime(), .reason = *stopReason};
    }
    isSyncing = false;
    expireIfSessionEnded();
    notify();
    co_return outcomes;
}

Task<std::optional<QList<PullOutcome>>> AppController::pullApproved(TallyCompany company) {
    return pulling([this, company]() { return writeApproved(company); });
}

Task<QList<PullOutcome>> AppController::writeApproved(TallyCompany company) {
    // Held from before the first request to the service until the counts are read after the write.
    const RunLock held(lockFolder, company.guid, company.name);
    const std::shared_ptr<KovraApi> client = service;
    co_await readTwoWay();
    // The two-way state is not known when the session ended while it was read: that, not the state, stops
    // the write.
    if (!client->signedIn()) {
        throw ApiException(sessionExpiredText, true);
    }
    if (!twoWaySetting || !twoWaySetting->enabled) {
        throw ApiException(twoWayOffText);
    }
    const qint64 companyId = (co_await client->registerCompany(company)).companyId;
    TallyHttpSource source(TallyClient(tallyAddress), company.name);
    TallyClient* tally = &source.client();
    PullApproved writer(
        source, *client, [tally](QString envelope) { return tally->request(std::move(envelope)); }, company,
        companyId, [this](const QString& line) { addLog(line); });
    QList<PullOutcome> outcomes = co_await writer.run();
    co_await readWaiting(companyId);
    co_return outcomes;
}
