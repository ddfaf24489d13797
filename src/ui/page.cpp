/*
 * Builds the centred column that sections are stacked in, and the scroll area around it. Page
 * makes a canvas, lets centredColumn() lay it out, and keeps the returned layout for column().
 */
#include "ui/page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int sideMargin = 24;

} // namespace

QVBoxLayout* centredColumn(QWidget* widget, int maxWidth, ColumnPlacement placement, int vertical) {
    auto* centring = new QHBoxLayout(widget);
    centring->setContentsMargins(sideMargin, vertical, sideMargin, vertical);
    auto* holder = new QWidget(widget);
    holder->setMaximumWidth(maxWidth);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    centring->addStretch(0);
    // The holder's stretch of 1 against 0 gives it the width first, up to its maximum, and the two
    // stretches share the rest. In a widget 1000 wide with maxWidth 600, each side gets 24 of
    // margin and 176 of stretch.
    centring->addWidget(holder, 1, placement == ColumnPlacement::top ? Qt::AlignTop : Qt::AlignVCenter);
    centring->addStretch(0);
    return rows;
}

Page::Page(int maxWidth, Placement placement, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("pageScroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("page"));
    rows = centredColumn(canvas, maxWidth, placement, sideMargin);
    setWidget(canvas);
}
