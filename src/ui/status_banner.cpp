/*
 * Shows a text in a box tinted with its colour, and rebuilds the style sheet only when that colour
 * changes.
 */
#include "ui/status_banner.h"

#include "ui/theme.h"

StatusBanner::StatusBanner(const QString& text, QRgb colour, QWidget* parent)
    : PlainLabel({}, parent, Fit::wrap, Selection::byMouse) {
    setObjectName(QStringLiteral("statusBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setBanner(text, colour);
}

void StatusBanner::setBanner(const QString& text, QRgb colour) {
    setText(text);
    // The sheet must be empty for the first call to get past this: bannerColour starts at 0, so a
    // first colour of 0 would otherwise count as already drawn and leave the box unstyled.
    if (colour == bannerColour && !styleSheet().isEmpty()) {
        return;
    }
    bannerColour = colour;
    const QColor fill = theme::withOpacity(colour, 0.10);
    setStyleSheet(QStringLiteral("StatusBanner { background: rgba(%1, %2, %3, %4); color: %5; "
                                 "border-radius: %6px; padding: 10px 12px; font-size: 13px; }")
                      .arg(fill.red())
                      .arg(fill.green())
                      .arg(fill.blue())
                      .arg(fill.alpha())
                      .arg(theme::towardsBlack(colour, 0.25).name())
                      .arg(theme::bannerRadius));
}
