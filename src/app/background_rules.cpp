/*
 * Decides which changes in the agent's state become notifications, whether its icon is marked, and
 * what closing or quitting does. noticesFor hands one set of facts to three rules, each of which
 * compares them with its own part of NoticeMemory, updates that part and returns at most one
 * notice. The icon and closing rules keep no memory and answer from their arguments alone.
 */
#include "app/background_rules.h"

namespace background {

namespace {

// A run is judged once, since its serial is stored before its outcome is looked at. Success clears
// runTold, so the same failure is told again after it; a refused run leaves runTold alone, so
// failed, refused, failed with one reason gives a single notice.
std::optional<Notice> runNotice(NoticeMemory& memory, const AgentFacts& facts) {
    if (!facts.lastRun || facts.lastRun->serial == memory.runSeen) {
        return std::nullopt;
    }
    const RunEnd& run = *facts.lastRun;
    memory.runSeen = run.serial;
    switch (run.outcome) {
    case RunOutcome::success:
        memory.runTold.reset();
        return std::nullopt;
    case RunOutcome::refused:
        // Another Quillset has the company for a while; the next tick tries again.
        return std::nullopt;
    case RunOutcome::partial:
    case RunOutcome::failed:
    case RunOutcome::skipped:
        break;
    }
    // Stored for a run the user started too, so a timer run that then ends with the same outcome
    // and reason stays quiet.
    const std::pair<RunOutcome, std::optional<QString>> state{run.outcome, run.reason};
    const bool toldBefore = memory.runTold == state;
    memory.runTold = state;
    if (toldBefore || run.origin == RunOrigin::user) {
        return std::nullopt;
    }
    QString title;
    if (run.outcome == RunOutcome::failed) {
        title = QStringLiteral("Sync of %1 failed");
    } else if (run.outcome == RunOutcome::partial) {
        title = QStringLiteral("Sync of %1 finished with problems");
    } else {
        title = QStringLiteral("Sync of %1 skipped");
    }
    return Notice{.title = title.arg(facts.company), .text = run.text, .target = NoticeTarget::status};
}

std::optional<Notice> pendingNotice(NoticeMemory& memory, const AgentFacts& facts) {
    if (!facts.signedIn) {
        memory.pendingSeen.reset();
        return std::nullopt;
    }
    if (!facts.pending) {
        return std::nullopt;
    }
    // A drop is stored silently and lowers the bar: readings of 3, 5, 2, 3 give notices for 3, 5
    // and the last 3.
    const qint64 before = memory.pendingSeen.value_or(0);
    memory.pendingSeen = facts.pending;
    if (*facts.pending <= before) {
        return std::nullopt;
    }
    const qint64 count = *facts.pending;
    const QString text = count == 1 ? QStringLiteral("1 entry waits for your approval.")
                                    : QStringLiteral("%1 entries wait for your approval.").arg(count);
    return Notice{.title = QStringLiteral("%1: entries wait for approval").arg(facts.company),
                  .text = text,
                  .target = NoticeTarget::approvals};
}

std::optional<Notice> sessionNotice(NoticeMemory& memory, const AgentFacts& facts) {
    if (facts.signedIn || !facts.sessionEnd) {
        memory.sessionEndTold = false;
        return std::nullopt;
    }
    if (memory.sessionEndTold) {
        return std::nullopt;
    }
    memory.sessionEndTold = true;
    // Both values go in through one arg call, so a %2 inside the session text is not taken for a
    // placeholder.
    return Notice{.title = QStringLiteral("Quillset is signed out of Kovra"),
                  .text =
                      QStringLiteral("%1 Until then %2 is not synced.").arg(*facts.sessionEnd, facts.company),
                  .target = NoticeTarget::signIn};
}

} // namespace

QList<Notice> noticesFor(NoticeMemory& memory, const AgentFacts& facts, bool switchedOn) {
    QList<Notice> notices;
    // The list is built in full before the loop, so switchedOn cannot keep a rule from updating
    // memory.
    for (std::optional<Notice> notice :
         {runNotice(memory, facts), pendingNotice(memory, facts), sessionNotice(memory, facts)}) {
        if (notice && switchedOn) {
            notices.append(std::move(*notice));
        }
    }
    return notices;
}

// A partial or skipped run leaves no mark, and a pending count is ignored while signed out.
bool iconMarked(const AgentFacts& facts) {
    const bool lastFailed = facts.lastRun && facts.lastRun->outcome == RunOutcome::failed;
    return lastFailed || (facts.signedIn && facts.pending.value_or(0) > 0);
}

CloseStep closeStep(bool signedIn, bool trayAvailable, bool running) {
    if (signedIn && trayAvailable) {
        return CloseStep::hide;
    }
    return quitStep(running);
}

CloseStep quitStep(bool running) {
    return running ? CloseStep::askThenEnd : CloseStep::end;
}

Notice backgroundNotice() {
    return Notice{
        .title = QStringLiteral("Quillset"),
        .text = QStringLiteral("Quillset keeps syncing in the background. Quit it from the icon's menu."),
        .target = NoticeTarget::status};
}

} // namespace background
