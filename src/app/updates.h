#pragma once

#include "app/tasks_in_flight.h"
#include "app/update_check.h"
#include "app/work_state.h"
#include "common/task.h"

#include <QObject>

#include <functional>
#include <optional>

// The newer version that the download area offers, and its installation: the check after sign-in and
// daily, "Later", and "Update now", which ends the program once the installer runs.
class Updates : public QObject {
    Q_OBJECT
public:
    // Ends the program with the exit code; the default leaves the event loop, so main returns the code.
    using ProgramEnd = std::function<void(int exitCode)>;

    Updates(WorkState& work, TasksInFlight& tasks);

    // Absent: the agent never looks for updates (the command line, which support staff script, does not).
    void setSource(std::optional<UpdateSource> source) { updateSource = std::move(source); }
    [[nodiscard]] bool looksForUpdates() const { return updateSource.has_value(); }
    void setInstallOptions(InstallOptions options) { installOptions = std::move(options); }
    void setProgramEnd(ProgramEnd end) { programEnd = std::move(end); }

    [[nodiscard]] const std::optional<Update>& available() const { return offered; }

    [[nodiscard]] Task<> check();
    // True when the installer runs; busy then stays set, for the program is about to end. Refused while
    // an operation or a run goes on.
    [[nodiscard]] Task<bool> install();
    // Hides the offer until the next check.
    void putOff();
    void endProgram(int exitCode);

Q_SIGNALS:
    void updateChanged();

private:
    WorkState& work;
    TasksInFlight& tasks;
    std::optional<UpdateSource> updateSource = UpdateSource{};
    InstallOptions installOptions;
    ProgramEnd programEnd;
    std::optional<Update> offered;
};
