#pragma once

#include "request_fields.h"

namespace kovrasim {

// The demo firm's books for the Tally simulator's demo company of the same name, in the seed's form, so
// that its journals, contras, bills, receipts and payments can be proposed from the first run on.
struct DemoBooks {
    // Account groups that the company's ledgers need beyond the given ones, with their natures.
    Json accountGroups = Json::array();
    // An account for every ledger, filed where the agent looks for it: customers under "Client",
    // suppliers under "Vendor", every other ledger under its Tally group.
    Json accounts = Json::array();
    // The invoices of the bills of the company's first three months, so that receipts and payments that
    // settle them link; later bills have none.
    Json invoices = Json::array();
};

// The books of the demo company. A group that the firm does not have in `groups` (seed form, each with
// its "nature") is added with the nature of its nearest Tally ancestor that the firm has.
[[nodiscard]] DemoBooks demoBooks(const Json& groups);

} // namespace kovrasim
