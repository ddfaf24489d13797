#pragma once

#include "ui/theme.h"

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A dialog of the theme: its title in the dialog title style, body lines below, buttons at the bottom
// right. The one button made as deciding accepts the dialog; every other button, Escape and the window's
// close button reject it, so that only that button decides anything.
class ThemedDialog : public QDialog {
    Q_OBJECT
public:
    enum class Press { decides, dismisses };

    ThemedDialog(const QString& objectName, const QString& title, QWidget* parent);

protected:
    [[nodiscard]] QVBoxLayout* body() const { return content; }
    // A line of body text, wrapped.
    QLabel* addText(const QString& text);
    QPushButton* addButton(theme::ButtonKind kind, const QString& label, Press press);

private:
    QVBoxLayout* content = nullptr;
    QHBoxLayout* buttons = nullptr;
};
