/*
 * Sets up the frame's row layout; a title becomes its first row, an empty one adds no row.
 */
#include "ui/card.h"

#include "ui/overline.h"

#include <QVBoxLayout>

Card::Card(const QString& title, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    rows = new QVBoxLayout(this);
    rows->setContentsMargins(18, 16, 18, 16);
    rows->setSpacing(10);
    if (!title.isEmpty()) {
        rows->addWidget(new Overline(title, this));
    }
}
