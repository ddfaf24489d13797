#include "ui/status_filter.h"

#include "ui/approvals_rules.h"
#include "ui/flow_layout.h"
#include "ui/theme.h"

#include <QColor>
#include <QRadioButton>
#include <QSignalBlocker>

StatusFilter::StatusFilter(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("statusFilter"));
    // Choice chips: the selected one in the primary colour on light blue; the one under the keyboard has a
    // thicker edge, its padding a pixel less, so that it keeps its size.
    setStyleSheet(
        QStringLiteral(
            "QRadioButton { border: 1px solid %1; border-radius: 14px; padding: 5px 14px; spacing: 0px; "
            "background: %2; }"
            "QRadioButton:checked { border-color: %3; background: %4; color: %3; }"
            "QRadioButton:focus { border: 2px solid %3; padding: 4px 13px; }"
            "QRadioButton::indicator { width: 0px; height: 0px; border: none; image: none; }")
            .arg(QColor(theme::border).name(), QColor(theme::surface).name(),
                 QColor(theme::primaryBlue).name(), QColor(theme::lightBlue).name()));
    // The chips wrap in a narrow window rather than run off its edge.
    auto* row = new FlowLayout(this, 8);
    const auto& all = approvals_rules::filterChoices();
    for (std::size_t index = 0; index < all.size(); ++index) {
        auto* choice = new QRadioButton(this);
        choice->setObjectName(all[index].objectName);
        choice->setCursor(Qt::PointingHandCursor);
        row->addWidget(choice);
        choices[index] = choice;
        connect(choice, &QRadioButton::toggled, this, [this, status = all[index].status](bool on) {
            if (on) {
                Q_EMIT chosen(status);
            }
        });
    }
}

void StatusFilter::focusChosen() {
    for (QRadioButton* choice : choices) {
        if (choice->isChecked()) {
            choice->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    choices.front()->setFocus(Qt::OtherFocusReason);
}

void StatusFilter::draw(const std::optional<QString>& status, const QMap<QString, qint64>& counts) {
    const auto& all = approvals_rules::filterChoices();
    for (std::size_t index = 0; index < all.size(); ++index) {
        // Without the blocker, setChecked(true) would emit toggled and report a redraw as the
        // user's choice.
        const QSignalBlocker quiet(choices[index]);
        choices[index]->setText(approvals_rules::filterLabel(all[index].status, counts));
        // Checking a later button unchecks an earlier one whose blocker has already gone; its
        // toggled(false) is dropped by the test in the constructor's lambda.
        choices[index]->setChecked(all[index].status == status);
    }
}
