#pragma once

#include "ui/text_lines.h"

#include <QLabel>
#include <QString>

// The one label of the window. Its text is shown as the characters it holds, whoever wrote it: a firm or
// company name, a message of the service or of Tally, a line of the log. It is never read as markup, so
// "<b>" shows as "<b>", "&lt;" as "&lt;", and nothing in it can become an image or a link. Lines wrap at
// word boundaries and a word longer than the line breaks where it must (or, on one line, the text is cut
// short with "…" and shown whole in its tool tip), so that no text can widen the window.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    // How the text fits its width.
    enum class Fit { wrap, elide };
    // Whether the user can select the text with the mouse and copy it.
    enum class Selection { none, byMouse };

    explicit PlainLabel(const QString& text = {}, QWidget* parent = nullptr, Fit fit = Fit::wrap,
                        Selection selection = Selection::none);

    // Each line at least this many times the font's size high, as the theme's running text wants; 0, the
    // default, keeps the font's own line height.
    void setLineHeight(qreal multipleOfFontSize);

    // The width the text takes without wrapping, frame and padding included.
    [[nodiscard]] int lineWidth() const;
    // The part of the text that the user has selected; empty when none is.
    [[nodiscard]] QString selection() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] QSize chrome() const;
    [[nodiscard]] QRect textArea() const;
    [[nodiscard]] QString oneLine() const;
    // The width of the text on one line, rounded up to whole pixels.
    [[nodiscard]] int lineAdvance() const;
    [[nodiscard]] bool elided() const;
    [[nodiscard]] QSizeF measured(qreal width) const;
    // The lines as drawn, laid out for the label's present width, and where their top left is.
    [[nodiscard]] const TextLines& drawnLines() const;
    [[nodiscard]] QPointF linesOrigin() const;
    [[nodiscard]] int positionAt(QPoint point) const;
    void select(int from, int to);
    void copySelection() const;

    Fit fit = Fit::wrap;
    Selection selecting = Selection::none;
    qreal lineHeight = 0;
    mutable TextLines drawn;
    mutable TextLines measuring;
    // The selection, from where the press was to where the mouse is, in the text it was made in.
    int anchor = 0;
    int cursor = 0;
    QString selectedIn;
    bool dragging = false;
};

// A tool tip that shows the text as written, for Qt reads a tool tip that looks like markup as markup.
[[nodiscard]] QString plainToolTip(const QString& text);
