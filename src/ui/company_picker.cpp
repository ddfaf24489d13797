#include "ui/company_picker.h"

#include "app/app_controller.h"
#include "common/task.h"
#include "ui/company_card.h"
#include "ui/status_banner.h"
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
    refresh();
}

void CompanyPicker::refresh() {
    Drawn now{.companies = controller.companies(),
              .active = controller.activeCompany(),
              .firm = controller.firmName()};
    if (now != drawn) {
        QList<TallyCompany> firmCompanies;
        for (const TallyCompany& company : now.companies) {
            if (!controller.nameProblem(company)) {
                firmCompanies.append(company);
            }
        }
        const bool noneMatches = !now.companies.isEmpty() && firmCompanies.isEmpty();
        noMatch->setVisible(noneMatches);
        noMatch->setText(QStringLiteral("No open Tally company matches your Kovra firm \"%1\".")
                             .arg(now.firm.value_or(QString())));
        rebuild(firmCompanies);
        drawn = std::move(now);
    }
    const std::optional<QString>& chosenGuid = controller.companyGuid();
    for (CompanyCard* card : cards) {
        card->setChosen(chosenGuid == card->guid());
    }
    setVisible(noMatch->isVisibleTo(this) || !cards.isEmpty());
}

void CompanyPicker::rebuild(const QList<TallyCompany>& firmCompanies) {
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
    const std::optional<QString>& active = controller.activeCompany();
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
