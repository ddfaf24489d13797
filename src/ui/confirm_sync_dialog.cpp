/*
 * Composes the question from ThemedDialog's parts: three text rows, then the buttons, of which
 * Cancel is added as dismissing and the filled one as deciding, so the user's answer follows from
 * the button's role.
 */
#include "ui/confirm_sync_dialog.h"

ConfirmSyncDialog::ConfirmSyncDialog(const TallyCompany& company, const QString& username, QWidget* parent)
    : ThemedDialog(QStringLiteral("confirmSyncDialog"), QStringLiteral("Confirm Tally to Kovra"), parent) {
    addText(QStringLiteral("Company: ") + company.name);
    addText(QStringLiteral("Financial year: %1 to %2")
                .arg(theme::dayText(company.startingFrom), theme::dayText(company.fyEnd())));
    addText(QStringLiteral("Kovra account: ") + username);
    addButton(theme::ButtonKind::outlined, QStringLiteral("Cancel"), Press::dismisses);
    addButton(theme::ButtonKind::filled, QStringLiteral("Tally to Kovra"), Press::decides);
}
