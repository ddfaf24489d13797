#include "ui/status_filter.h"

#include "ui/approvals_rules.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>

StatusFilter::StatusFilter(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("statusFilter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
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
    row->addStretch(1);
}

void StatusFilter::draw(const std::optional<QString>& status, const QMap<QString, qint64>& counts) {
    const auto& all = approvals_rules::filterChoices();
    for (std::size_t index = 0; index < all.size(); ++index) {
        const QSignalBlocker quiet(choices[index]);
        choices[index]->setText(approvals_rules::filterLabel(all[index].status, counts));
        choices[index]->setChecked(all[index].status == status);
    }
}
