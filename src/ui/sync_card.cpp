/*
 * Builds the section once and afterwards only refills it. draw() takes a ready-made view and hands
 * each part its piece, so the choice of what to show is not made here. Presses go the other way:
 * the run buttons and the switch start detached flows, the branch and interval choices go straight
 * to the controller, and the details toggle is passed up as a signal. No handler redraws the card,
 * so a changed state shows at the next draw().
 */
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
#include "ui/short_message.h"
#include "ui/status_banner.h"
#include "ui/status_rules.h"
#include "ui/theme.h"
#include "ui/two_way_switch.h"

#include <QClipboard>
#include <QGuiApplication>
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
    card->body()->addWidget(notAllowed);

    controls = new QWidget(card);
    controls->setObjectName(QStringLiteral("syncControls"));
    auto* rows = new QVBoxLayout(controls);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    runButtons = new RunButtons(controls);
    twoWay = new TwoWaySwitch(controls);
    waiting = sentenceLabel("waitingText", controls);
    firmCheck = new StatusBanner(QString(), theme::warningAmber, controls);
    // draw() shows and hides this banner through its parent widget, so firmCheck has to sit
    // directly in a holder of its own; with controls as its parent, a missing warning would hide
    // all the rows.
    QWidget* firmCheckRow = namedHolder(QStringLiteral("firmCheckBanner"), firmCheck, controls);
    progress = new RunProgressView(controls);
    lastRun = new LastRunView(controls);
    for (QWidget* row :
         std::initializer_list<QWidget*>{runButtons, twoWay, waiting, firmCheckRow, progress, lastRun}) {
        rows->addWidget(row);
    }
    card->body()->addWidget(controls);
    reportButtons = new ReportButtons(card);
    card->body()->addWidget(reportButtons);

    AppController* owner = &controller;
    // A detached flow can outlast the card, so it is given a QPointer, which turns null once the
    // card is destroyed. The controller goes along as a plain pointer and has to outlive the
    // flows.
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
    connect(runButtons, &RunButtons::branchChosen, this, [owner](const QString& branchId) {
        // A branch is stored under its company's guid; while there is none, the choice is dropped.
        if (const std::optional<QString>& guid = owner->companyGuid()) {
            owner->setBranch(*guid, branchId);
        }
    });
    connect(runButtons, &RunButtons::intervalChosen, this,
            [owner](qint64 minutes) { owner->setInterval(minutes); });
    connect(twoWay, &TwoWaySwitch::turnRequested, this, [owner, self](bool on) {
        startDetached(run_flows::switchTwoWay(owner, self, on), QStringLiteral("Two-way switch"));
    });
    connect(reportButtons, &ReportButtons::detailsToggled, this, &SyncCard::detailsToggled);
    connect(reportButtons, &ReportButtons::copyPressed, this, &SyncCard::copyReport);
}

void SyncCard::draw(const status_rules::SyncView& view) {
    // Drawn before the early return below because these buttons sit outside controls and stay
    // usable when the rest is withheld.
    reportButtons->draw(view.report);
    notAllowed->setVisible(view.ownerOnly.has_value());
    controls->setVisible(!view.ownerOnly);
    if (view.ownerOnly) {
        notAllowed->setText(*view.ownerOnly);
        // The hidden controls keep their old contents; the next view without ownerOnly refills
        // them.
        return;
    }
    runButtons->draw(view.runButtons);
    twoWay->draw(view.twoWay);
    waiting->setVisible(view.waiting.has_value());
    if (view.waiting) {
        waiting->setText(*view.waiting);
    }
    firmCheck->parentWidget()->setVisible(view.firmCheck.has_value());
    if (view.firmCheck) {
        firmCheck->setBanner(*view.firmCheck, theme::warningAmber);
    }
    progress->draw(view.progress);
    lastRun->draw(view.lastRuns);
}

void SyncCard::copyReport() {
    // The report is fetched at the press, so it can be newer than the last view drawn.
    QGuiApplication::clipboard()->setText(controller.report());
    short_message::show(reportButtons, QStringLiteral("Report copied. Paste it in a message to us."),
                        std::chrono::seconds(4));
}
