#pragma once

#include <QWidget>

class AppController;
class QPushButton;

// "Show details" (or "Hide details") and "Copy report": there whenever the log has lines, so that the
// reason of anything that only the log tells can be read at once.
class ReportButtons : public QWidget {
    Q_OBJECT
public:
    explicit ReportButtons(AppController& controller, QWidget* parent = nullptr);

    void refresh();
    void setDetailsShown(bool shown);

Q_SIGNALS:
    void detailsToggled();

private:
    void copyReport();

    AppController& controller;
    QPushButton* detailsButton = nullptr;
};
