#include "ui/sync_card.h"

#include "app/app_controller.h"
#include "ui/card.h"
#include "ui/last_run_view.h"
#include "ui/named_holder.h"
#include "ui/plain_label.h"
#include "ui/report_buttons.h"
#include "ui/run_buttons.h"
#include "ui/run_flows.h"
#include "ui/run_progress_view.h"
#include "ui/status_banner.h"
#include "ui/theme.h"
#include "ui/two_way_switch.h"

#include <QVBoxLayout>

namespace {

QLabel* sentenceLabel(const char* name, QWidget* parent) {
    auto* label = new PlainLabel({}, parent);
    label->setObjectName(QString::fromLatin1(name));
    theme::setTextStyle(label, 13);
    return label;
}

} // namespace

SyncCard::SyncCard(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("syncCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(QStringLiteral("SYNC"), this);
    outer->addWidget(card);

    notAllowed = sentenceLabel("notAllowedText", card);
    notAllowed->setText(
        QStringLiteral("Only an Owner or Partner can use Quillset. Sign out and sign in with such a login."));
    card->body()->addWidget(notAllowed);

    controls = new QWidget(card);
    controls->setObjectName(QStringLiteral("syncControls"));
    auto* rows = new QVBoxLayout(controls);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    runButtons = new RunButtons(controller, controls);
    twoWay = new TwoWaySwitch(controller, controls);
    waiting = sentenceLabel("waitingText", controls);
    firmCheck = new StatusBanner(QString(), theme::warningAmber, controls);
    QWidget* firmCheckRow = namedHolder(QStringLiteral("firmCheckBanner"), firmCheck, controls);
    progress = new RunProgressView(controller, controls);
    lastRun = new LastRunView(controller, controls);
    for (QWidget* row :
         std::initializer_list<QWidget*>{runButtons, twoWay, waiting, firmCheckRow, progress, lastRun}) {
        rows->addWidget(row);
    }
    card->body()->addWidget(controls);
    reportButtons = new ReportButtons(controller, card);
    card->body()->addWidget(reportButtons);

    AppController* owner = &controller;
    const QPointer<QWidget> self = this;
    connect(runButtons, &RunButtons::syncPressed, this, [owner, self] {
        startDetached(run_flows::confirmAndSync(owner, self), QStringLiteral("Tally to Kovra"));
    });
    connect(runButtons, &RunButtons::pullPressed, this, [owner, self] {
        startDetached(run_flows::writeApproved(owner, self), QStringLiteral("Kovra to Tally"));
    });
    connect(runButtons, &RunButtons::approvalsPressed, this, [owner, self] {
        startDetached(run_flows::openApprovals(owner, self), QStringLiteral("Approvals"));
    });
    connect(runButtons, &RunButtons::linkOldPressed, this, [owner, self] {
        startDetached(run_flows::linkOldEntries(owner, self), QStringLiteral("Link old entries"));
    });
    connect(twoWay, &TwoWaySwitch::turnRequested, this, [owner, self](bool on) {
        startDetached(run_flows::switchTwoWay(owner, self, on), QStringLiteral("Two-way switch"));
    });
    connect(reportButtons, &ReportButtons::detailsToggled, this, &SyncCard::detailsToggled);
    refresh();
}

void SyncCard::refresh() {
    reportButtons->refresh();
    const bool mayApprove = controller.api().mayApprove();
    notAllowed->setVisible(!mayApprove);
    controls->setVisible(mayApprove);
    if (!mayApprove) {
        return;
    }
    runButtons->refresh();
    twoWay->refresh();
    refreshWaiting();
    refreshFirmCheck();
    progress->refresh();
    lastRun->refresh();
}

void SyncCard::setDetailsShown(bool shown) {
    reportButtons->setDetailsShown(shown);
}

void SyncCard::refreshWaiting() {
    const std::optional<AppController::WaitingCounts>& counts = controller.waiting();
    waiting->setVisible(counts.has_value());
    if (counts) {
        waiting->setText(QStringLiteral("Waiting for approval: %1. Approved, to write into Tally: %2.")
                             .arg(counts->pending)
                             .arg(counts->approved));
    }
}

void SyncCard::refreshFirmCheck() {
    const std::optional<TallyCompany> chosen = controller.selected();
    const std::optional<QString> problem = chosen ? controller.nameProblem(*chosen) : std::nullopt;
    firmCheck->parentWidget()->setVisible(problem.has_value());
    if (problem) {
        firmCheck->setBanner(*problem, theme::warningAmber);
    }
}
