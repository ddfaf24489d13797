#include "ui/sync_card.h"

#include "app_controller.h"

SyncCard::SyncCard(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("syncCard"));
}

void SyncCard::refresh() {}

void SyncCard::setDetailsShown(bool shown) {
    detailsShown = shown;
}
