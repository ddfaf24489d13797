/*
 * Turns one service row into a card: the row is parsed once into an entry, and the labels, the
 * banner and the controls are built from it. Whether the tick box exists decides whether the
 * buttons do, so a card without one only shows. User actions leave as signals that carry the
 * entry's id; nothing is decided here. Later changes come in through the setters, which work on
 * the widgets already made.
 */
#include "ui/entry_card.h"

#include "api/stage_decisions.h"
#include "ui/approvals_rules.h"
#include "ui/card.h"
#include "ui/entry_facts.h"
#include "ui/plain_label.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QLabel* addText(QVBoxLayout* rows, const QString& text, int pixelSize, QFont::Weight weight, bool secondary) {
    // The layout must already sit on a widget, because the label takes its parent from there.
    auto* label =
        new PlainLabel(text, rows->parentWidget(), PlainLabel::Fit::wrap, PlainLabel::Selection::byMouse);
    theme::setTextStyle(label, pixelSize, weight, secondary);
    rows->addWidget(label);
    return label;
}

QLabel* addSmallGrey(QVBoxLayout* rows, const QString& text) {
    return addText(rows, text, 12, QFont::Normal, true);
}

} // namespace

EntryCard::EntryCard(const Json& row, const QMap<qint64, QString>& accountNames, QWidget* parent)
    : QWidget(parent)
    , shown(StagedEntry::fromRow(row)) {
    setObjectName(QStringLiteral("entryCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card({}, this);
    outer->addWidget(card);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    card->body()->addLayout(columns);
    // Has to come before buildBody, which looks at the tick box to know whether to add the
    // buttons.
    if (stage_decisions::decidable(shown)) {
        tick = new QCheckBox(card);
        tick->setObjectName(QStringLiteral("entryTick"));
        tick->setAccessibleName(QStringLiteral("Tick ") + approvals_rules::headline(shown));
        columns->addWidget(tick, 0, Qt::AlignTop);
        // The id is read without a check, here and in the button handlers, so a decidable entry
        // must have one.
        connect(tick, &QCheckBox::toggled, this, [this](bool on) { Q_EMIT tickToggled(*shown.id, on); });
    }
    columns->addWidget(buildBody(row, accountNames), 1);
}

QWidget* EntryCard::buildBody(const Json& row, const QMap<qint64, QString>& accountNames) {
    auto* body = new QWidget(this);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    addText(rows, approvals_rules::headline(shown), 14, QFont::Bold, false);
    if (!shown.summary.isEmpty()) {
        addText(rows, shown.summary, 13, QFont::Normal, false);
    }
    // Takes the raw row, not the parsed entry, which is why the row is handed down to this method.
    addSmallGrey(rows, approvals_rules::origin(row));
    if (shown.warning) {
        rows->addWidget(new StatusBanner(*shown.warning, theme::warningAmber, body));
    }
    if (shown.resultMessage) {
        addSmallGrey(rows, *shown.resultMessage);
    }
    if (shown.decisionNote) {
        addSmallGrey(rows, QStringLiteral("Note: ") + *shown.decisionNote);
    }
    for (const QString& fact : entry_facts::facts(shown, accountNames)) {
        QLabel* label = addText(rows, fact, 13, QFont::Normal, false);
        label->setObjectName(QStringLiteral("entryFact"));
        // Kept in the order of the facts, since showAccountNames pairs labels with new texts by
        // position.
        factLabels.append(label);
    }
    for (const QString& line : approvals_rules::payloadLines(shown.payload, accountNames)) {
        QLabel* label = addText(rows, line, 13, QFont::Normal, false);
        label->setObjectName(QStringLiteral("payloadLine"));
        lineLabels.append(label);
    }
    // The total takes no account names, so its label is not kept for rewriting.
    if (const std::optional<QString> total = approvals_rules::totalText(shown.payload)) {
        addSmallGrey(rows, *total);
    }
    if (tick) {
        addDecisions(body);
    }
    return body;
}

// Called only for a card with a tick box. The body must have a QVBoxLayout, as the result of the
// cast below is used directly.
void EntryCard::addDecisions(QWidget* body) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    approve = theme::button(theme::ButtonKind::filled, approvals_rules::approveLabel(shown), body);
    approve->setObjectName(QStringLiteral("approveButton"));
    buttons->addWidget(approve);
    connect(approve, &QPushButton::clicked, this,
            [this] { Q_EMIT decisionAsked(*shown.id, StageDecision::approve); });
    // When rejecting is not offered the pointer stays null, and setDecisionsEnabled passes over
    // it.
    if (approvals_rules::offersReject(shown)) {
        reject = theme::button(theme::ButtonKind::outlined, QStringLiteral("Reject"), body);
        reject->setObjectName(QStringLiteral("rejectButton"));
        buttons->addWidget(reject);
        connect(reject, &QPushButton::clicked, this,
                [this] { Q_EMIT decisionAsked(*shown.id, StageDecision::reject); });
    }
    buttons->addStretch(1);
    qobject_cast<QVBoxLayout*>(body->layout())->addLayout(buttons);
}

void EntryCard::setTicked(bool ticked) {
    if (tick && tick->isChecked() != ticked) {
        // Without the blocker, a tick set by the caller would come back to it as tickToggled, as
        // if the user had pressed the box.
        const QSignalBlocker quiet(tick);
        tick->setChecked(ticked);
    }
}

void EntryCard::setDecisionsEnabled(bool enabled) {
    // Both are null on a card that cannot be decided, so the call then does nothing.
    for (QPushButton* button : {approve, reject}) {
        if (button) {
            button->setEnabled(enabled);
        }
    }
}

void EntryCard::showAccountNames(const QMap<qint64, QString>& accountNames) {
    // Names change the texts but never which lines there are: the ids were there before.
    const auto rewrite = [](const QList<QLabel*>& labels, const QStringList& texts) {
        // Stops at the shorter list: with three labels and two texts, the third label keeps its
        // old text.
        for (qsizetype index = 0; index < labels.size() && index < texts.size(); ++index) {
            labels[index]->setText(texts[index]);
        }
    };
    rewrite(factLabels, entry_facts::facts(shown, accountNames));
    rewrite(lineLabels, approvals_rules::payloadLines(shown.payload, accountNames));
}
