#pragma once

#include "ui/theme.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A dialog of the theme: its title in the dialog title style, body lines below, buttons at the bottom
// right. The one button made as deciding accepts the dialog; every other button, Escape and the window's
// close button reject it, so that only that button decides anything.
//
// Enter (Return or the keypad's) presses the deciding button, or the first button of a dialog that decides
// nothing; the keyboard starts on that button, or on the field a dialog asks for.
class ThemedDialog : public QDialog {
    Q_OBJECT
public:
    enum class Press { decides, dismisses };

    // Running text of a dialog stands this many times its size apart, line from line.
    static constexpr qreal textLineHeight = 1.7;

    ThemedDialog(const QString& objectName, const QString& title, QWidget* parent);

protected:
    [[nodiscard]] QVBoxLayout* body() const { return content; }
    // A line of body text, wrapped.
    QLabel* addText(const QString& text);
    QPushButton* addButton(theme::ButtonKind kind, const QString& label, Press press);
    // The keyboard starts here when the dialog opens, rather than on the default button.
    void startFocusOn(QWidget* widget) { firstFocus = widget; }

    void showEvent(QShowEvent* event) override;

public:
    // Closes the dialog and gives the window under it back the keyboard, so that it lands again on the
    // control that opened the dialog, whatever the platform does with a closed window's focus.
    void done(int result) override;

private:
    QVBoxLayout* content = nullptr;
    QHBoxLayout* buttons = nullptr;
    QPointer<QPushButton> defaultButton;
    QPointer<QWidget> firstFocus;
};
