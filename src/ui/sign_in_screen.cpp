/*
 * Builds a centred card with two credential fields, a folded address row, a banner and a button,
 * and hands the field texts to the controller on sign-in. The constructor fills the fields once
 * and refresh() leaves them alone, so a redraw does not wipe what is being typed. The outcome does
 * not come back through signIn(): the screen reads it in refresh() from the controller's message
 * and busy state. Whoever owns the screen has to call refresh() when these change.
 */
#include "ui/sign_in_screen.h"

#include "app_controller.h"
#include "common/task.h"
#include "ui/card.h"
#include "ui/labelled_field.h"
#include "ui/page.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int cardWidth = 400;

} // namespace

SignInScreen::SignInScreen(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
    setObjectName(QStringLiteral("signInScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new Page(cardWidth, Page::Placement::centre, this);
    layout->addWidget(page);

    auto* card = new Card({}, page);
    QVBoxLayout* rows = card->body();
    rows->setContentsMargins(28, 28, 28, 28);
    rows->setSpacing(14);

    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("signInTitle"));
    // Rich text is needed for the span that gives one word of the title its own colour.
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("The Kovra <span style=\"color:%1\">Quillset</span>")
                       .arg(QColor(theme::primaryBlue).name()));
    theme::setTextStyle(title, 18, QFont::Bold);
    rows->addWidget(title);

    auto* lead = new QLabel(QStringLiteral("Sign in as an Owner or Partner."), card);
    theme::setTextStyle(lead, 13, QFont::Normal, true);
    rows->addWidget(lead);

    // The helper returns the row to lay out and the field inside it; the row goes into the card
    // and the field is kept for reading its text later.
    const LabelledField user =
        labelledField(QStringLiteral("Username"), QStringLiteral("usernameField"), card);
    username = user.field;
    username->setText(controller.username());
    rows->addWidget(user.row);

    const LabelledField secret =
        labelledField(QStringLiteral("Password"), QStringLiteral("passwordField"), card);
    password = secret.field;
    password->setEchoMode(QLineEdit::Password);
    rows->addWidget(secret.row);

    serverToggle = new QToolButton(card);
    serverToggle->setObjectName(QStringLiteral("serverToggle"));
    serverToggle->setText(QStringLiteral("Server"));
    serverToggle->setCheckable(true);
    serverToggle->setChecked(false);
    // The arrow and the hidden row below are set by hand to match the unchecked state, since
    // toggled is emitted on a change and not for the state the button starts in.
    serverToggle->setArrowType(Qt::RightArrow);
    serverToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    serverToggle->setAutoRaise(true);
    serverToggle->setCursor(Qt::PointingHandCursor);
    rows->addWidget(serverToggle);

    const LabelledField address =
        labelledField(QStringLiteral("API address"), QStringLiteral("apiAddressField"), card);
    serverRow = address.row;
    apiAddress = address.field;
    apiAddress->setText(controller.apiUrl());
    // Hiding the row leaves the field's text in place, and signIn() passes that address on whether
    // the row is open or folded.
    serverRow->setVisible(false);
    rows->addWidget(serverRow);
    connect(serverToggle, &QToolButton::toggled, this, [this](bool open) {
        serverRow->setVisible(open);
        serverToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });

    banner = new StatusBanner({}, theme::errorRed, card);
    banner->setVisible(false);
    rows->addWidget(banner);

    signInButton = theme::button(theme::ButtonKind::filled, QStringLiteral("Sign in"), card);
    signInButton->setObjectName(QStringLiteral("signInButton"));
    rows->addWidget(signInButton);
    connect(signInButton, &QPushButton::clicked, this, &SignInScreen::signIn);
    // Enter in the password field signs in even while a sign-in runs: the later answer decides. Enter in
    // the other fields does nothing.
    connect(password, &QLineEdit::returnPressed, this, &SignInScreen::signIn);

    page->column()->addWidget(card);
    // Comes last because refresh() uses the banner and the button without a null test. It also
    // shows a message that the controller already holds when the screen is made.
    refresh();
}

void SignInScreen::refresh() {
    const std::optional<QString>& message = controller.message();
    // Without a message the old text stays in the hidden banner until the next message overwrites
    // it.
    banner->setVisible(message.has_value());
    if (message) {
        banner->setBanner(*message, theme::errorRed);
    }
    // The button is off and says so while the controller is busy, and a refresh() after the work
    // has ended brings both back.
    signInButton->setEnabled(!controller.busy());
    signInButton->setText(controller.busy() ? QStringLiteral("Signing in...") : QStringLiteral("Sign in"));
}

void SignInScreen::signIn() {
    // A slot cannot await a coroutine, so the task is started detached and this method may return
    // before the answer is there. The texts go out untrimmed and empty fields are not held back
    // here.
    startDetached(controller.signIn(apiAddress->text(), username->text(), password->text()),
                  QStringLiteral("sign-in"));
}
