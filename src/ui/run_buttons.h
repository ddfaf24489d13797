#pragma once

#include <QWidget>

class AppController;
class QComboBox;
class QLabel;
class QPushButton;

// The row of controls at the top of the SYNC section: the four run buttons, the branch and the interval
// drop-downs. It wraps when the window is narrow. The drop-downs act on the controller at once; the run
// buttons ask their owner to start a flow.
class RunButtons : public QWidget {
    Q_OBJECT
public:
    explicit RunButtons(AppController& controller, QWidget* parent = nullptr);

    void refresh();

Q_SIGNALS:
    void syncPressed();
    void pullPressed();
    void approvalsPressed();
    void linkOldPressed();

private:
    void refreshBranches();
    void refreshInterval();
    void chooseBranch(int index);

    AppController& controller;
    QPushButton* sync = nullptr;
    QPushButton* pull = nullptr;
    QPushButton* approvals = nullptr;
    QPushButton* linkOld = nullptr;
    QComboBox* branchBox = nullptr;
    QLabel* intervalLabel = nullptr;
    QComboBox* intervalBox = nullptr;
};
