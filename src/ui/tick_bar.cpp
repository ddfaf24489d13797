/*
 * Lays out a row of three buttons and turns their clicks into signals; it holds no ticks itself.
 * The owner passes the counts to draw(), which sets labels and visibility and records whether
 * everything is ticked. That flag decides which signal the left button sends at its next press, so
 * draw() has to follow each change of the ticks.
 */
#include "ui/tick_bar.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

TickBar::TickBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tickBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    tickAll = theme::button(theme::ButtonKind::outlined, {}, this);
    tickAll->setObjectName(QStringLiteral("tickAllButton"));
    approve = theme::button(theme::ButtonKind::filled, {}, this);
    approve->setObjectName(QStringLiteral("approveTickedButton"));
    reject = theme::button(theme::ButtonKind::outlined, QStringLiteral("Reject ticked"), this);
    reject->setObjectName(QStringLiteral("rejectTickedButton"));
    row->addWidget(tickAll);
    row->addStretch(1);
    row->addWidget(approve);
    row->addWidget(reject);
    // One button serves both ways, so the flag is read at the click and not when connecting.
    connect(tickAll, &QPushButton::clicked, this, [this] {
        if (allTicked) {
            Q_EMIT clearPressed();
        } else {
            Q_EMIT tickAllPressed();
        }
    });
    connect(approve, &QPushButton::clicked, this, &TickBar::approvePressed);
    connect(reject, &QPushButton::clicked, this, &TickBar::rejectPressed);
}

void TickBar::draw(qsizetype tickedCount, qsizetype tickableCount, bool decisionsOpen) {
    setVisible(tickableCount > 0);
    // With 3 of 5 ticked the button reads "Tick all (5)"; with 5 of 5 it reads "Clear".
    allTicked = tickedCount == tickableCount;
    tickAll->setText(allTicked ? QStringLiteral("Clear")
                               : QStringLiteral("Tick all (%1)").arg(tickableCount));
    const bool someTicked = tickedCount > 0;
    approve->setVisible(someTicked);
    reject->setVisible(someTicked);
    approve->setText(QStringLiteral("Approve %1 ticked").arg(tickedCount));
    approve->setEnabled(decisionsOpen);
    reject->setEnabled(decisionsOpen);
}
