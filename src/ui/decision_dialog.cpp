/*
 * Builds the confirmation shown before entries are approved or rejected, and turns its ending into
 * a value that a coroutine can await. The decision picks the content: approving shows a fixed
 * text, rejecting a reason field in its place. askDecision makes the dialog, suspends until it has
 * ended and then reads the note from it.
 */
#include "ui/decision_dialog.h"

#include "ui/approvals_rules.h"
#include "ui/dialog_wait.h"
#include "ui/labelled_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString verbOf(StageDecision decision) {
    return decision == StageDecision::approve ? QStringLiteral("Approve") : QStringLiteral("Reject");
}

} // namespace

DecisionDialog::DecisionDialog(StageDecision decision, qsizetype count, QWidget* parent)
    : ThemedDialog(QStringLiteral("decisionDialog"),
                   verbOf(decision) + u' ' + approvals_rules::objectText(count) + u'?', parent) {
    setFixedWidth(width);
    if (decision == StageDecision::approve) {
        addText(
            QStringLiteral("Approving writes into the firm's books (or Tally) and is recorded against your "
                           "name. A void removes the entry it names. Read the warnings first."));
    } else {
        const LabelledField field =
            labelledField(QStringLiteral("Reason (optional)"), QStringLiteral("reasonField"), this);
        reason = field.field;
        body()->addWidget(field.row);
        // Enter in the field rejects, as the filled button does.
        startFocusOn(reason);
    }
    addButton(theme::ButtonKind::outlined, QStringLiteral("Cancel"), Press::dismisses)
        ->setObjectName(QStringLiteral("cancelButton"));
    addButton(theme::ButtonKind::filled, verbOf(decision), Press::decides)
        ->setObjectName(QStringLiteral("confirmButton"));
}

QString DecisionDialog::note() const {
    // Only a rejecting dialog has the field; without it the note is an empty string.
    return reason ? reason->text() : QString();
}

Task<std::optional<QString>> askDecision(QWidget* parent, StageDecision decision, qsizetype count) {
    // The dialog can go away with its parent during the wait; this pointer then turns null instead
    // of dangling.
    QPointer<DecisionDialog> dialog = new DecisionDialog(decision, count, parent);
    const QPointer<QDialog> asked(dialog.data());
    const dialog_wait::Ending ending = co_await dialog_wait::openAndWait(asked);
    // The dialog goes once the event loop turns again, so its note can still be read here.
    if (ending != dialog_wait::Ending::decided || !dialog) {
        // Absent means not confirmed, while an empty string is a confirmation without a reason, so
        // a caller must test for presence, not for emptiness.
        co_return std::nullopt;
    }
    co_return dialog->note();
}
