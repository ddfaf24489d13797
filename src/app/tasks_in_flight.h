#pragma once

#include "common/task.h"

#include <QScopeGuard>
#include <QString>

// The application's operations that have not ended yet, whoever started them: a screen starts them
// without waiting, and whoever ends the application waits until none is in flight, so that none resumes
// into parts that have gone.
class TasksInFlight {
public:
    [[nodiscard]] int count() const { return inFlight; }

    // Counts the calling operation for as long as the guard lives in its frame.
    [[nodiscard]] auto counted() {
        ++inFlight;
        return qScopeGuard([this] { --inFlight; });
    }

    // Starts a task that nobody awaits, counted until it ends; a failure that escapes it goes to the
    // diagnostic log under the description.
    void startCounted(Task<> task, const QString& description);

private:
    [[nodiscard]] Task<> countedRun(Task<> task);

    int inFlight = 0;
};
