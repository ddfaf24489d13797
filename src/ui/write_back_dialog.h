#pragma once

#include "sync/pull_approved.h"
#include "ui/themed_dialog.h"

#include <QList>

// What a write of approved entries into Tally did, one row per entry.
class WriteBackDialog : public ThemedDialog {
    Q_OBJECT
public:
    static constexpr int width = 820;

    WriteBackDialog(const QList<PullOutcome>& outcomes, QWidget* parent);
};
