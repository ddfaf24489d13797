#pragma once

#include "app/app_controller.h"
#include "sync/sync_summary.h"

#include <QString>

// How the window words the end of a run for the user. The log and the report keep the summary's own text
// form, the reason of a stop in parentheses; the window says the cause of a stop as a sentence of its own,
// so that no reason that has parentheses of its own ends up inside another pair.
namespace run_words {

// "failed: 0 groups, 0 ledgers, 0 vouchers, 1 error. Tally did not answer in time while reading the
// entries of Aug 2026 from Tally."
[[nodiscard]] QString summaryText(const SyncSummary& summary);

// "Kovra to Tally stopped at 31 Dec 14:05: Two-way sync is off for this firm"
[[nodiscard]] QString writeStopText(const AppController::WriteStop& stop);

} // namespace run_words
