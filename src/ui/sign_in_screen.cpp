#include "ui/sign_in_screen.h"

#include "app/app_controller.h"
#include "common/task.h"
#include "ui/card.h"
#include "ui/labelled_field.h"
#include "ui/page.h"
#include "ui/plain_label.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int cardWidth = 400;

// "The Kovra Quillset", the product word in the primary colour: two labels side by side, so that no label
// of the window is ever read as markup.
QWidget* titleRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("signInTitle"));
    auto* words = new QHBoxLayout(row);
    words->setContentsMargins(0, 0, 0, 0);
    words->setSpacing(5);
    auto* maker = new PlainLabel(QStringLiteral("The Kovra"), row);
    theme::setTextStyle(maker, 18, QFont::Bold);
    auto* product = new PlainLabel(QStringLiteral("Quillset"), row);
    product->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: %1; color: %2;")
                               .arg(int(QFont::Bold))
                               .arg(QColor(theme::primaryBlue).name()));
    words->addWidget(maker);
    words->addWidget(product);
    words->addStretch(1);
    return row;
}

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

    rows->addWidget(titleRow(card));

    auto* lead = new PlainLabel(QStringLiteral("Sign in as an Owner or Partner."), card);
    theme::setTextStyle(lead, 13, QFont::Normal, true);
    rows->addWidget(lead);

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
    refresh();
    // The screen shows the message and whether a sign-in runs.
    connect(&controller, &AppController::messageChanged, this, &SignInScreen::refresh);
    connect(&controller, &AppController::busyChanged, this, &SignInScreen::refresh);
    // The keyboard starts where typing starts: the password once the user name is known.
    (username->text().isEmpty() ? username : password)->setFocus(Qt::OtherFocusReason);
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
