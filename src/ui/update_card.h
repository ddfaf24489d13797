#pragma once

#include <QWidget>

class AppController;
class PlainLabel;
class QPushButton;

namespace status_rules {
struct UpdateView;
} // namespace status_rules

// The UPDATE section, shown while the update check offers a newer version: the version, its notes, "Update
// now", which installs it and ends the agent so that the installer can replace it, and "Later", which puts
// the offer off until the next check.
class UpdateCard : public QWidget {
    Q_OBJECT
public:
    explicit UpdateCard(AppController& controller, QWidget* parent = nullptr);

    // Shows or hides the section and enables "Update now" as the view says.
    void draw(const status_rules::UpdateView& view);

private:
    AppController& controller;
    PlainLabel* version = nullptr;
    PlainLabel* notes = nullptr;
    QPushButton* updateNow = nullptr;
};
