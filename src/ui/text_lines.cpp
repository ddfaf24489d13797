/*
 * Keeps one QTextLayout filled by layOut(), which has to run before the other methods have lines
 * to work on. positionAt() and draw() read that same layout, so a click and a highlight agree on
 * where each character stands.
 */
#include "ui/text_lines.h"

#include <QFontInfo>
#include <QPainter>
#include <QPalette>
#include <QTextOption>

#include <algorithm>

namespace {

// Wide enough for any line of text, for laying a text out without wrapping it.
constexpr qreal unlimited = 1.0e7;

} // namespace

void TextLines::layOut(const QString& text, const QFont& font, Qt::Alignment alignment, qreal width,
                       qreal lineHeight) {
    // Every input takes part in the comparison; one left out would keep stale lines when it alone
    // changes.
    if (laid && text == laidText && font == laidFont && alignment == laidAlignment && width == laidWidth &&
        lineHeight == laidLineHeight) {
        return;
    }
    laid = true;
    laidText = text;
    laidFont = font;
    laidAlignment = alignment;
    laidWidth = width;
    laidLineHeight = lineHeight;
    // A lineHeight of 1.5 with a 14-pixel font asks for boxes of 21.
    const qreal lineBox = lineHeight * QFontInfo(font).pixelSize();

    const bool wraps = width >= 0;
    // A layout breaks lines at the line separator; the text keeps its own line feeds, one character each,
    // so positions in the layout are positions in the text.
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Unwrapped lines are 1.0e7 wide, so centred or right-aligned text would land far outside the
    // view; they are laid out from the left.
    QTextOption option(wraps ? (alignment & Qt::AlignHorizontal_Mask) : Qt::AlignLeft);
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setText(lines);
    layout.setFont(font);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(wraps ? std::max(width, 1.0) : unlimited);
        const qreal box = std::max(line.height(), lineBox);
        line.setPosition(QPointF(0, height + (box - line.height()) / 2));
        height += box;
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    laidSize = QSizeF(widest, height);
}

int TextLines::positionAt(QPointF point) const {
    const int count = layout.lineCount();
    if (count == 0) {
        return 0;
    }
    for (int index = 0; index < count; ++index) {
        const QTextLine line = layout.lineAt(index);
        // A point above the text falls to the first line and one below it to the last. In the
        // spacing between two lines, the lower one is taken.
        if (point.y() < line.y() + line.height() || index == count - 1) {
            return line.xToCursor(point.x());
        }
    }
    return 0;
}

void TextLines::draw(QPainter& painter, QPointF topLeft, const QPalette& palette, int start, int end) const {
    QList<QTextLayout::FormatRange> highlighted;
    // An empty or reversed range highlights nothing.
    if (start < end) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setBackground(palette.brush(QPalette::Highlight));
        range.format.setForeground(palette.brush(QPalette::HighlightedText));
        highlighted.append(range);
    }
    layout.draw(&painter, topLeft, highlighted);
}
