// The write of the entries approved on the service into Tally, under the same guard as a sync run.

#include "app/runs.h"

#include "common/failures.h"
#include "tally/tally_source.h"

Task<std::optional<QList<PullOutcome>>> Runs::pullApproved(TallyCompany company) {
    const auto running = tasks.counted();
    if (work.syncing() || !session.signedIn()) {
        co_return std::nullopt;
    }
    // Forgotten before the flag is shown, so that the two change together.
    writeStop.reset();
    FlagHold hold(work, WorkState::Flag::syncing);
    std::optional<QList<PullOutcome>> outcomes;
    std::optional<QString> stopReason;
    try {
        outcomes = co_await writeApproved(std::move(company));
    } catch (const CompanyBusy& busy) {
        refuseBusy(QStringLiteral("Get from Kovra stopped: "), busy);
    } catch (const std::exception& failure) {
        // The service's refusal in its own words, any other failure in its description.
        stopReason = failureText(failure);
    }
    if (stopReason) {
        log.add(QStringLiteral("Get from Kovra stopped: %1").arg(*stopReason));
        writeStop = WriteStop{.at = QDateTime::currentDateTime(), .reason = *stopReason};
    }
    hold.release();
    session.endIfGone();
    Q_EMIT finished();
    co_return outcomes;
}

Task<QList<PullOutcome>> Runs::writeApproved(TallyCompany company) {
    // Held from before the first request to the service until the counts are read after the write.
    const RunLock held(lockFolder, company.guid, company.name);
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    co_await serviceState.readTwoWay();
    // The two-way state is not known when the session ended while it was read: that, not the state, stops
    // the write.
    if (!client->signedIn()) {
        throw ApiException(Session::expiredText, true);
    }
    const std::optional<TwoWayState>& twoWay = serviceState.twoWayState();
    if (!twoWay || !twoWay->enabled) {
        throw ApiException(twoWayOffText);
    }
    const qint64 companyId = (co_await client->registerCompany(company)).companyId;
    TallyHttpSource source(TallyClient(companies.tallyUrl()), company.name);
    TallyClient* tally = &source.client();
    PullApproved writer(
        source, *client, [tally](QString envelope) { return tally->request(std::move(envelope)); }, company,
        companyId, [this](const QString& line) { log.add(line); });
    QList<PullOutcome> outcomes = co_await writer.run();
    co_await serviceState.readWaiting(companyId);
    co_return outcomes;
}
