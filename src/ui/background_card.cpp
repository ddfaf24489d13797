/*
 * Offers the switches for background notifications and for starting at sign-in, and passes each
 * request to the controller. Data goes round in one direction: a switch asks, the controller
 * decides, and draw() sets the switches from the view it is given.
 */
#include "ui/background_card.h"

#include "app/app_controller.h"
#include "ui/card.h"
#include "ui/plain_label.h"
#include "ui/section_card.h"
#include "ui/short_message.h"
#include "ui/status_rules.h"
#include "ui/theme.h"
#include "ui/two_way_switch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A switch with its sentence beside it, the sentence being the switch's name for the keyboard's users.
QWidget* switchRow(const QString& name, const QString& sentence, ToggleSwitch** toggle, QWidget* parent) {
    // The name is the stem of both object names: "notifications" gives "notificationsRow" and
    // "notificationsSwitch". The switch itself is handed back through toggle.
    auto* row = new QWidget(parent);
    row->setObjectName(name + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    *toggle = new ToggleSwitch(row);
    (*toggle)->setObjectName(name + QStringLiteral("Switch"));
    (*toggle)->setAccessibleName(sentence);
    layout->addWidget(*toggle, 0, Qt::AlignTop);
    auto* label = new PlainLabel(sentence, row);
    theme::setTextStyle(label, 13);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

BackgroundCard::BackgroundCard(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("backgroundCard"));
    Card* card = fillWithCard(this, QStringLiteral("ON THIS PC"));
    QVBoxLayout* rows = card->body();
    rows->addWidget(switchRow(QStringLiteral("notifications"),
                              QStringLiteral("Tell me in a notification when a sync in the background fails, "
                                             "entries wait for approval or the session ends"),
                              &notifications, card));
    // The whole row is kept, not just the switch, so that draw() can hide the sentence with it.
    startRow = switchRow(QStringLiteral("startAtSignIn"),
                         QStringLiteral("Start Quillset when I sign in to Windows"), &start, card);
    rows->addWidget(startRow);
    // Plain controller would name the constructor's parameter, which the lambda does not capture.
    connect(notifications, &ToggleSwitch::turnRequested, this,
            [this](bool on) { this->controller.setNotificationsOn(on); });
    connect(start, &ToggleSwitch::turnRequested, this, &BackgroundCard::turnStart);
}

void BackgroundCard::draw(const status_rules::BackgroundView& view) {
    notifications->setChecked(view.notificationsOn);
    startRow->setVisible(view.startShown);
    start->setChecked(view.startOn);
}

void BackgroundCard::turnStart(bool on) {
    // A returned text means the change was refused; no value means it was accepted. The switch is
    // not touched here in either case.
    if (const std::optional<QString> refusal = controller.setStartAtSignIn(on)) {
        short_message::show(this, *refusal);
    }
}
