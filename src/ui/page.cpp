/*
 * Nests a width-limited holder in a canvas that fills the scroll area; the holder's layout is the
 * column that receives the sections.
 */
#include "ui/page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

Page::Page(int maxWidth, Placement placement, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("pageScroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("page"));
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(canvas);
    holder->setMaximumWidth(maxWidth);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    // The spacers share the width the holder may not use: a canvas of 1000 less margins leaves
    // 952, so a maxWidth of 600 gives 176 on each side.
    centring->addStretch(0);
    centring->addWidget(holder, 1, placement == Placement::top ? Qt::AlignTop : Qt::AlignVCenter);
    centring->addStretch(0);
    setWidget(canvas);
}
