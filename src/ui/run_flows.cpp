#include "ui/run_flows.h"

#include "app/app_controller.h"
#include "ui/approvals_screen.h"
#include "ui/confirm_sync_dialog.h"
#include "ui/dialog_wait.h"
#include "ui/link_old_dialog.h"
#include "ui/link_old_text.h"
#include "ui/quillset_app.h"
#include "ui/short_message.h"
#include "ui/two_way_dialog.h"
#include "ui/write_back_dialog.h"

namespace run_flows {

using dialog_wait::Ending;

Task<> confirmAndSync(AppController* controller, QPointer<QWidget> owner) {
    const std::optional<TallyCompany> company = co_await controller->checkSelected();
    if (!company || !owner) {
        co_return;
    }
    const Ending answer =
        co_await dialog_wait::openAndWait(new ConfirmSyncDialog(*company, controller->username(), owner));
    // The owner is not tested again here, because the sync run needs no widget.
    if (answer == Ending::decided) {
        co_await controller->syncNow();
    }
}

Task<> writeApproved(AppController* controller, QPointer<QWidget> owner) {
    const std::optional<TallyCompany> company = co_await controller->checkSelected();
    if (!company) {
        co_return;
    }
    const std::optional<AppController::WriteStop> stopBefore = controller->lastWriteStop();
    const std::optional<QList<PullOutcome>> outcomes = co_await controller->pullApproved(*company);
    if (!owner) {
        co_return;
    }
    if (!outcomes) {
        // The write stopped; the banner of the SYNC section keeps the reason, the short message tells it
        // at once.
        const std::optional<AppController::WriteStop>& stop = controller->lastWriteStop();
        if (stop && stop != stopBefore && controller->signedIn()) {
            short_message::show(owner, QStringLiteral("Kovra to Tally stopped: ") + stop->reason);
        }
        co_return;
    }
    co_await dialog_wait::openAndWait(new WriteBackDialog(*outcomes, owner));
}

Task<> openApprovals(AppController* controller, QPointer<QWidget> owner) {
    const std::optional<TallyCompany> company = co_await controller->checkSelected();
    if (!company) {
        co_return;
    }
    const std::optional<qint64> companyId = co_await controller->companyId(*company);
    if (!companyId || !owner) {
        co_return;
    }
    QuillsetApp* shell = QuillsetApp::of(owner);
    if (!shell) {
        co_return;
    }
    auto* approvals = new ApprovalsScreen(controller->sharedApi(), *companyId);
    // The shell gets the screen before the wait on it starts, since the wait ends with the
    // screen's going.
    shell->push(approvals);
    // A screen that went without closing went with a sign-out: there are no counts to read then.
    if (co_await dialog_wait::untilClosed(approvals) == Ending::decided) {
        co_await controller->readWaiting(*companyId);
    }
}

Task<> linkOldEntries(AppController* controller, QPointer<QWidget> owner) {
    const std::optional<TallyCompany> company = co_await controller->checkSelected();
    if (!company) {
        co_return;
    }
    // This result is what the dialog shows; the call that names BackfillMode::apply comes after
    // the user has decided.
    const std::optional<BackfillResult> preview = co_await controller->linkOldEntries(*company);
    if (!preview || !owner) {
        co_return;
    }
    if (co_await dialog_wait::openAndWait(new LinkOldDialog(*preview, owner)) != Ending::decided) {
        co_return;
    }
    const std::optional<BackfillResult> linked =
        co_await controller->linkOldEntries(*company, BackfillMode::apply);
    if (linked && owner) {
        short_message::show(
            owner,
            QStringLiteral("Linked %1 entries.").arg(link_old_text::countAsSent(linked->counts, "linked")));
    }
}

Task<> switchTwoWay(AppController* controller, QPointer<QWidget> owner, bool on) {
    if (!owner) {
        co_return;
    }
    const Ending answer =
        co_await dialog_wait::openAndWait(new TwoWayDialog(on, controller->firmName(), owner));
    if (answer != Ending::decided) {
        co_return;
    }
    // Here a value means failure: the optional carries the text of the refusal, and an empty one
    // leaves nothing to report. In the other flows it is the empty optional that stops the work.
    const std::optional<QString> refusal = co_await controller->setTwoWay(on);
    if (refusal && owner) {
        short_message::show(owner, *refusal);
    }
}

} // namespace run_flows
