/*
 * Lets the user type the address and ask for the company list. Each typed edit reaches the
 * controller at once, so a press of the button works with the address as it stands; draw() brings
 * back only the button's state and the error.
 */
#include "ui/tally_card.h"

#include "app/app_controller.h"
#include "common/task.h"
#include "ui/card.h"
#include "ui/keyboard_focus.h"
#include "ui/labelled_field.h"
#include "ui/section_card.h"
#include "ui/status_banner.h"
#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TallyCard::TallyCard(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("tallyCard"));
    Card* card = fillWithCard(this, QStringLiteral("TALLY CONNECTION"));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const LabelledField field =
        labelledField(QStringLiteral("Tally address"), QStringLiteral("tallyAddressField"), card);
    address = field.field;
    address->setText(controller.tallyUrl());
    row->addWidget(field.row, 1);
    loadCompanies = theme::button(theme::ButtonKind::outlined, QStringLiteral("Load companies"), card);
    loadCompanies->setObjectName(QStringLiteral("loadCompaniesButton"));
    row->addWidget(loadCompanies, 0, Qt::AlignBottom);
    card->body()->addLayout(row);

    banner = new StatusBanner({}, theme::errorRed, card);
    // The banner starts without a text and stays hidden until a view carries an error.
    banner->setVisible(false);
    card->body()->addWidget(banner);

    // textEdited, not textChanged: only what the user types is an edit.
    connect(address, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->controller.setTallyUrl(text); });
    connect(loadCompanies, &QPushButton::clicked, this,
            [this] { startDetached(this->controller.loadCompanies(), QStringLiteral("company listing")); });
}

void TallyCard::focusAddress() {
    address->setFocus(Qt::OtherFocusReason);
}

void TallyCard::draw(const status_rules::TallyConnectionView& view) {
    // Qt takes the keyboard focus from a widget it disables, so the state is set through the focus
    // helper instead of a bare setEnabled().
    keyboard_focus::setEnabledHolding(loadCompanies, view.loadEnabled, this);
    banner->setVisible(view.error.has_value());
    if (view.error) {
        banner->setBanner(*view.error, theme::errorRed);
    }
}
