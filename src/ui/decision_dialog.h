#pragma once

#include "api/staged_entry.h"
#include "common/task.h"
#include "ui/themed_dialog.h"

#include <QString>

#include <optional>

class QLineEdit;

// Asks before entries are approved or rejected: approving says what it does, rejecting takes an optional
// reason. Only the filled button confirms; "Cancel", Escape and the window's close button decide nothing.
class DecisionDialog : public ThemedDialog {
    Q_OBJECT
public:
    static constexpr int width = 440;

    DecisionDialog(StageDecision decision, qsizetype count, QWidget* parent);

    // What was typed as the reason; empty when approving.
    [[nodiscard]] QString note() const;

private:
    QLineEdit* reason = nullptr;
};

// Opens the dialog over the parent's window, without blocking the event loop, and completes with the
// note once the user confirms, or absent when the user does not.
[[nodiscard]] Task<std::optional<QString>> askDecision(QWidget* parent, StageDecision decision,
                                                       qsizetype count);
