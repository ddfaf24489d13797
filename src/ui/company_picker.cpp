#include "ui/company_picker.h"

#include "app/app_controller.h"
#include "common/task.h"
#include "ui/company_card.h"
#include "ui/status_banner.h"
#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QVBoxLayout>

CompanyPicker::CompanyPicker(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("companyPicker"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    noMatch = new StatusBanner({}, theme::warningAmber, this);
    noMatch->setVisible(false);
    rows->addWidget(noMatch);
    cardRows = new QVBoxLayout;
    cardRows->setSpacing(8);
    rows->addLayout(cardRows);
}

void CompanyPicker::draw(const status_rules::CompanyPickerView& view) {
    Drawn now{.cards = view.cards, .active = view.activeCompany, .noMatch = view.noMatch};
    if (now != drawn) {
        noMatch->setVisible(view.noMatch.has_value());
        noMatch->setText(view.noMatch.value_or(QString()));
        rebuild(view.cards, view.activeCompany);
        drawn = std::move(now);
    }
    for (CompanyCard* card : cards) {
        card->setChosen(view.chosenGuid == card->guid());
    }
    setVisible(view.shown());
}

void CompanyPicker::rebuild(const QList<TallyCompany>& firmCompanies, const std::optional<QString>& active) {
    // A new listing makes the cards anew; the keyboard stays on the company it was on.
    std::optional<QString> focusedGuid;
    for (const CompanyCard* card : std::as_const(cards)) {
        if (card->radio()->hasFocus()) {
            focusedGuid = card->guid();
        }
    }
    for (CompanyCard* card : cards) {
        cardRows->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    cards.clear();
    for (const TallyCompany& company : firmCompanies) {
        auto* card = new CompanyCard(company, active == company.name, this);
        connect(card, &CompanyCard::chosen, this, &CompanyPicker::choose);
        connect(card, &CompanyCard::stepRequested, this, [this, card](int step) { this->step(card, step); });
        cardRows->addWidget(card);
        // Shown at once, not when the layout gets round to it, so that the list appears in one redraw.
        card->show();
        cards.append(card);
        if (focusedGuid == company.guid) {
            card->radio()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void CompanyPicker::step(CompanyCard* from, int step) {
    const qsizetype index = cards.indexOf(from);
    if (index < 0 || cards.isEmpty()) {
        return;
    }
    // Round the list, as the arrow keys go round a group of radios.
    CompanyCard* to = cards.at((index + step + cards.size()) % cards.size());
    to->radio()->setFocus(Qt::TabFocusReason);
    choose(to->guid());
}

void CompanyPicker::choose(const QString& guid) {
    // A run reads the company chosen when it started; a new choice waits until the run is over.
    if (controller.syncing()) {
        return;
    }
    startDetached(controller.select(guid), QStringLiteral("company choice"));
}
