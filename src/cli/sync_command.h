#pragma once

#include "common/task.h"

#include <QString>
#include <QStringList>

// "quillset-cli sync": signs in (the password read from standard input), picks the Tally company and runs
// one sync through the same AppController as the window, printing the activity log as it grows and then
// the run's summary. arguments start after "sync". Completes with the exit status: 0 for a successful run,
// 2 for a partial one, 1 for a failed or skipped run or a failed sign-in; 2 also for a mistake in the
// command line.
[[nodiscard]] Task<int> runSyncCommand(QStringList arguments);

// The usage line of the command.
[[nodiscard]] QString syncUsage();
