/*
 * Draws a switch by hand and pairs it with a sentence. A press travels outwards only as a request:
 * ToggleSwitch emits turnRequested, TwoWaySwitch passes it on, and the checked state stays put.
 * The new state comes back through draw(), which sets switch and sentence from the view.
 */
#include "ui/two_way_switch.h"

#include "ui/keyboard_focus.h"
#include "ui/plain_label.h"
#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr QSize trackSize{36, 20};
constexpr int knobMargin = 3;
// Room around the track for the focus ring.
constexpr int focusGap = 3;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const {
    // 36 by 20 grows to 44 by 28: on each side 3 for the gap and 1 for the outer half of the
    // ring's pen, which is 2 wide.
    return trackSize + QSize(2 * focusGap + 2, 2 * focusGap + 2);
}

// QAbstractButton flips the checked state here on a click; leaving that out is what holds the knob
// still.
void ToggleSwitch::nextCheckState() {
    Q_EMIT turnRequested(!isChecked());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(trackSize))
                             .translated(focusGap + 1, (height() - trackSize.height()) / 2.0);
    QColor fill = isChecked() ? QColor(theme::primaryBlue) : QColor(theme::border).darker(115);
    if (!isEnabled()) {
        fill = isChecked() ? theme::withOpacity(theme::primaryBlue, 0.35) : QColor(theme::disabledFill);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 2 * knobMargin;
    // With the track from 4 to 40 and a knob of 14, the knob starts at 7 when off and at 23 when
    // on.
    const qreal left = isChecked() ? track.right() - knobMargin - knob : track.left() + knobMargin;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(left, track.top() + knobMargin, knob, knob));
    if (hasFocus()) {
        // A ring around the track while the keyboard is on the switch.
        painter.setPen(QPen(QColor(theme::primaryBlue), 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = track.adjusted(-focusGap, -focusGap, focusGap, focusGap);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

TwoWaySwitch::TwoWaySwitch(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("twoWayRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    toggle = new ToggleSwitch(this);
    toggle->setObjectName(QStringLiteral("twoWaySwitch"));
    toggle->setAccessibleName(QStringLiteral("Two-way sync"));
    row->addWidget(toggle, 0, Qt::AlignTop);
    sentence = new PlainLabel({}, this);
    sentence->setObjectName(QStringLiteral("twoWayText"));
    theme::setTextStyle(sentence, 13);
    row->addWidget(sentence, 1);
    connect(toggle, &ToggleSwitch::turnRequested, this, &TwoWaySwitch::turnRequested);
}

void TwoWaySwitch::draw(const status_rules::TwoWayView& view) {
    setVisible(view.shown);
    if (!view.shown) {
        return;
    }
    // setChecked() does not go through nextCheckState(), so drawing sends no request.
    toggle->setChecked(view.on);
    keyboard_focus::setEnabledHolding(toggle, view.enabled, this);
    sentence->setText(view.sentence);
}
