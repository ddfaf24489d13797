/*
 * Makes one radio button for each entry of filterChoices() and turns a pick into the chosen
 * signal. The other direction is draw(), which sets the labels and the checked button from outside
 * without emitting chosen. Both walk the same list in the same order, so a position in choices
 * ties a button to its status, and the list must not outgrow that array's five places.
 */
#include "ui/status_filter.h"

#include "ui/approvals_rules.h"
#include "ui/theme.h"

#include <QColor>

#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>

StatusFilter::StatusFilter(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("statusFilter"));
    // Choice chips: the selected one in the primary colour on light blue.
    setStyleSheet(
        QStringLiteral(
            "QRadioButton { border: 1px solid %1; border-radius: 14px; padding: 5px 14px; spacing: 0px; "
            "background: %2; }"
            "QRadioButton:checked { border-color: %3; background: %4; color: %3; }"
            "QRadioButton::indicator { width: 0px; height: 0px; border: none; image: none; }")
            .arg(QColor(theme::border).name(), QColor(theme::surface).name(),
                 QColor(theme::primaryBlue).name(), QColor(theme::lightBlue).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto& all = approvals_rules::filterChoices();
    for (std::size_t index = 0; index < all.size(); ++index) {
        auto* choice = new QRadioButton(this);
        choice->setObjectName(all[index].objectName);
        choice->setCursor(Qt::PointingHandCursor);
        row->addWidget(choice);
        choices[index] = choice;
        // Radio buttons under one parent exclude each other, so a pick toggles two of them, one
        // off and one on. Testing on lets a single signal out for each pick.
        connect(choice, &QRadioButton::toggled, this, [this, status = all[index].status](bool on) {
            if (on) {
                Q_EMIT chosen(status);
            }
        });
    }
    row->addStretch(1);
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
