#pragma once

#include <QWidget>

namespace status_rules {
struct RunButtonsView;
} // namespace status_rules

class QComboBox;
class QLabel;
class QPushButton;

// The row of controls at the top of the SYNC section: the four run buttons, the branch and the interval
// drop-downs. It wraps when the window is narrow. It draws the view it is given; the run buttons ask their
// owner to start a flow, and the drop-downs tell it what the user chose.
class RunButtons : public QWidget {
    Q_OBJECT
public:
    explicit RunButtons(QWidget* parent = nullptr);

    void draw(const status_rules::RunButtonsView& view);

Q_SIGNALS:
    void syncPressed();
    void pullPressed();
    void approvalsPressed();
    void linkOldPressed();
    // The branch of this id was chosen for the company.
    void branchChosen(const QString& branchId);
    void intervalChosen(qint64 minutes);

private:
    void drawBranches(const status_rules::RunButtonsView& view);

    QPushButton* sync = nullptr;
    QPushButton* pull = nullptr;
    QPushButton* approvals = nullptr;
    QPushButton* linkOld = nullptr;
    QComboBox* branchBox = nullptr;
    QLabel* intervalLabel = nullptr;
    QComboBox* intervalBox = nullptr;
};
