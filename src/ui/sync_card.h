#pragma once

#include <QWidget>

class AppController;
class LastRunView;
class QLabel;
class ReportButtons;
class RunButtons;
class RunProgressView;
class StatusBanner;
class TwoWaySwitch;

namespace status_rules {
struct SyncView;
} // namespace status_rules

// The SYNC section of the status screen: the run buttons and their flows (the confirmation, the write of
// approved entries, the approvals, the linking of old entries), the branch and interval drop-downs, the
// two-way switch, the waiting counts, the firm-check warning, the progress of a run under way, and the
// last runs' banners with the problems; then, for every user while the log has lines, "Show details" and
// "Copy report".
class SyncCard : public QWidget {
    Q_OBJECT
public:
    explicit SyncCard(AppController& controller, QWidget* parent = nullptr);

    // Draws the section and hands each of its parts its own view.
    void draw(const status_rules::SyncView& view);

Q_SIGNALS:
    // "Show details" or "Hide details" was pressed.
    void detailsToggled();

private:
    void copyReport();

    AppController& controller;
    QLabel* notAllowed = nullptr;
    QWidget* controls = nullptr;
    RunButtons* runButtons = nullptr;
    TwoWaySwitch* twoWay = nullptr;
    QLabel* waiting = nullptr;
    StatusBanner* firmCheck = nullptr;
    RunProgressView* progress = nullptr;
    LastRunView* lastRun = nullptr;
    ReportButtons* reportButtons = nullptr;
};
