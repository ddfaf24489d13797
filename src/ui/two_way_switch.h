#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace status_rules {
struct TwoWayView;
} // namespace status_rules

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
    explicit TwoWaySwitch(QWidget* parent = nullptr);

    void draw(const status_rules::TwoWayView& view);

Q_SIGNALS:
    // The user turned the switch towards this value.
    void turnRequested(bool on);

private:
    ToggleSwitch* toggle = nullptr;
    QLabel* sentence = nullptr;
};
