#pragma once

#include "common/task.h"

#include <QString>
#include <QStringList>

// "quillset-cli link-old [--apply]": asks the service to link the chosen company's entries that were
// synced before linking existed; without --apply it only counts what it would link. Prints the counts as
// one JSON object, then each row the service gave as one object a line. arguments start after "link-old".
// Completes with the exit status: 0 when the service answered, 1 otherwise, 2 for a mistake in the command
// line.
[[nodiscard]] Task<int> runLinkOldCommand(QStringList arguments);

// The usage line of the command.
[[nodiscard]] QString linkOldUsage();
