#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What the user sees of the work going on: whether a short operation runs (busy: signing in, listing the
// companies, checking the chosen one, installing an update) or a run does (syncing: a sync run or a write
// of approved entries), and the one message shown in red. The flags are plain truth values, tested and set
// before an operation's first wait; only a FlagHold sets them.
class WorkState : public QObject {
    Q_OBJECT
public:
    enum class Flag { busy, syncing };

    using QObject::QObject;

    [[nodiscard]] bool busy() const { return isBusy; }
    [[nodiscard]] bool syncing() const { return isSyncing; }
    [[nodiscard]] const std::optional<QString>& message() const { return shown; }

    void setMessage(std::optional<QString> text);

Q_SIGNALS:
    void busyChanged(bool busy);
    void syncingChanged(bool syncing);
    void messageChanged();

private:
    friend class FlagHold;
    void set(Flag flag, bool on);

    bool isBusy = false;
    bool isSyncing = false;
    std::optional<QString> shown;
};

// Holds one flag of the WorkState set from its construction until it goes: however the operation that
// holds it ends (it returns, throws, or returns early from a coroutine), the flag is clear again. The
// flags are not counted: the end of any holder clears the flag, as the end of any operation always did.
class FlagHold {
public:
    FlagHold(WorkState& state, WorkState::Flag flag);
    ~FlagHold();
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

    // Clears the flag now, before the operation's last words (the log line that tells how a run ended).
    void release();
    // Leaves the flag set for good: the program is about to end, and nothing may start meanwhile.
    void keepSet();

private:
    WorkState& state;
    WorkState::Flag flag;
    bool held = true;
};
