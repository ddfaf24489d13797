/*
 * Asks for confirmation before two-way sync is switched, with the title, the explanation and the
 * deciding button all following the value asked for. It changes nothing itself: the caller learns
 * the answer from whether the dialog was accepted.
 */
#include "ui/two_way_dialog.h"

namespace {

QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

TwoWayDialog::TwoWayDialog(bool on, const std::optional<QString>& firmName, QWidget* parent)
    : ThemedDialog(QStringLiteral("twoWayDialog"), QStringLiteral("Switch two-way sync %1?").arg(onOff(on)),
                   parent) {
    // An absent name does not stop the question; the sentence then shows nothing between its
    // quotes.
    const QString firm = firmName.value_or(QString());
    addText(
        on ? QStringLiteral("This is for the whole firm \"%1\". Entries from Tally and from Kovra can then "
                            "be proposed, and are written after an Owner or Partner approves them (or by "
                            "auto-approve, if the firm has it on).")
                 .arg(firm)
           : QStringLiteral("This is for the whole firm \"%1\". Nothing more is sent for approval or "
                            "written into Tally from Kovra. The one-way sync keeps running.")
                 .arg(firm));
    addButton(theme::ButtonKind::outlined, QStringLiteral("Cancel"), Press::dismisses);
    addButton(theme::ButtonKind::filled, QStringLiteral("Switch ") + onOff(on), Press::decides);
}
