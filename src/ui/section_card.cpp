/*
 * Wraps a new card in a margin-free layout, so the section must not have a layout yet.
 */
#include "ui/section_card.h"

#include "ui/card.h"

#include <QVBoxLayout>

Card* fillWithCard(QWidget* section, const QString& title) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(title, section);
    layout->addWidget(card);
    return card;
}
