#include "ui/status_screen.h"

#include "app_controller.h"
#include "ui/page.h"
#include "ui/sync_card.h"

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
    auto* page = new Page(columnWidth, Page::Placement::top, this);
    layout->addWidget(page);
    syncCard = new SyncCard(controller, page);
    page->column()->addWidget(syncCard);
    connect(syncCard, &SyncCard::detailsToggled, this, &StatusScreen::toggleDetails);
    refresh();
}

void StatusScreen::refresh() {
    syncCard->setDetailsShown(showDetails);
    syncCard->refresh();
}

void StatusScreen::toggleDetails() {
    showDetails = !showDetails;
    refresh();
}
