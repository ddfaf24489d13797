#pragma once

#include "ui/themed_dialog.h"

#include <optional>

// Asked before two-way sync is switched for the whole firm, saying what the new setting means.
class TwoWayDialog : public ThemedDialog {
    Q_OBJECT
public:
    TwoWayDialog(bool on, const std::optional<QString>& firmName, QWidget* parent);
};
