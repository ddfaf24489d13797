#pragma once

#include <QWidget>

class AppController;
class QLabel;
class ToggleSwitch;

namespace status_rules {
struct BackgroundView;
} // namespace status_rules

// The ON THIS PC section of the status screen: the user's choices for the agent while its window is
// closed. Notifications of what needs the user, and, where the system offers it, the start of the program
// when the user signs in. Each switch follows the controller's state, so a refused change leaves it where
// it was.
class BackgroundCard : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundCard(AppController& controller, QWidget* parent = nullptr);

    void draw(const status_rules::BackgroundView& view);

private:
    void turnStart(bool on);

    AppController& controller;
    ToggleSwitch* notifications = nullptr;
    QWidget* startRow = nullptr;
    ToggleSwitch* start = nullptr;
};
