#pragma once

#include "common/task.h"

#include <QString>
#include <QStringList>

// "quillset-cli write-back": writes the entries approved on the service into the chosen company in Tally,
// as the window's "Kovra to Tally" does. Prints the log lines as they come, then one JSON object per
// outcome with the members "amount", "date", "kind", "name", "result" and "warning", all text. arguments
// start after "write-back". Completes with the exit status: 0 when every result is "written" (or there was
// nothing to write), 2 when any other result came, 1 when the write stopped or did not start; 2 also for a
// mistake in the command line.
[[nodiscard]] Task<int> runWriteBackCommand(QStringList arguments);

// The usage line of the command.
[[nodiscard]] QString writeBackUsage();
