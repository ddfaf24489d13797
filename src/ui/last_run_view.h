#pragma once

#include "sync/sync_summary.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppController;
class QLabel;
class QVBoxLayout;
class StatusBanner;

// The lines of a run's problems that the screen lists, and the line that counts the rest.
struct ProblemLines {
    static constexpr int shownAtMost = 15;

    QStringList shown;
    std::optional<QString> more;

    bool operator==(const ProblemLines&) const = default;
};

[[nodiscard]] ProblemLines problemLines(const QStringList& problems);

// The last runs: the last sync's banner in the colour of its status with what went wrong, and, when the
// last write of approved entries stopped, a red banner that says why.
class LastRunView : public QWidget {
    Q_OBJECT
public:
    explicit LastRunView(AppController& controller, QWidget* parent = nullptr);

    void refresh();

private:
    // Lists the problems anew; only when the run shown has changed, for progress redraws come often.
    void showProblems(const QStringList& problems);

    AppController& controller;
    QWidget* syncBanner = nullptr;
    StatusBanner* banner = nullptr;
    QWidget* writeBanner = nullptr;
    StatusBanner* writeStop = nullptr;
    QLabel* overline = nullptr;
    QWidget* problemsList = nullptr;
    QVBoxLayout* problemRows = nullptr;
    std::optional<SyncSummary> listed;
};
