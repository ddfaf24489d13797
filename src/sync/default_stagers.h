#pragma once

#include "sync/sync_engine.h"

// The application's stagers, in the order a run offers each voucher to them: receipts, payments, then
// journals, contras, sales and purchases, each only when its memory is given. They are bound to the run's
// classification of the company, which outlives them.
[[nodiscard]] Stagers defaultStagers(const StagerInputs& inputs);
