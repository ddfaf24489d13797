#pragma once

#include <QList>
#include <QString>

#include <optional>

// The rules of an agent that keeps working with its window closed: what closing the window and quitting
// do, which changes of the agent's state the user is told of in a notification, and when the icon in the
// notification area carries a mark. Pure functions of the state they are given, so that the window and
// its tests apply the same rules.
namespace background {

// Who asked for a sync run.
enum class RunOrigin { user, timer, webPage };

// How a sync run ended: as its summary says, or skipped before it began (the company is not open, fails
// the firm check, Tally cannot be reached), or refused because another Quillset was working on the company.
enum class RunOutcome { success, partial, failed, skipped, refused };

// The end of one sync run the controller was asked for; serial grows by one with every run that ends.
struct RunEnd {
    qint64 serial = 0;
    RunOrigin origin = RunOrigin::user;
    RunOutcome outcome = RunOutcome::success;
    // Why the run stopped or was skipped; absent when it ran to its end.
    std::optional<QString> reason;
    // What the user reads about it: the reason, else the first problem, else the counts.
    QString text;
    bool operator==(const RunEnd&) const = default;
};

// What the rules look at of the agent.
struct AgentFacts {
    bool signedIn = false;
    // Why the service ended the session, while signed out because it did; absent after the user's own
    // sign-out.
    std::optional<QString> sessionEnd;
    // The selected company's name, as the user knows it.
    QString company;
    std::optional<RunEnd> lastRun;
    // Staged entries of the company waiting for a decision, when they have been read.
    std::optional<qint64> pending;
};

// Where a click on a notification takes the user.
enum class NoticeTarget { status, approvals, signIn };

struct Notice {
    QString title;
    QString text;
    NoticeTarget target = NoticeTarget::status;
    bool operator==(const Notice&) const = default;
};

// What the rules remember between two looks at the agent, so that a state is told once.
struct NoticeMemory {
    qint64 runSeen = 0;
    // The outcome and reason last told, or seen by the user in the window; absent after a success.
    std::optional<std::pair<RunOutcome, std::optional<QString>>> runTold;
    // The pending count last seen in this session; absent before the first reading, which counts from none.
    std::optional<qint64> pendingSeen;
    bool sessionEndTold = false;
};

// The notices that the change from what memory holds to facts calls for, with memory brought up to date.
// A run that the timer or the web page started and that did not succeed is told, unless the last run
// ended the same way; a run the user started is not told (the window shows it) but counts as seen. More
// entries waiting than at the last reading of the session is told, the first reading of a session that
// finds entries waiting too. The end of
// a session by the service is told once. Switched off, nothing is told and memory still follows facts,
// so that switching on again does not tell old news.
[[nodiscard]] QList<Notice> noticesFor(NoticeMemory& memory, const AgentFacts& facts, bool switchedOn);

// The icon carries a mark while the last run failed or entries wait for approval.
[[nodiscard]] bool iconMarked(const AgentFacts& facts);

// What closing the window does.
enum class CloseStep {
    // The window hides; the agent keeps working and its icon stays in the notification area.
    hide,
    // The program ends at once.
    end,
    // A run is going on: the user is asked first, and the program ends once the run is over.
    askThenEnd,
};

// Signed in with a notification area to come back from, closing only hides the window; otherwise it ends
// the program, as "Quit" does.
[[nodiscard]] CloseStep closeStep(bool signedIn, bool trayAvailable, bool running);
// "Quit": the program ends, after asking when a run is going on.
[[nodiscard]] CloseStep quitStep(bool running);

// The one notice that says, the first time the window is closed, that the agent goes on.
[[nodiscard]] Notice backgroundNotice();

} // namespace background
