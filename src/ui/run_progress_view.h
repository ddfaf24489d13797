#pragma once

#include <QWidget>

namespace status_rules {
struct ProgressView;
} // namespace status_rules

class QLabel;
class QProgressBar;

// What the sync run under way is doing: its stage and the counts sent so far in one line, and a bar of the
// months of the voucher pass (moving to and fro until the pass knows how many months there are). Shown
// only while a run goes on; each redraw only sets texts and values.
class RunProgressView : public QWidget {
    Q_OBJECT
public:
    explicit RunProgressView(QWidget* parent = nullptr);

    void draw(const status_rules::ProgressView& view);

private:
    QLabel* stage = nullptr;
    QProgressBar* months = nullptr;
    QLabel* monthCount = nullptr;
};
