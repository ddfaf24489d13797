#pragma once

#include "api/kovra_json.h"
#include "api/staged_entry.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

// One staged entry as the approvals screen lists it: what it is, where it goes, its warning and outcome,
// its lines, and the tick box and buttons of a decidable entry. Built once per row; only the tick, the
// enabled state and the account names change afterwards.
class EntryCard : public QWidget {
    Q_OBJECT
public:
    EntryCard(const Json& row, const QMap<qint64, QString>& accountNames, QWidget* parent = nullptr);

    [[nodiscard]] const StagedEntry& entry() const { return shown; }

    void setTicked(bool ticked);
    // While a list or a decision call is under way the decisions wait; the tick box stays.
    void setDecisionsEnabled(bool enabled);
    // Names that arrived after the card was built.
    void showAccountNames(const QMap<qint64, QString>& accountNames);

Q_SIGNALS:
    void tickToggled(qint64 id, bool ticked);
    void decisionAsked(qint64 id, StageDecision decision);

private:
    QWidget* buildBody(const Json& row, const QMap<qint64, QString>& accountNames);
    void addDecisions(QWidget* body);

    StagedEntry shown;
    QCheckBox* tick = nullptr;
    QPushButton* approve = nullptr;
    QPushButton* reject = nullptr;
    QList<QLabel*> factLabels;
    QList<QLabel*> lineLabels;
};
