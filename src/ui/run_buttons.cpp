#include "ui/run_buttons.h"

#include "app/app_controller.h"
#include "ui/flow_layout.h"
#include "ui/keyboard_focus.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <array>

namespace {

// The branch drop-down grows with its longest name up to this width.
constexpr int widestBranchBox = 420;

// The intervals offered for the automatic sync, in minutes; 0 is never.
constexpr std::array<qint64, 5> intervals{0, 2, 5, 10, 30};

QString intervalText(qint64 minutes) {
    return minutes == 0 ? QStringLiteral("never") : QStringLiteral("%1 min").arg(minutes);
}

QPushButton* runButton(theme::ButtonKind kind, const char* name, const QString& label, QWidget* parent) {
    QPushButton* made = theme::button(kind, label, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

RunButtons::RunButtons(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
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
    for (const qint64 minutes : intervals) {
        intervalBox->addItem(intervalText(minutes), minutes);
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
    connect(branchBox, &QComboBox::activated, this, &RunButtons::chooseBranch);
    connect(intervalBox, &QComboBox::activated, this,
            [this](int index) { this->controller.setInterval(intervalBox->itemData(index).toLongLong()); });
}

void RunButtons::refresh() {
    const std::optional<TallyCompany> chosen = controller.selected();
    const bool passes = chosen && !controller.nameProblem(*chosen);
    const bool free = !controller.syncing() && !controller.busy();
    const bool twoWayOn = controller.twoWayState() && controller.twoWayState()->enabled;
    sync->setText(controller.syncing() ? QStringLiteral("Syncing...") : QStringLiteral("Tally to Kovra"));
    for (QPushButton* button : {sync, pull, approvals}) {
        button->setVisible(passes);
        keyboard_focus::setEnabledHolding(button, free, this);
    }
    // While the firm is known to have two-way sync off, the write says beforehand why it cannot run.
    const bool twoWayOff = controller.twoWayState() && !controller.twoWayState()->enabled;
    const QString pullWhy = twoWayOff ? AppController::twoWayOffText : QString();
    if (pull->toolTip() != pullWhy) {
        pull->setToolTip(pullWhy);
        pull->setAccessibleDescription(pullWhy);
    }
    linkOld->setVisible(passes && twoWayOn);
    keyboard_focus::setEnabledHolding(linkOld, free, this);
    refreshBranches();
    refreshInterval();
}

void RunButtons::refreshBranches() {
    const QList<Branch>& branches = controller.branches();
    const std::optional<QString>& guid = controller.companyGuid();
    branchBox->setVisible(branches.size() >= 2 && guid);
    if (!branchBox->isVisibleTo(this)) {
        return;
    }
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
    const std::optional<QString> stored = controller.branchFor(*guid);
    branchBox->setCurrentIndex(stored ? branchBox->findData(*stored) : -1);
}

void RunButtons::refreshInterval() {
    intervalBox->setCurrentIndex(intervalBox->findData(controller.interval()));
}

void RunButtons::chooseBranch(int index) {
    if (const std::optional<QString>& guid = controller.companyGuid(); guid && index >= 0) {
        controller.setBranch(*guid, branchBox->itemData(index).toString());
    }
}
