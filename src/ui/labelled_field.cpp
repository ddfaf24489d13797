/*
 * Stacks a caption over a text field in a new row widget and hands back pointers to the row and
 * the field. The row is parent to both caption and field, so whoever deletes the row deletes them
 * too.
 */
#include "ui/labelled_field.h"

#include "ui/plain_label.h"

#include <QLineEdit>
#include <QVBoxLayout>

LabelledField labelledField(const QString& label, const QString& objectName, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* caption = new PlainLabel(label, row);
    caption->setProperty("role", QStringLiteral("fieldLabel"));
    auto* field = new QLineEdit(row);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    rows->addWidget(caption);
    rows->addWidget(field);
    return LabelledField{.row = row, .field = field};
}
