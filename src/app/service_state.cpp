/*
 * Asks the service for the two-way setting and the waiting counts and keeps each answer until a
 * read, a failure or a sign-out replaces it. Changes to either pass through one private setter,
 * which signals only a real difference. Refusals by the service are handled here, while other
 * failures of the two-way requests pass to the caller.
 */
#include "app/service_state.h"

#include "common/failures.h"

ServiceState::ServiceState(Session& session, ActivityLog& log, TasksInFlight& tasks)
    : session(session)
    , log(log)
    , tasks(tasks) {}

Task<> ServiceState::readTwoWay() {
    const auto running = tasks.counted();
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    try {
        // A failure other than a refusal leaves the previous state in place, so the caller has to
        // call twoWayNotChecked itself, as readAfterRun does.
        setTwoWayState(co_await client->twoWay());
    } catch (const ApiException& refusal) {
        twoWayNotChecked(QStringLiteral("Two-way sync: not checked: %1").arg(refusal.message()));
    }
}

Task<> ServiceState::readWaiting(qint64 companyId) {
    const auto running = tasks.counted();
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    try {
        const StageCounts counts = co_await client->stageCounts(companyId);
        setWaiting(WaitingCounts{counts.approved, counts.pending});
    } catch (const ApiException& refusal) {
        waitingNotRead(QStringLiteral("Waiting counts: not read: %1").arg(refusal.message()));
        // Checked here because a refusal may mean that the session ended. readTwoWay makes no such
        // check and leaves it to its callers.
        session.endIfGone();
    } catch (const Failure& failure) {
        // Counts that cannot be read now are read again after the next run or decision.
        waitingNotRead(QStringLiteral("Waiting counts: not read (%1)").arg(failure.message()));
    }
}

Task<std::optional<QString>> ServiceState::setTwoWay(bool on) {
    const auto running = tasks.counted();
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    std::optional<QString> refusalText;
    try {
        co_await client->setTwoWay(on);
        log.add(QStringLiteral("Two-way sync switched %1")
                    .arg(on ? QStringLiteral("on") : QStringLiteral("off")));
        // The state is read back from the service, not assumed from the argument. A refusal of
        // this read is handled inside readTwoWay, so the switch still counts as done and the
        // result stays absent.
        co_await readTwoWay();
    } catch (const ApiException& refusal) {
        refusalText = refusal.message();
        log.add(QStringLiteral("Two-way sync not changed: %1").arg(refusal.message()));
    }
    session.endIfGone();
    co_return refusalText;
}

void ServiceState::twoWayNotChecked(const QString& line) {
    setTwoWayState(std::nullopt);
    log.add(line);
}

void ServiceState::waitingNotRead(const QString& line) {
    setWaiting(std::nullopt);
    log.add(line);
}

void ServiceState::forget() {
    setTwoWayState(std::nullopt);
    setWaiting(std::nullopt);
}

void ServiceState::setTwoWayState(std::optional<TwoWayState> state) {
    if (state == twoWaySetting) {
        return;
    }
    // Stored before the signal, so that receivers reading twoWayState see the new value.
    twoWaySetting = std::move(state);
    Q_EMIT twoWayChanged();
}

void ServiceState::setWaiting(std::optional<WaitingCounts> counts) {
    if (counts == waitingCounts) {
        return;
    }
    waitingCounts = std::move(counts);
    Q_EMIT waitingChanged();
}
