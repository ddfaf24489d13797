/*
 * Turns a preview into a dialog in the constructor alone: the summary on top, the rows in a
 * scrolling list when there are any, then the buttons. Nothing is linked here; each button passes
 * its Press kind to the base class.
 */
#include "ui/link_old_dialog.h"

#include "ui/link_old_text.h"
#include "ui/plain_label.h"

#include <QScrollArea>
#include <QVBoxLayout>

LinkOldDialog::LinkOldDialog(const BackfillResult& preview, QWidget* parent)
    : ThemedDialog(QStringLiteral("linkOldDialog"), QStringLiteral("Link old entries"), parent) {
    setFixedWidth(width);
    addText(link_old_text::summary(preview));
    if (!preview.rows.isEmpty()) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("linkOldRows"));
        scroll->setWidgetResizable(true);
        // A tab stop, so that the keyboard can scroll a long list; its edge shows when it has the focus.
        scroll->setFrameShape(QFrame::StyledPanel);
        scroll->setAccessibleName(QStringLiteral("Entries synced the old way"));
        auto* rows = new QWidget(scroll);
        auto* lines = new QVBoxLayout(rows);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        for (const Json& row : preview.rows) {
            auto* line = new PlainLabel(link_old_text::rowText(row), rows, PlainLabel::Fit::wrap,
                                        PlainLabel::Selection::byMouse);
            theme::setTextStyle(line, 12);
            lines->addWidget(line);
        }
        // The stretch takes up the spare height, so that a few rows stay together at the top.
        lines->addStretch(1);
        scroll->setWidget(rows);
        scroll->setMaximumHeight(360);
        // Room for 24 pixels a row, up to the maximum: 3 rows ask for at least 72, and from 15
        // rows on minimum and maximum are both 360.
        scroll->setMinimumHeight(std::min(360, 24 * int(preview.rows.size())));
        body()->addWidget(scroll);
    }
    addButton(theme::ButtonKind::outlined, QStringLiteral("Close"), Press::dismisses);
    const qint64 linkable = link_old_text::toLink(preview);
    // When duplicates and conflicts leave nothing to link, Close is the only button added here.
    if (linkable > 0) {
        addButton(theme::ButtonKind::filled, QStringLiteral("Link ") + QString::number(linkable),
                  Press::decides);
    }
}
