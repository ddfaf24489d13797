/*
 * Wraps items into lines with a single routine, arrange(), which heightForWidth() runs to measure
 * and setGeometry() runs to place. As both break lines by the same rule, the height reported for a
 * width matches what is placed at that width. The layout owns the items given to addItem() until
 * takeAt() hands them over.
 */
#include "ui/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // Each takeAt(0) shortens the list until it answers null. Deleting a widget's layout item
    // leaves the widget itself to its parent.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items.append(item);
}

int FlowLayout::count() const {
    return int(items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // An index out of range gives null, which Qt relies on when it walks a layout's items until
    // none is left.
    return items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// The widest and the tallest item count, not their sum, because items can wrap: 80x20 and 120x30
// give 120x30 plus margins.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool placing) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // Items of one line share its height and sit centred on it, so labels line up with drop-downs.
    QList<QLayoutItem*> line;
    // Reads y and lineHeight as they stand when called, so a full line must be placed before
    // either moves on to the next.
    const auto placeLine = [&] {
        int left = area.x();
        for (QLayoutItem* item : line) {
            const QSize hint = item->sizeHint();
            if (placing) {
                item->setGeometry(QRect(QPoint(left, y + (lineHeight - hint.height()) / 2), hint));
            }
            left += hint.width() + gap;
        }
        line.clear();
    };
    for (QLayoutItem* item : items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // QRect::right() is x plus width less one, hence the + 1. In an area 200 wide with a gap
        // of 8, two items of 96 share a line, since 104 + 96 is not above 200; a second item of 97
        // wraps. An item wider than the area still gets a line, as an empty line never wraps.
        if (!line.isEmpty() && x + hint.width() > area.right() + 1) {
            placeLine();
            y += lineHeight + gap;
            x = area.x();
            lineHeight = 0;
        }
        line.append(item);
        x += hint.width() + gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The loop places a line only when the next item overflows it, so the last one is still
    // waiting here.
    placeLine();
    const QMargins margins = contentsMargins();
    // The top margin is already in y, which started at the area's top; only the bottom one is
    // added. Without visible items the height is just the two margins.
    return y + lineHeight - rect.y() + margins.bottom();
}
