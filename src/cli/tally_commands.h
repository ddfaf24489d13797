#pragma once

#include "common/task.h"

#include <QString>
#include <QStringList>

// "quillset-cli tally ...": the connection test, exports of one company through the same source the sync
// reads with, and the parsing of a saved reply file. arguments start after "tally". Completes with the
// process's exit status.
[[nodiscard]] Task<int> runTallyCommand(QStringList arguments);

// The usage lines of the commands.
[[nodiscard]] QString tallyUsage();
