/*
 * Measures, draws and selects plain text itself, in place of QLabel's own ways. Size queries go
 * through measured() or, for a label on one line, lineAdvance(); painting wrapped text and finding
 * the character under the mouse both go through drawnLines() and linesOrigin(), so that they agree
 * on where each line is. The selection is two offsets plus the text they were made in, and
 * select() is the one place that changes them.
 */
#include "ui/plain_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// A wrapped label asks for lines of at most 80 average characters, and makes do with 20 when the room is
// short, breaking a longer word where it has to.
constexpr int preferredLineLength = 80;
constexpr int shortestLineLength = 20;
// A label cut short on one line keeps this many characters at least.
constexpr int shortestElided = 12;

// Rounds up, so that a text 100.2 pixels wide gets 101 and does not wrap or get cut for want of a
// fraction.
int whole(qreal length) {
    return int(std::ceil(length));
}

} // namespace

QString plainToolTip(const QString& text) {
    // The conversion escapes the markup characters and wraps the result in markup of its own, so
    // Qt reads it as rich text that spells out the original.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

PlainLabel::PlainLabel(const QString& text, QWidget* parent, Fit fit, Selection selection)
    : QLabel(parent)
    , fit(fit)
    , selecting(selection) {
    setTextFormat(Qt::PlainText);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(fit == Fit::wrap);
    if (selection == Selection::byMouse) {
        setCursor(Qt::IBeamCursor);
        // Focus by click brings the copy and select-all keys to keyPressEvent(), and losing it
        // clears the selection; Tab still passes the label by.
        setFocusPolicy(Qt::ClickFocus);
    }
    setText(text);
}

void PlainLabel::setLineHeight(qreal multipleOfFontSize) {
    lineHeight = multipleOfFontSize;
    // The size hints depend on the line height, so the layout has to ask for them again.
    updateGeometry();
    update();
}

int PlainLabel::lineWidth() const {
    ensurePolished();
    const int textWidth = fit == Fit::elide ? lineAdvance() : whole(measured(-1).width());
    return textWidth + chrome().width();
}

QString PlainLabel::selection() const {
    // After the text has changed, the offsets would point at other characters, so a selection made
    // in an earlier text counts as none.
    if (selectedIn != text()) {
        return {};
    }
    // Dragging to the left puts the cursor before the anchor: anchor 7 and cursor 3 give the 4
    // characters from offset 3.
    const int start = std::min(anchor, cursor);
    return text().mid(start, std::max(anchor, cursor) - start);
}

QSize PlainLabel::sizeHint() const {
    ensurePolished();
    if (fit == Fit::elide) {
        return QSize(lineAdvance(), fontMetrics().height()) + chrome();
    }
    // The text's own width, up to the preferred line. With average characters of 7 pixels the
    // limit is 560, so a text 900 wide asks for 560 and the height of its wrapped lines.
    const int width =
        std::min(whole(measured(-1).width()), fontMetrics().averageCharWidth() * preferredLineLength);
    return QSize(width, whole(measured(width).height())) + chrome();
}

QSize PlainLabel::minimumSizeHint() const {
    ensurePolished();
    if (fit == Fit::elide) {
        const int width = std::min(lineAdvance(), fontMetrics().averageCharWidth() * shortestElided);
        return QSize(width, fontMetrics().height()) + chrome();
    }
    // As narrow as a short line, and as high as the text unwrapped: the height at a width comes from
    // heightForWidth, so that a narrow minimum does not make every layout around it tall.
    const QSizeF unwrapped = measured(-1);
    const int width =
        std::min(whole(unwrapped.width()), fontMetrics().averageCharWidth() * shortestLineLength);
    return QSize(width, whole(unwrapped.height())) + chrome();
}

bool PlainLabel::hasHeightForWidth() const {
    // Whatever size policy a label is given: a wrapped text is as high as its lines at the width.
    return fit == Fit::wrap;
}

int PlainLabel::heightForWidth(int width) const {
    if (fit == Fit::elide) {
        return sizeHint().height();
    }
    ensurePolished();
    const QSize around = chrome();
    // At least 1, because a negative width asks measured() for unwrapped lines: a label narrower
    // than its frame and padding would otherwise report the height of unwrapped text.
    return whole(measured(std::max(width - around.width(), 1)).height()) + around.height();
}

bool PlainLabel::event(QEvent* event) {
    // A text cut short shows whole in its tool tip, written out as plain text.
    if (event->type() == QEvent::ToolTip && fit == Fit::elide && toolTip().isEmpty()) {
        if (elided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(text()), this);
        } else {
            // Takes down a tip that may still show from elsewhere, as the text here can be read
            // whole.
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

void PlainLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    if (fit == Fit::elide) {
        const QString line = oneLine();
        painter.drawText(area, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                         elided() ? fontMetrics().elidedText(line, Qt::ElideRight, area.width()) : line);
        return;
    }
    // A selection made in an earlier text is drawn as the empty range from 0 to 0.
    const bool shown = selectedIn == text();
    drawnLines().draw(painter, linesOrigin(), palette(), shown ? std::min(anchor, cursor) : 0,
                      shown ? std::max(anchor, cursor) : 0);
}

void PlainLabel::mousePressEvent(QMouseEvent* event) {
    if (selecting == Selection::none || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    const int at = positionAt(event->position().toPoint());
    // Both ends at the press clear any earlier selection and fix the anchor that the drag then
    // extends from.
    select(at, at);
    dragging = true;
    event->accept();
}

void PlainLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    select(anchor, positionAt(event->position().toPoint()));
    event->accept();
}

void PlainLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms with a separate selection clipboard, such as X11, get the text on release;
    // the ordinary clipboard waits for an explicit copy.
    if (clipboard->supportsSelection() && !selection().isEmpty()) {
        clipboard->setText(selection(), QClipboard::Selection);
    }
    event->accept();
}

void PlainLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (selecting == Selection::none || event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the mouse.
    const int at = positionAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
    words.setPosition(at);
    // At the first letter of a word toPreviousBoundary() would step back past it, so that position
    // is itself the start. In "one two", offset 5 goes back to 4 and on to 7, and offset 4 stays
    // at 4; both select "two".
    const bool atStart =
        words.isAtBoundary() && words.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
    const int start = atStart ? at : std::max(int(words.toPreviousBoundary()), 0);
    // The search backwards moved the finder, so it is put back before looking for the end.
    words.setPosition(at);
    const int end = int(words.toNextBoundary());
    // There is no boundary after the end of the text, and -1 then stands for the text's end.
    select(start, end < 0 ? int(text().size()) : end);
    event->accept();
}

void PlainLabel::keyPressEvent(QKeyEvent* event) {
    if (selecting == Selection::byMouse && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (selecting == Selection::byMouse && event->matches(QKeySequence::SelectAll)) {
        select(0, int(text().size()));
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PlainLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (selecting == Selection::none) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), this, &PlainLabel::copySelection);
    copy->setEnabled(!selection().isEmpty());
    menu.addAction(QStringLiteral("Select all"), this, [this] { select(0, int(text().size())); });
    menu.exec(event->globalPos());
    event->accept();
}

void PlainLabel::focusOutEvent(QFocusEvent* event) {
    // The selection stays while its own menu is open, and goes when the user turns elsewhere.
    if (event->reason() != Qt::PopupFocusReason) {
        select(0, 0);
    }
    QLabel::focusOutEvent(event);
}

QSize PlainLabel::chrome() const {
    const QRect inside = contentsRect();
    // What surrounds the text: frame and padding, as the difference between the label and its
    // contents, plus the margin on both sides. A label 200 wide with contents of 190 and a margin
    // of 2 gives 14.
    return QSize(width() - inside.width() + 2 * margin(), height() - inside.height() + 2 * margin());
}

QRect PlainLabel::textArea() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString PlainLabel::oneLine() const {
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

int PlainLabel::lineAdvance() const {
    // Rounded up so that a label exactly as wide as its size hint is not taken for elided.
    return whole(QFontMetricsF(font()).horizontalAdvance(oneLine()));
}

bool PlainLabel::elided() const {
    return lineAdvance() > textArea().width();
}

QSizeF PlainLabel::measured(qreal width) const {
    // A layout of its own, so that a size query at some other width leaves the drawn lines as they
    // are.
    measuring.layOut(text(), font(), QStyle::visualAlignment(layoutDirection(), alignment()), width,
                     lineHeight);
    return measuring.size();
}

const TextLines& PlainLabel::drawnLines() const {
    drawn.layOut(text(), font(), QStyle::visualAlignment(layoutDirection(), alignment()), textArea().width(),
                 lineHeight);
    return drawn;
}

QPointF PlainLabel::linesOrigin() const {
    const QRect area = textArea();
    // Only spare height moves the lines down: 40 pixels of text in an area of 60 start 10 down
    // when centred and 20 down at the bottom. Text higher than the area starts at its top, so the
    // first lines stay in view. Horizontal alignment is left to the line layout.
    const qreal room = area.height() - drawnLines().size().height();
    qreal top = area.top();
    if (room > 0 && alignment().testFlag(Qt::AlignVCenter)) {
        top += room / 2;
    } else if (room > 0 && alignment().testFlag(Qt::AlignBottom)) {
        top += room;
    }
    return QPointF(area.left(), top);
}

int PlainLabel::positionAt(QPoint point) const {
    return drawnLines().positionAt(QPointF(point) - linesOrigin());
}

void PlainLabel::select(int from, int to) {
    anchor = from;
    cursor = to;
    // The text is kept with the offsets so that selection() and paintEvent() can tell when they no
    // longer apply.
    selectedIn = text();
    update();
}

void PlainLabel::copySelection() const {
    // With nothing selected, the clipboard keeps what it holds.
    if (const QString chosen = selection(); !chosen.isEmpty()) {
        QGuiApplication::clipboard()->setText(chosen);
    }
}
