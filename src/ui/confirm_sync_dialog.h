#pragma once

#include "tally/tally_models.h"
#include "ui/themed_dialog.h"

// Asked before a sync that the user starts: which company, which year and which Kovra login it goes under.
class ConfirmSyncDialog : public ThemedDialog {
    Q_OBJECT
public:
    ConfirmSyncDialog(const TallyCompany& company, const QString& username, QWidget* parent);
};
