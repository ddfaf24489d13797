#pragma once

#include "sync/sync_summary.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppController;
class QLabel;
class QPushButton;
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

// The last sync run: its banner in the colour of its status, what went wrong, and the two buttons that show
// the log and copy the report.
class LastRunView : public QWidget {
    Q_OBJECT
public:
    explicit LastRunView(AppController& controller, QWidget* parent = nullptr);

    void refresh();
    void setDetailsShown(bool shown);

Q_SIGNALS:
    void detailsToggled();

private:
    // Lists the problems anew; only when the run shown has changed, for progress redraws come often.
    void showProblems(const QStringList& problems);
    void copyReport();

    AppController& controller;
    StatusBanner* banner = nullptr;
    QLabel* overline = nullptr;
    QWidget* problemsList = nullptr;
    QVBoxLayout* problemRows = nullptr;
    QPushButton* detailsButton = nullptr;
    std::optional<SyncSummary> listed;
};
