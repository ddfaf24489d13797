#include "ui/decision_dialog.h"

#include "ui/approvals_rules.h"
#include "ui/dialog_wait.h"
#include "ui/labelled_field.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 440;

} // namespace

DecisionDialog::DecisionDialog(StageDecision decision, qsizetype count, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("decisionDialog"));
    const bool approving = decision == StageDecision::approve;
    const QString verb = approving ? QStringLiteral("Approve") : QStringLiteral("Reject");
    const QString title = verb + u' ' + approvals_rules::objectText(count) + u'?';
    setWindowTitle(title);
    setFixedWidth(dialogWidth);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(24, 22, 24, 20);
    rows->setSpacing(14);
    auto* heading = new PlainLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    rows->addWidget(heading);
    if (approving) {
        auto* body =
            new PlainLabel(QStringLiteral("Approving writes into the firm's books (or Tally) and is recorded "
                                          "against your name. A void removes the entry it names. Read the "
                                          "warnings first."),
                           this);
        body->setProperty("role", QStringLiteral("dialogText"));
        rows->addWidget(body);
    } else {
        const LabelledField field =
            labelledField(QStringLiteral("Reason (optional)"), QStringLiteral("reasonField"), this);
        reason = field.field;
        rows->addWidget(field.row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = theme::button(theme::ButtonKind::text, QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    QPushButton* confirm = theme::button(theme::ButtonKind::filled, verb, this);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    rows->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QString DecisionDialog::note() const {
    return reason ? reason->text() : QString();
}

Task<std::optional<QString>> askDecision(QWidget* parent, StageDecision decision, qsizetype count) {
    QPointer<DecisionDialog> dialog = new DecisionDialog(decision, count, parent);
    const QPointer<QDialog> asked(dialog.data());
    const dialog_wait::Ending ending = co_await dialog_wait::openAndWait(asked);
    // The dialog goes once the event loop turns again, so its note can still be read here.
    if (ending != dialog_wait::Ending::decided || !dialog) {
        co_return std::nullopt;
    }
    co_return dialog->note();
}
