#pragma once

#include "common/task.h"

#include <QPointer>
#include <QWidget>

class AppController;

// What the SYNC section's controls start, each a coroutine that waits for its steps in order. Every flow
// gets the widget it belongs to and opens nothing once that widget has gone (the screen was left).
namespace run_flows {

// The selected company checked, the confirmation, then a sync run.
[[nodiscard]] Task<> confirmAndSync(AppController* controller, QPointer<QWidget> owner);
// The selected company checked, the approved entries written into Tally, then what each one did.
[[nodiscard]] Task<> writeApproved(AppController* controller, QPointer<QWidget> owner);
// The selected company checked and registered, the approvals screen, then the waiting counts again.
[[nodiscard]] Task<> openApprovals(AppController* controller, QPointer<QWidget> owner);
// The selected company checked, the preview of linking old entries, then the linking when asked for.
[[nodiscard]] Task<> linkOldEntries(AppController* controller, QPointer<QWidget> owner);
// The question, then the switch of two-way sync on the service; a refusal shows as a short message.
[[nodiscard]] Task<> switchTwoWay(AppController* controller, QPointer<QWidget> owner, bool on);

} // namespace run_flows
