#pragma once

#include "ui/status_rules.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;
class StatusBanner;

// The last runs: the last sync's banner in the colour of its status with what went wrong, and, when the
// last write of approved entries stopped, a red banner that says why.
class LastRunView : public QWidget {
    Q_OBJECT
public:
    explicit LastRunView(QWidget* parent = nullptr);

    void draw(const status_rules::LastRunsView& view);

private:
    // Lists the problems anew.
    void listProblems(const status_rules::ProblemLines& lines);

    QWidget* syncBanner = nullptr;
    StatusBanner* banner = nullptr;
    QWidget* writeBanner = nullptr;
    StatusBanner* writeStop = nullptr;
    QLabel* overline = nullptr;
    QWidget* problemsList = nullptr;
    QVBoxLayout* problemRows = nullptr;
    // What the list holds: it is made anew only when that changes, for progress redraws come often.
    status_rules::ProblemLines listed;
};
