#pragma once

#include "api/kovra_records.h"
#include "app/activity_log.h"
#include "app/session.h"
#include "app/tasks_in_flight.h"
#include "common/task.h"

#include <QObject>
#include <QString>

#include <optional>

// Staged entries of a company that wait: for a decision (pending), and approved to be written into Tally
// (approved).
struct WaitingCounts {
    qint64 approved = 0;
    qint64 pending = 0;
    bool operator==(const WaitingCounts&) const = default;
};

// What the service says of the firm and the chosen company: whether the firm has two-way sync on, and the
// staged entries that wait. Each read names itself in the log when it fails, and what it read is absent
// until it is read again.
class ServiceState : public QObject {
    Q_OBJECT
public:
    ServiceState(Session& session, ActivityLog& log, TasksInFlight& tasks);

    [[nodiscard]] const std::optional<TwoWayState>& twoWayState() const { return twoWaySetting; }
    [[nodiscard]] const std::optional<WaitingCounts>& waiting() const { return waitingCounts; }

    [[nodiscard]] Task<> readTwoWay();
    [[nodiscard]] Task<> readWaiting(qint64 companyId);
    // Switches two-way sync for the whole firm; absent when switched, else the service's refusal.
    [[nodiscard]] Task<std::optional<QString>> setTwoWay(bool on);

    // Each makes its state unknown, with the log line that says why.
    void twoWayNotChecked(const QString& line);
    void waitingNotRead(const QString& line);
    // Forgets both, as a sign-out does.
    void forget();

Q_SIGNALS:
    void twoWayChanged();
    void waitingChanged();

private:
    void setTwoWayState(std::optional<TwoWayState> state);
    void setWaiting(std::optional<WaitingCounts> counts);

    Session& session;
    ActivityLog& log;
    TasksInFlight& tasks;
    std::optional<TwoWayState> twoWaySetting;
    std::optional<WaitingCounts> waitingCounts;
};
