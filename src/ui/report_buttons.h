#pragma once

#include <QWidget>

namespace status_rules {
struct ReportButtonsView;
} // namespace status_rules

class QPushButton;

// "Show details" (or "Hide details") and "Copy report", drawn from the view they are given; the owner
// flips the details and copies the report.
class ReportButtons : public QWidget {
    Q_OBJECT
public:
    explicit ReportButtons(QWidget* parent = nullptr);

    void draw(const status_rules::ReportButtonsView& view);

Q_SIGNALS:
    void detailsToggled();
    void copyPressed();

private:
    QPushButton* detailsButton = nullptr;
};
