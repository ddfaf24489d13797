#pragma once

#include <QWidget>

class QPushButton;

// The group decision over the ticked entries: "Tick all (<n>)" or "Clear", and the two decisions of the
// ticked ones while some are ticked.
class TickBar : public QWidget {
    Q_OBJECT
public:
    explicit TickBar(QWidget* parent = nullptr);

    // Hidden without tickable entries; the decisions are offered while some are ticked and enabled while
    // they may start.
    void draw(qsizetype tickedCount, qsizetype tickableCount, bool decisionsOpen);

Q_SIGNALS:
    void tickAllPressed();
    void clearPressed();
    void approvePressed();
    void rejectPressed();

private:
    QPushButton* tickAll = nullptr;
    QPushButton* approve = nullptr;
    QPushButton* reject = nullptr;
    bool allTicked = false;
};
