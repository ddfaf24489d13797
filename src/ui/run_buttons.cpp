#include "ui/run_buttons.h"

#include "ui/flow_layout.h"
#include "ui/keyboard_focus.h"
#include "ui/plain_label.h"
#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// The branch drop-down grows with its longest name up to this width.
constexpr int widestBranchBox = 420;

QPushButton* runButton(theme::ButtonKind kind, const char* name, const QString& label, QWidget* parent) {
    QPushButton* made = theme::button(kind, label, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

RunButtons::RunButtons(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("runButtons"));
    auto* row = new FlowLayout(this, 10);
    sync = runButton(theme::ButtonKind::filled, "syncButton", QStringLiteral("Tally to Kovra"), this);
    pull = runButton(theme::ButtonKind::outlined, "pullButton", QStringLiteral("Kovra to Tally"), this);
    approvals = runButton(theme::ButtonKind::outlined, "approvalsButton", QStringLiteral("Approvals"), this);
    linkOld = runButton(theme::ButtonKind::text, "linkOldButton", QStringLiteral("Link old entries"), this);
    branchBox = theme::comboBox(QStringLiteral("Branch for sales and purchases"), this);
    branchBox->setObjectName(QStringLiteral("branchBox"));
    branchBox->setPlaceholderText(QStringLiteral("Branch for sales and purchases"));
    branchBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    branchBox->setMinimumWidth(240);
    // A branch named at length is cut short in the box, and shown whole in its item's tool tip.
    branchBox->setMaximumWidth(widestBranchBox);
    // The label and its drop-down wrap as one, so that the label never ends a line alone.
    auto* interval = new QWidget(this);
    interval->setObjectName(QStringLiteral("intervalRow"));
    auto* intervalParts = new QHBoxLayout(interval);
    intervalParts->setContentsMargins(0, 0, 0, 0);
    intervalParts->setSpacing(0);
    intervalLabel = new PlainLabel(QStringLiteral("Automatic sync every "), interval, PlainLabel::Fit::elide);
    intervalLabel->setObjectName(QStringLiteral("intervalLabel"));
    theme::setTextStyle(intervalLabel, 13);
    intervalBox = theme::comboBox(QStringLiteral("Automatic sync every"), interval);
    intervalBox->setObjectName(QStringLiteral("intervalBox"));
    intervalLabel->setBuddy(intervalBox);
    for (const status_rules::IntervalChoice& choice : status_rules::intervalChoices()) {
        intervalBox->addItem(choice.label, choice.minutes);
    }
    intervalParts->addWidget(intervalLabel);
    intervalParts->addWidget(intervalBox);
    for (QWidget* control :
         std::initializer_list<QWidget*>{sync, pull, approvals, linkOld, branchBox, interval}) {
        row->addWidget(control);
    }
    connect(sync, &QPushButton::clicked, this, &RunButtons::syncPressed);
    connect(pull, &QPushButton::clicked, this, &RunButtons::pullPressed);
    connect(approvals, &QPushButton::clicked, this, &RunButtons::approvalsPressed);
    connect(linkOld, &QPushButton::clicked, this, &RunButtons::linkOldPressed);
    connect(branchBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            Q_EMIT branchChosen(branchBox->itemData(index).toString());
        }
    });
    connect(intervalBox, &QComboBox::activated, this,
            [this](int index) { Q_EMIT intervalChosen(intervalBox->itemData(index).toLongLong()); });
}

void RunButtons::draw(const status_rules::RunButtonsView& view) {
    sync->setText(view.syncText);
    for (QPushButton* button : {sync, pull, approvals}) {
        button->setVisible(view.runsShown);
        keyboard_focus::setEnabledHolding(button, view.runsEnabled, this);
    }
    if (pull->toolTip() != view.pullToolTip) {
        pull->setToolTip(view.pullToolTip);
        pull->setAccessibleDescription(view.pullToolTip);
    }
    linkOld->setVisible(view.linkOldShown);
    keyboard_focus::setEnabledHolding(linkOld, view.runsEnabled, this);
    drawBranches(view);
    intervalBox->setCurrentIndex(intervalBox->findData(view.interval));
}

void RunButtons::drawBranches(const status_rules::RunButtonsView& view) {
    branchBox->setVisible(view.branch.has_value());
    if (!view.branch) {
        return;
    }
    const QList<Branch>& branches = view.branch->branches;
    bool same = branchBox->count() == branches.size();
    for (int index = 0; same && index < branches.size(); ++index) {
        same = branchBox->itemData(index).toString() == branches.at(index).idText() &&
               branchBox->itemText(index) == branches.at(index).name;
    }
    if (!same) {
        branchBox->clear();
        for (const Branch& branch : branches) {
            branchBox->addItem(branch.name, branch.idText());
            branchBox->setItemData(branchBox->count() - 1, plainToolTip(branch.name), Qt::ToolTipRole);
        }
    }
    const std::optional<QString>& chosen = view.branch->chosenId;
    branchBox->setCurrentIndex(chosen ? branchBox->findData(*chosen) : -1);
}
