#pragma once

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPainter;
class QPalette;

// A text laid out in lines, as the labels of the window draw it: lines wrap at word boundaries, and a word
// longer than the line breaks wherever it has to, so that no text, however long its words, needs more room
// than it is given. A text is laid out again only when the text, font, alignment or width changed.
class TextLines {
public:
    // Lines at most width wide; a negative width breaks the text only where it has line breaks. Each line
    // takes at least lineHeight times the font's size, its text in the middle; 0 keeps the font's own.
    void layOut(const QString& text, const QFont& font, Qt::Alignment alignment, qreal width,
                qreal lineHeight = 0);

    // The room the lines take: the widest line and the height of all of them.
    [[nodiscard]] QSizeF size() const { return laidSize; }
    // The position in the text nearest to the point, taken from the top left of the lines.
    [[nodiscard]] int positionAt(QPointF point) const;
    // Draws the lines with their top left at the point, the characters from start to end highlighted.
    void draw(QPainter& painter, QPointF topLeft, const QPalette& palette, int start, int end) const;

private:
    QTextLayout layout;
    QString laidText;
    QFont laidFont;
    Qt::Alignment laidAlignment;
    qreal laidWidth = 0;
    qreal laidLineHeight = 0;
    bool laid = false;
    QSizeF laidSize;
};
