#include "ui/themed_dialog.h"

#include "ui/plain_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ThemedDialog::ThemedDialog(const QString& objectName, const QString& title, QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    // Wide enough that a line of body text such as a financial year stays on one line.
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto* heading = new PlainLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    content = new QVBoxLayout;
    content->setSpacing(6);
    layout->addLayout(content, 1);
    buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

QLabel* ThemedDialog::addText(const QString& text) {
    auto* line = new PlainLabel(text, this);
    line->setProperty("role", QStringLiteral("dialogText"));
    line->setLineHeight(textLineHeight);
    content->addWidget(line);
    return line;
}

QPushButton* ThemedDialog::addButton(theme::ButtonKind kind, const QString& label, Press press) {
    QPushButton* made = theme::button(kind, label, this);
    connect(made, &QPushButton::clicked, this, press == Press::decides ? &QDialog::accept : &QDialog::reject);
    buttons->addWidget(made);
    if (press == Press::decides || !defaultButton) {
        if (defaultButton) {
            defaultButton->setDefault(false);
        }
        made->setDefault(true);
        defaultButton = made;
    }
    return made;
}

void ThemedDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog of a fixed width is sized for the width it would like; its wrapped lines need the height
    // they take at the width it has.
    const int needed = layout()->totalHeightForWidth(width());
    if (height() < needed) {
        resize(width(), needed);
    }
    if (QWidget* start = firstFocus ? firstFocus.data() : defaultButton.data()) {
        start->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void ThemedDialog::done(int result) {
    QDialog::done(result);
    if (QWidget* under = parentWidget()) {
        under->window()->activateWindow();
    }
}
