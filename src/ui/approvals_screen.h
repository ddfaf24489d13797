#pragma once

#include "api/kovra_json.h"
#include "api/staged_entry.h"
#include "common/task.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class EntryCard;
class KovraApi;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class StatusBanner;
class StatusFilter;
class TickBar;

// The staged entries of one company on the service, page by page, to approve or reject one at a time or
// ticked together. Pushed over the status screen, which re-reads the waiting counts once it closes.
class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    ApprovalsScreen(std::shared_ptr<KovraApi> api, qint64 companyId, QWidget* parent = nullptr);

Q_SIGNALS:
    // The user went back to the status screen.
    void closed();

private:
    enum class LoadKind { fresh, more };

    // A fresh load supersedes every load under way: their replies are dropped by the generation.
    Task<> load(LoadKind kind);
    Task<> readAccountNames();
    Task<> decide(QList<qint64> ids, StageDecision decision);

    void startLoad(LoadKind kind);
    void startDecision(QList<qint64> ids, StageDecision decision);
    void choose(std::optional<QString> status);
    void toggleTick(qint64 id, bool on);
    void tickAll();
    void clearTicks();
    void addCards(const QList<Json>& rows);
    void removeCards();
    void setLoading(bool on);
    void setDeciding(bool on);
    // No decision starts while a list or a decision call is under way.
    [[nodiscard]] bool decisionsOpen() const;
    void redrawDecisions();
    void focusAfterDecision();
    // Redraws everything but the cards, whose ticks and buttons change only with the ticks and loading.
    void redraw();
    void redrawTicks();
    [[nodiscard]] QList<qint64> tickable() const;

    std::shared_ptr<KovraApi> api;
    qint64 companyId = 0;

    std::optional<QString> filter = QStringLiteral("Pending");
    QList<StagedEntry> entries;
    QMap<QString, qint64> counts;
    QMap<qint64, QString> accountNames;
    std::optional<qint64> cursor;
    QList<qint64> ticked;  // in the order ticked
    bool loading = false;  // a list call is under way
    bool deciding = false; // a decision is under way, from its confirmation to the service's answer
    bool refocusAfterLoad = false;
    std::optional<QString> message;
    int generation = 0;

    QPushButton* refreshButton = nullptr;
    StatusFilter* statusFilter = nullptr;
    QWidget* bannerHolder = nullptr;
    StatusBanner* banner = nullptr;
    TickBar* tickBar = nullptr;
    QVBoxLayout* cardColumn = nullptr;
    QList<EntryCard*> cards;
    QHash<qint64, EntryCard*> cardsById;
    QProgressBar* progress = nullptr;
    QLabel* emptyText = nullptr;
    QPushButton* showMore = nullptr;
};
