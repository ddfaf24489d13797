/*
 * Stacks a title bar over a page column of cards and redraws them together in one refresh(). The
 * screen holds the flag for the details: the sync card's signal flips it, and the redraw that
 * follows hands it to the sync card and the log card, so both work from the same value.
 */
#include "ui/status_screen.h"

#include "app_controller.h"
#include "ui/company_picker.h"
#include "ui/log_card.h"
#include "ui/page.h"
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
    titleBar = new StatusTitleBar(controller, this);
    layout->addWidget(titleBar);
    auto* page = new Page(columnWidth, Page::Placement::top, this);
    // The stretch gives the page the height that the title bar leaves.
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
    logCard = new LogCard(controller, page);
    column->addWidget(logCard);
    connect(syncCard, &SyncCard::detailsToggled, this, &StatusScreen::toggleDetails);
    // Comes last because refresh() calls into each card without a null test.
    refresh();
}

void StatusScreen::refresh() {
    titleBar->refresh();
    updateCard->refresh();
    tallyCard->refresh();
    companyPicker->refresh();
    // The flag goes in before the card's refresh(), so that the redraw works from the current
    // value; the log card below follows the same order.
    syncCard->setDetailsShown(showDetails);
    syncCard->refresh();
    logCard->setShown(showDetails);
    logCard->refresh();
}

void StatusScreen::toggleDetails() {
    showDetails = !showDetails;
    refresh();
}
