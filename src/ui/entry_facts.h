#pragma once

#include "api/staged_entry.h"

#include <QMap>
#include <QString>
#include <QStringList>

// What a staged entry will write, read from its payload before anyone approves it: the date, number,
// party and amount, the cash or bank account, the branch, the narration, the bills it settles and a new
// party's contact details. Both kinds of payload are read: the proposal the agent sent (account ids, named
// through the service's account names) and the entry the service made for Tally (names as it wrote them).
namespace entry_facts {

// One line per fact that the payload holds, in the order above; none for a payload without them.
[[nodiscard]] QStringList facts(const StagedEntry& entry, const QMap<qint64, QString>& accountNames);

} // namespace entry_facts
