#pragma once

#include "app/app_controller.h"
#include "app/update_check.h"
#include "sync/branches.h"
#include "sync/run_progress.h"
#include "sync/sync_summary.h"
#include "tally/tally_models.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the status screen shows, as pure functions of the facts it shows them from: the screen reads the
// facts from the controller once per redraw and hands each section the view the rules make of them, so
// that every text, every shown or enabled part and every colour can be tried without a window.
namespace status_rules {

// A company that Tally lists, and what the firm check says of it: absent when it belongs to the firm,
// else the sentence that says why not.
struct CompanyFacts {
    TallyCompany company;
    std::optional<QString> nameProblem;
};

// Everything of the controller's state that the status screen shows.
struct StatusFacts {
    QString username;
    std::optional<QString> firmName;
    // The signed-in user is an Owner or Partner of the firm.
    bool mayApprove = false;
    bool busy = false;
    bool syncing = false;
    std::optional<QString> message;
    std::optional<Update> update;
    QList<CompanyFacts> companies;
    std::optional<QString> activeCompany;
    std::optional<QString> companyGuid;
    // The chosen company, while Tally lists it.
    std::optional<CompanyFacts> selected;
    QList<Branch> branches;
    // The branch stored for the chosen company.
    std::optional<QString> storedBranch;
    qint64 interval = 0;
    std::optional<TwoWayState> twoWay;
    std::optional<AppController::WaitingCounts> waiting;
    std::optional<SyncSummary> lastSummary;
    std::optional<QDateTime> lastSyncAt;
    std::optional<AppController::WriteStop> writeStop;
    std::optional<RunProgress> progress;
    bool logHasLines = false;
    bool notificationsOn = false;
    bool startAtSignInOffered = false;
    bool startAtSignIn = false;
};

// The one place where the screen reads the controller.
[[nodiscard]] StatusFacts readFacts(const AppController& controller);

// A status banner: its text in the colour of the news it brings.
struct Banner {
    QString text;
    QRgb colour = 0;
    bool operator==(const Banner&) const = default;
};

// --- the title bar ---

// "<firm> (<user>)", or only the user name while the firm is not known.
[[nodiscard]] QString accountText(const StatusFacts& facts);

// --- UPDATE ---

struct UpdateView {
    bool shown = false;
    QString version;
    // Empty, and not shown, when the update has no notes.
    QString notes;
    bool installEnabled = false;
    bool operator==(const UpdateView&) const = default;
};

[[nodiscard]] UpdateView updateView(const StatusFacts& facts);

// --- TALLY CONNECTION ---

struct TallyConnectionView {
    // Listing the companies is harmless while a run reads Tally, so only a short operation holds it back.
    bool loadEnabled = false;
    std::optional<QString> error;
    bool operator==(const TallyConnectionView&) const = default;
};

[[nodiscard]] TallyConnectionView tallyConnectionView(const StatusFacts& facts);

// --- the company picker ---

struct CompanyPickerView {
    // The amber banner when Tally lists companies and none belongs to the firm.
    std::optional<QString> noMatch;
    // The companies that belong to the firm, in Tally's order, one card each.
    QList<TallyCompany> cards;
    std::optional<QString> activeCompany;
    std::optional<QString> chosenGuid;
    bool operator==(const CompanyPickerView&) const = default;

    [[nodiscard]] bool shown() const { return noMatch || !cards.isEmpty(); }
};

[[nodiscard]] CompanyPickerView companyPickerView(const StatusFacts& facts);

// --- SYNC ---

// An item of the automatic-sync drop-down: its minutes (0 is never) and its label.
struct IntervalChoice {
    qint64 minutes = 0;
    QString label;
};

inline constexpr std::size_t intervalCount = 5;

// never, 2, 5, 10 and 30 minutes, in that order.
[[nodiscard]] const std::array<IntervalChoice, intervalCount>& intervalChoices();

// The branch drop-down: the firm's branches in the service's order, and the id of the one chosen for the
// company when it is one of them, else absent, so that the hint shows.
struct BranchChoice {
    QList<Branch> branches;
    std::optional<QString> chosenId;
    bool operator==(const BranchChoice&) const = default;
};

struct RunButtonsView {
    // "Tally to Kovra", "Kovra to Tally" and "Approvals", shown for a company that passes the firm check.
    bool runsShown = false;
    bool linkOldShown = false;
    // Every run button waits while a run or a short operation goes on.
    bool runsEnabled = false;
    QString syncText;
    // Why the write of approved entries cannot run; empty when it can.
    QString pullToolTip;
    // Present when there is a choice of branches to make.
    std::optional<BranchChoice> branch;
    qint64 interval = 0;
    bool operator==(const RunButtonsView&) const = default;
};

[[nodiscard]] RunButtonsView runButtonsView(const StatusFacts& facts);

struct TwoWayView {
    bool shown = false;
    bool on = false;
    bool enabled = false;
    QString sentence;
    bool operator==(const TwoWayView&) const = default;
};

[[nodiscard]] TwoWayView twoWayView(const StatusFacts& facts);

// The months of the voucher pass, once it knows how many there are.
struct MonthBar {
    int done = 0;
    int total = 0;
    QString text;
    bool operator==(const MonthBar&) const = default;
};

struct ProgressView {
    bool shown = false;
    QString text;
    // Absent while the bar moves to and fro.
    std::optional<MonthBar> months;
    bool operator==(const ProgressView&) const = default;
};

[[nodiscard]] ProgressView progressView(const StatusFacts& facts);

// The lines of a run's problems that the screen lists, and the line that counts the rest.
struct ProblemLines {
    static constexpr int shownAtMost = 15;

    QStringList shown;
    std::optional<QString> more;

    bool operator==(const ProblemLines&) const = default;
};

[[nodiscard]] ProblemLines problemLines(const QStringList& problems);

struct LastRunsView {
    // The red banner of a write of approved entries that stopped.
    std::optional<QString> writeStop;
    std::optional<Banner> lastSync;
    ProblemLines problems;
    bool operator==(const LastRunsView&) const = default;

    [[nodiscard]] bool shown() const { return writeStop || lastSync; }
};

[[nodiscard]] LastRunsView lastRunsView(const StatusFacts& facts);

struct ReportButtonsView {
    bool shown = false;
    QString detailsText;
    bool operator==(const ReportButtonsView&) const = default;
};

// There whenever the log has lines or a run has ended, so that the reason of anything that only the log
// tells can be read at once.
[[nodiscard]] ReportButtonsView reportButtonsView(const StatusFacts& facts, bool detailsShown);

struct SyncView {
    // The sentence for a user who may not use the agent, in place of every control.
    std::optional<QString> ownerOnly;
    RunButtonsView runButtons;
    TwoWayView twoWay;
    std::optional<QString> waiting;
    // The amber banner of a chosen company that fails the firm check.
    std::optional<QString> firmCheck;
    ProgressView progress;
    LastRunsView lastRuns;
    ReportButtonsView report;
    bool operator==(const SyncView&) const = default;
};

[[nodiscard]] SyncView syncView(const StatusFacts& facts, bool detailsShown);

// --- ON THIS PC ---

struct BackgroundView {
    bool notificationsOn = false;
    bool startShown = false;
    bool startOn = false;
    bool operator==(const BackgroundView&) const = default;
};

[[nodiscard]] BackgroundView backgroundView(const StatusFacts& facts);

} // namespace status_rules
