#pragma once

#include <QAbstractButton>
#include <QWidget>

class AppController;
class QLabel;

// A switch drawn as a track and a knob. A press does not move it: it asks, through turnRequested, for the
// other position, and the owner moves it once the change has really happened.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void turnRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
};

// The firm's two-way setting: the switch, which follows the service's state, and the sentence about it.
class TwoWaySwitch : public QWidget {
    Q_OBJECT
public:
    explicit TwoWaySwitch(AppController& controller, QWidget* parent = nullptr);

    void refresh();

Q_SIGNALS:
    // The user turned the switch towards this value.
    void turnRequested(bool on);

private:
    AppController& controller;
    ToggleSwitch* toggle = nullptr;
    QLabel* sentence = nullptr;
};
