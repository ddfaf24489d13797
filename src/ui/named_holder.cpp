/*
 * Puts content into a margin-free widget carrying the given name, makes that widget its parent and
 * answers it.
 */
#include "ui/named_holder.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget* namedHolder(const QString& name, QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(holder);
    layout->addWidget(content);
    return holder;
}
