/*
 * Shows an offered update with two buttons and passes the presses to the controller. draw() fills
 * the card from a view. "Later" goes straight to the controller, while "Update now" starts a
 * coroutine that runs apart from the card. The card can therefore be destroyed during the
 * installation without stopping it, but the controller must outlive the wait.
 */
#include "ui/update_card.h"

#include "app/app_controller.h"
#include "common/task.h"
#include "ui/card.h"
#include "ui/keyboard_focus.h"
#include "ui/plain_label.h"
#include "ui/section_card.h"
#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Once the installer runs, the agent ends at once so that it can replace the program, whether or not the
// screen is still there: nothing of the window is touched after the wait.
Task<> installAndEnd(AppController* controller) {
    const bool installerRuns = co_await controller->installUpdate();
    // A false result leaves the program running, with the card as the next draw() shows it.
    if (installerRuns) {
        controller->endProgram(0);
    }
}

} // namespace

UpdateCard::UpdateCard(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("updateCard"));
    Card* card = fillWithCard(this, QStringLiteral("UPDATE"));
    QVBoxLayout* rows = card->body();

    version = new PlainLabel({}, card);
    version->setObjectName(QStringLiteral("updateVersionLabel"));
    theme::setTextStyle(version, 14, QFont::Bold);
    rows->addWidget(version);

    notes = new PlainLabel({}, card);
    notes->setObjectName(QStringLiteral("updateNotesLabel"));
    theme::setTextStyle(notes, 13, QFont::Normal, true);
    rows->addWidget(notes);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    updateNow = theme::button(theme::ButtonKind::filled, QStringLiteral("Update now"), card);
    updateNow->setObjectName(QStringLiteral("updateNowButton"));
    buttons->addWidget(updateNow);
    QPushButton* later = theme::button(theme::ButtonKind::text, QStringLiteral("Later"), card);
    later->setObjectName(QStringLiteral("laterButton"));
    buttons->addWidget(later);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    connect(updateNow, &QPushButton::clicked, this, [this] {
        startDetached(installAndEnd(&this->controller), QStringLiteral("update installation"));
    });
    connect(later, &QPushButton::clicked, this, [this] { this->controller.putOffUpdate(); });
}

void UpdateCard::draw(const status_rules::UpdateView& view) {
    setVisible(view.shown);
    // A hidden card keeps its old texts, and the next shown view replaces them.
    if (!view.shown) {
        return;
    }
    version->setText(view.version);
    notes->setText(view.notes);
    // A hidden label takes no room in the layout, so an offer without notes leaves no gap.
    notes->setVisible(!view.notes.isEmpty());
    keyboard_focus::setEnabledHolding(updateNow, view.installEnabled, this);
}
