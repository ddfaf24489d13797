#include "ui/status_screen.h"

#include "app/app_controller.h"
#include "ui/background_card.h"
#include "ui/company_picker.h"
#include "ui/log_card.h"
#include "ui/page.h"
#include "ui/status_rules.h"
#include "ui/status_title_bar.h"
#include "ui/sync_card.h"
#include "ui/tally_card.h"
#include "ui/update_card.h"

#include <QVBoxLayout>

namespace {

constexpr int columnWidth = 1200;

} // namespace

StatusScreen::StatusScreen(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("statusScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleBar = new StatusTitleBar(this);
    layout->addWidget(titleBar);
    auto* page = new Page(columnWidth, Page::Placement::top, this);
    layout->addWidget(page, 1);

    QVBoxLayout* column = page->column();
    updateCard = new UpdateCard(controller, page);
    column->addWidget(updateCard);
    tallyCard = new TallyCard(controller, page);
    column->addWidget(tallyCard);
    companyPicker = new CompanyPicker(controller, page);
    column->addWidget(companyPicker);
    syncCard = new SyncCard(controller, page);
    column->addWidget(syncCard);
    backgroundCard = new BackgroundCard(controller, page);
    column->addWidget(backgroundCard);
    logCard = new LogCard(controller, page);
    column->addWidget(logCard);
    connect(titleBar, &StatusTitleBar::signOutPressed, this, [this] { this->controller.signOut(); });
    connect(syncCard, &SyncCard::detailsToggled, this, &StatusScreen::toggleDetails);
    refresh();
    followController();
    // The keyboard starts on the first field, as it does on the sign-in screen.
    tallyCard->focusAddress();
}

void StatusScreen::refresh() {
    QWidget* focusedBefore = window()->focusWidget();
    const status_rules::StatusFacts facts = status_rules::readFacts(controller);
    titleBar->draw(status_rules::accountText(facts));
    updateCard->draw(status_rules::updateView(facts));
    tallyCard->draw(status_rules::tallyConnectionView(facts));
    companyPicker->draw(status_rules::companyPickerView(facts));
    syncCard->draw(status_rules::syncView(facts, showDetails));
    backgroundCard->draw(status_rules::backgroundView(facts));
    logCard->setShown(showDetails);
    logCard->refresh();
    keepFocus(focusedBefore);
}

void StatusScreen::followController() {
    // Every change that a section shows redraws the screen, except a line of the log, which only the LOG
    // section shows: that redraws the log alone. The first line also brings "Copy report" out.
    for (const auto changed :
         {&AppController::busyChanged, &AppController::syncingChanged, &AppController::signedInChanged}) {
        connect(&controller, changed, this, &StatusScreen::refresh);
    }
    for (const auto changed :
         {&AppController::messageChanged, &AppController::companiesChanged, &AppController::branchesChanged,
          &AppController::twoWayChanged, &AppController::waitingChanged, &AppController::updateChanged,
          &AppController::preferencesChanged, &AppController::runProgressChanged,
          &AppController::runFinished}) {
        connect(&controller, changed, this, &StatusScreen::refresh);
    }
    connect(&controller, &AppController::logAppended, this, [this] {
        if (controller.logLinesAdded() == 1) {
            refresh();
        } else {
            logCard->refresh();
        }
    });
}

void StatusScreen::keepFocus(QWidget* focusedBefore) {
    // A control that a run disabled handed the keyboard to a holder outside the tab order; the keyboard
    // goes back to it once it is enabled again, unless the user has moved on meanwhile.
    QWidget* focusedNow = window()->focusWidget();
    const bool held = focusedNow && focusedNow->focusPolicy() == Qt::NoFocus;
    if (focusedBefore && focusedBefore != focusedNow && isAncestorOf(focusedBefore) &&
        !focusedBefore->isEnabled() && focusedBefore->isVisibleTo(this)) {
        waitingFocus = focusedBefore;
        if (!held) {
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!waitingFocus) {
        return;
    }
    if (!held) {
        waitingFocus.clear();
    } else if (waitingFocus->isEnabled() && waitingFocus->isVisibleTo(this)) {
        waitingFocus->setFocus(Qt::OtherFocusReason);
        waitingFocus.clear();
    }
}

void StatusScreen::toggleDetails() {
    showDetails = !showDetails;
    refresh();
}
