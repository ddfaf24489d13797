/*
 * Turns the controller's state into plain values for the sections of the status screen to draw.
 * readFacts takes one snapshot, and the view functions work from that snapshot without asking the
 * controller again, so the sections of one redraw agree with each other. syncView puts the sync
 * section together from the smaller views for buttons, two-way state, progress, last runs and
 * report. A part that has nothing to show is left as a default view or an absent optional, which
 * the caller must read as hidden.
 */
#include "ui/status_rules.h"

#include "ui/run_words.h"
#include "ui/theme.h"

#include <algorithm>

namespace status_rules {

namespace {

// Runs and the switch wait while a run or a short operation goes on, whoever started it.
bool free(const StatusFacts& facts) {
    return !facts.syncing && !facts.busy;
}

// False when no company is chosen as well as when the chosen one fails the firm check.
bool selectedPasses(const StatusFacts& facts) {
    return facts.selected && !facts.selected->nameProblem;
}

// A state not yet known counts as not on. runButtonsView tests for a known "off" separately, so an
// unknown state gives neither the link button nor the tooltip.
bool twoWayOn(const StatusFacts& facts) {
    return facts.twoWay && facts.twoWay->enabled;
}

// The switch has no default, so a compiler can warn when a status is added without a colour.
// Partial leaves the switch and gets the amber below.
QRgb statusColour(RunStatus status) {
    switch (status) {
    case RunStatus::success:
        return theme::successGreen;
    case RunStatus::failed:
        return theme::errorRed;
    case RunStatus::partial:
        break;
    }
    return theme::warningAmber;
}

// With fewer than two branches, or without a company to store the choice for, there is nothing to
// choose and the drop-down is absent.
std::optional<BranchChoice> branchChoice(const StatusFacts& facts) {
    if (facts.branches.size() < 2 || !facts.companyGuid) {
        return std::nullopt;
    }
    BranchChoice choice{.branches = facts.branches, .chosenId = std::nullopt};
    // The stored id counts only while the current list still has it. With "7" stored and branches
    // "3" and "5" listed, chosenId stays absent and the user has to choose again.
    const bool known = facts.storedBranch && std::any_of(facts.branches.cbegin(), facts.branches.cend(),
                                                         [&facts](const Branch& branch) {
                                                             return branch.idText() == *facts.storedBranch;
                                                         });
    if (known) {
        choice.chosenId = facts.storedBranch;
    }
    return choice;
}

QString twoWaySentence(const TwoWayState& state) {
    if (state.enabled) {
        return QStringLiteral("Two-way sync: on");
    }
    QString sentence =
        QStringLiteral("Two-way sync: off. Nothing is sent for approval; entries are synced one way.");
    // The reason is added only when there is one, so that the sentence never ends in empty
    // brackets.
    if (!state.reason.isEmpty()) {
        sentence += QStringLiteral(" (%1)").arg(state.reason);
    }
    return sentence;
}

} // namespace

// The designated initialisers must follow the order in which StatusFacts declares its fields, or
// this does not compile. The companies, the selected one and the stored branch start empty here
// and are filled in below.
StatusFacts readFacts(const AppController& controller) {
    StatusFacts facts{
        .username = controller.username(),
        .firmName = controller.firmName(),
        .mayApprove = controller.sharedApi()->mayApprove(),
        .busy = controller.busy(),
        .syncing = controller.syncing(),
        .message = controller.message(),
        .update = controller.availableUpdate(),
        .companies = {},
        .activeCompany = controller.activeCompany(),
        .companyGuid = controller.companyGuid(),
        .selected = std::nullopt,
        .branches = controller.branches(),
        .storedBranch = std::nullopt,
        .interval = controller.interval(),
        .twoWay = controller.twoWayState(),
        .waiting = controller.waiting(),
        .lastSummary = controller.lastSummary(),
        .lastSyncAt = controller.lastSyncAt(),
        .writeStop = controller.lastWriteStop(),
        .progress = controller.runProgress(),
        .logHasLines = !controller.log().isEmpty(),
        .notificationsOn = controller.notificationsOn(),
        .startAtSignInOffered = controller.signInStartOffered(),
        .startAtSignIn = controller.startAtSignIn(),
    };
    for (const TallyCompany& company : controller.companies()) {
        facts.companies.append(
            CompanyFacts{.company = company, .nameProblem = controller.nameProblem(company)});
    }
    if (const std::optional<TallyCompany> chosen = controller.selected()) {
        facts.selected = CompanyFacts{.company = *chosen, .nameProblem = controller.nameProblem(*chosen)};
    }
    // The stored branch hangs on the company's guid and not on facts.selected, so it is read even
    // while Tally does not list the chosen company.
    if (facts.companyGuid) {
        facts.storedBranch = controller.branchFor(*facts.companyGuid);
    }
    return facts;
}

QString accountText(const StatusFacts& facts) {
    // Both values go into one arg call, which replaces them in a single pass: a firm name that
    // contains "%2" is shown as it is.
    return facts.firmName ? QStringLiteral("%1 (%2)").arg(*facts.firmName, facts.username) : facts.username;
}

UpdateView updateView(const StatusFacts& facts) {
    if (!facts.update) {
        return {};
    }
    return {.shown = true,
            .version = QStringLiteral("Version %1 is available").arg(facts.update->version),
            .notes = facts.update->notes,
            .installEnabled = free(facts)};
}

TallyConnectionView tallyConnectionView(const StatusFacts& facts) {
    return {.loadEnabled = !facts.busy, .error = facts.message};
}

CompanyPickerView companyPickerView(const StatusFacts& facts) {
    CompanyPickerView view{.noMatch = std::nullopt,
                           .cards = {},
                           .activeCompany = facts.activeCompany,
                           .chosenGuid = facts.companyGuid};
    // Companies that fail the check are dropped and the rest keep their order. chosenGuid is
    // passed on unchanged, even when its company gets no card.
    for (const CompanyFacts& listed : facts.companies) {
        if (!listed.nameProblem) {
            view.cards.append(listed.company);
        }
    }
    // An empty list from Tally is not a mismatch: it gives neither banner nor cards, and shown()
    // is then false. Two listed companies that both fail the check give the banner.
    if (!facts.companies.isEmpty() && view.cards.isEmpty()) {
        view.noMatch = QStringLiteral("No open Tally company matches your Kovra firm \"%1\".")
                           .arg(facts.firmName.value_or(QString()));
    }
    return view;
}

// The list is built at the first call and shared afterwards. Keep intervalCount equal to the
// number of rows: a larger count would add blank entries of 0 minutes.
const std::array<IntervalChoice, intervalCount>& intervalChoices() {
    static const std::array<IntervalChoice, intervalCount> choices{{
        {.minutes = 0, .label = QStringLiteral("never")},
        {.minutes = 2, .label = QStringLiteral("2 min")},
        {.minutes = 5, .label = QStringLiteral("5 min")},
        {.minutes = 10, .label = QStringLiteral("10 min")},
        {.minutes = 30, .label = QStringLiteral("30 min")},
    }};
    return choices;
}

RunButtonsView runButtonsView(const StatusFacts& facts) {
    // While the firm is known to have two-way sync off, the write says beforehand why it cannot run.
    const bool twoWayOff = facts.twoWay && !facts.twoWay->enabled;
    // Shown and enabled are decided apart: the firm check decides whether the buttons are there,
    // and a run or short operation greys them without hiding them.
    return {.runsShown = selectedPasses(facts),
            .linkOldShown = selectedPasses(facts) && twoWayOn(facts),
            .runsEnabled = free(facts),
            .syncText = facts.syncing ? QStringLiteral("Syncing...") : QStringLiteral("Tally to Kovra"),
            .pullToolTip = twoWayOff ? AppController::twoWayOffText : QString(),
            .branch = branchChoice(facts),
            .interval = facts.interval};
}

TwoWayView twoWayView(const StatusFacts& facts) {
    if (!facts.twoWay) {
        return {};
    }
    return {.shown = true,
            .on = facts.twoWay->enabled,
            .enabled = free(facts),
            .sentence = twoWaySentence(*facts.twoWay)};
}

ProgressView progressView(const StatusFacts& facts) {
    // Both are needed: progress without a running sync is not shown, nor is a sync that has no
    // progress yet.
    if (!facts.syncing || !facts.progress) {
        return {};
    }
    const RunProgress& progress = *facts.progress;
    ProgressView view{.shown = true, .text = progressText(progress), .months = std::nullopt};
    // A total of 0 means that the months are not counted yet; months then stays absent.
    if (progress.monthsTotal > 0) {
        view.months = MonthBar{
            .done = std::min(progress.monthsDone, progress.monthsTotal),
            .total = progress.monthsTotal,
            .text =
                QStringLiteral("%1 of %2 months done").arg(progress.monthsDone).arg(progress.monthsTotal)};
    }
    return view;
}

// Up to 15 problems are listed in full with no closing line. With 18, the first 15 are listed and
// the line says "and 3 more".
ProblemLines problemLines(const QStringList& problems) {
    ProblemLines lines;
    for (const QString& problem : problems.mid(0, ProblemLines::shownAtMost)) {
        lines.shown.append(QStringLiteral("- ") + problem);
    }
    if (problems.size() > ProblemLines::shownAtMost) {
        lines.more = QStringLiteral("and %1 more. Press \"Copy report\" to see all of them.")
                         .arg(problems.size() - ProblemLines::shownAtMost);
    }
    return lines;
}

LastRunsView lastRunsView(const StatusFacts& facts) {
    LastRunsView view;
    // The stopped write and the last sync are independent, so either banner can show without the
    // other.
    if (facts.writeStop) {
        view.writeStop = run_words::writeStopText(*facts.writeStop);
    }
    if (const std::optional<SyncSummary>& summary = facts.lastSummary) {
        const QString when = facts.lastSyncAt ? theme::shortTimeText(*facts.lastSyncAt) : QString();
        // One arg call for both values keeps a percent sign in the summary from being taken for a
        // placeholder.
        view.lastSync =
            Banner{.text = QStringLiteral("Last sync %1: %2").arg(when, run_words::summaryText(*summary)),
                   .colour = statusColour(summary->status)};
        view.problems = problemLines(summary->problems);
    }
    return view;
}

ReportButtonsView reportButtonsView(const StatusFacts& facts, bool detailsShown) {
    return {.shown = facts.logHasLines || facts.lastSummary.has_value(),
            .detailsText = detailsShown ? QStringLiteral("Hide details") : QStringLiteral("Show details")};
}

SyncView syncView(const StatusFacts& facts, bool detailsShown) {
    // The report buttons are set before the permission check, so they survive the early return and
    // a user who may not sync can still reach the log.
    SyncView view{.report = reportButtonsView(facts, detailsShown)};
    if (!facts.mayApprove) {
        view.ownerOnly = QStringLiteral(
            "Only an Owner or Partner can use Quillset. Sign out and sign in with such a login.");
        // The other parts keep their defaults, which hide them, so the sentence stands alone above
        // the report buttons.
        return view;
    }
    view.runButtons = runButtonsView(facts);
    view.twoWay = twoWayView(facts);
    // Counts of zero still give the line; only unknown counts leave it out.
    if (facts.waiting) {
        view.waiting = QStringLiteral("Waiting for approval: %1. Approved, to write into Tally: %2.")
                           .arg(facts.waiting->pending)
                           .arg(facts.waiting->approved);
    }
    if (facts.selected) {
        // Absent when the company passes. The same nameProblem hides the run buttons, so the
        // banner stands where they would be.
        view.firmCheck = facts.selected->nameProblem;
    }
    view.progress = progressView(facts);
    view.lastRuns = lastRunsView(facts);
    return view;
}

// startOn is passed on even when the start option is not offered, so the caller must look at
// startShown first.
BackgroundView backgroundView(const StatusFacts& facts) {
    return {.notificationsOn = facts.notificationsOn,
            .startShown = facts.startAtSignInOffered,
            .startOn = facts.startAtSignIn};
}

} // namespace status_rules
