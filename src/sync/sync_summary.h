#pragma once

#include "api/kovra_records.h"

#include <QString>
#include <QStringList>

#include <optional>

// The outcome of one sync run. A run never fails: whatever went wrong is in here.
struct SyncSummary {
    // success without errors; partial with errors, or stopped because the company was closed in Tally;
    // failed when stopped for any other reason.
    RunStatus status = RunStatus::success;
    qint64 groups = 0;
    qint64 ledgers = 0;
    // Vouchers the service took plus vouchers proposed for approval.
    qint64 vouchers = 0;
    qint64 errors = 0;
    // Why the run stopped; absent when it finished.
    std::optional<QString> reason;
    // The service answered with a client note for at least one ledger of the run.
    bool clientsAnswered = false;
    // The run went through the cancelled and optional vouchers of the whole year.
    bool cancelledRechecked = false;
    // The firm's two-way setting was read, on or off: only then does the run know whether the parties'
    // contacts and details were the firm's to propose.
    bool twoWayChecked = false;
    // At most 200 sentences for the user, in the order they arose.
    QStringList problems;

    // The counts as the window shows them: "partial: 12 groups, 40 ledgers, 118 vouchers, 3 errors", a
    // count of one in the singular ("1 error").
    [[nodiscard]] QString countsText() const;
    // The text form of the log, the report and the command line: "partial: 12 groups, 40 ledgers, 118
    // vouchers, 3 errors", always in the plural, then " (<reason>)" when stopped.
    [[nodiscard]] QString text() const;

    bool operator==(const SyncSummary&) const = default;
};
