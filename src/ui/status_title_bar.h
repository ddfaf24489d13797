#pragma once

#include <QFrame>

class AppController;
class PlainLabel;

// The strip above the status screen's page: the product and its version, who is signed in for which firm,
// and "Sign out", which is always there so that a user can leave whatever the agent is doing.
class StatusTitleBar : public QFrame {
    Q_OBJECT
public:
    explicit StatusTitleBar(AppController& controller, QWidget* parent = nullptr);

    void refresh();

private:
    AppController& controller;
    PlainLabel* account = nullptr;
};
