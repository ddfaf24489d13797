/*
 * Builds a row of back button, title and a stretch, behind which addTrailing() appends further
 * widgets so that they gather at the right.
 */
#include "ui/title_bar.h"

#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

TitleBar::TitleBar(const QString& title, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("titleBar"));
    row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(8);
    back = theme::button(theme::ButtonKind::text, QStringLiteral("← Back"), this);
    back->setObjectName(QStringLiteral("backButton"));
    // The arrow is left out of the name that a screen reader speaks.
    back->setAccessibleName(QStringLiteral("Back"));
    row->addWidget(back);
    auto* heading = new PlainLabel(title, this);
    heading->setObjectName(QStringLiteral("titleBarTitle"));
    row->addWidget(heading);
    row->addStretch(1);
}

void TitleBar::addTrailing(QWidget* widget) {
    widget->setParent(this);
    row->addWidget(widget);
}
