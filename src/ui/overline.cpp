/*
 * Styles the label in two steps: letter spacing on the font, the rest by a style sheet matched on
 * the object name set here.
 */
#include "ui/overline.h"

#include "ui/theme.h"

Overline::Overline(const QString& text, QWidget* parent)
    : PlainLabel(text, parent) {
    setObjectName(QStringLiteral("overline"));
    QFont overlineFont = font();
    overlineFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    setFont(overlineFont);
    setStyleSheet(QStringLiteral("QLabel#overline { font-size: 11px; font-weight: bold; color: %1; }")
                      .arg(QColor(theme::secondaryGrey).name()));
}
