#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// A text field with its label above it, as every form of the window has them. The field is named after
// the label ("Username" gives "usernameField") so that tests and tools find it.
struct LabelledField {
    QWidget* row = nullptr;
    QLineEdit* field = nullptr;
};

[[nodiscard]] LabelledField labelledField(const QString& label, const QString& objectName,
                                          QWidget* parent = nullptr);
