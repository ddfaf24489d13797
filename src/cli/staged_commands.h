#pragma once

#include "common/task.h"

#include <QString>
#include <QStringList>

// "quillset-cli staged list|counts|decide": the company's staged entries on the service, listed page by
// page, counted and decided, for the company chosen as "sync" chooses it. arguments start after "staged".
// Completes with the exit status: 0 when every call succeeded and the service did every decided entry, 1
// otherwise, 2 for a mistake in the command line.
[[nodiscard]] Task<int> runStagedCommand(QStringList arguments);

// The usage lines of the commands.
[[nodiscard]] QString stagedUsage();
