/*
 * Builds a single row with the title at the left and, past a stretch, the account and the sign-out
 * button at the right. draw() changes the account text alone, and a press of the button is passed
 * on as the bar's own signal, so nothing is signed out here.
 */
#include "ui/status_title_bar.h"

#include "common/product.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

StatusTitleBar::StatusTitleBar(QWidget* parent)
    : QFrame(parent) {
    // The style sheet in theme.cpp finds the bar and its title by their object names, so renaming
    // either loses its look.
    setObjectName(QStringLiteral("titleBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 10, 16, 10);
    row->setSpacing(12);

    auto* title = new PlainLabel(QStringLiteral("Quillset  v%1").arg(product::version), this);
    title->setObjectName(QStringLiteral("titleBarTitle"));
    row->addWidget(title);
    row->addStretch(1);

    // A long firm name is cut short on the one line of the bar; its tool tip holds all of it.
    account = new PlainLabel({}, this, PlainLabel::Fit::elide);
    account->setObjectName(QStringLiteral("accountLabel"));
    theme::setTextStyle(account, 13, QFont::Normal, true);
    row->addWidget(account);

    QPushButton* signOut = theme::button(theme::ButtonKind::text, QStringLiteral("Sign out"), this);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    row->addWidget(signOut);
    connect(signOut, &QPushButton::clicked, this, &StatusTitleBar::signOutPressed);
}

void StatusTitleBar::draw(const QString& accountText) {
    account->setText(accountText);
}
