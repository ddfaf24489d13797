#pragma once

#include "service_state.h"

#include <stdexcept>
#include <string>

namespace kovrasim {

class SeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The state a seed document sets up. The document:
//   {"pageSize": 50,
//    "firms": [{"name", "billingAccountId", "twoWay", "twoWayReason",
//               "looseNumbers"  (ids and counts written as text),
//               "payloadAsText" (staged payloads listed as JSON text),
//               "replyShapes"   ({endpoint: shape}, the shapes of replyShapeFrom), "branches": [rows as
//               sent], "accountGroups": [{"name", "nature"}], "accounts": [{"name", "group"}], "invoices":
//               [{"kind": "sales"|"purchase", "number", "date", "party", "total",
//                             "lines": [{"debit", "credit"}], "description", "descriptionAsText"}],
//               "entries":  [{"kind": "receipt"|"payment", "party", "date", "amount", "description",
//                             "allocations": [{"invoice", "amount"}] or "notes" (held as given),
//                             "notesKey", "notesAsText"}],
//               "toTally":  [{"kind", "payload", "status", "summary"}]}],
//    "users": [{"userName", "password", "role" (absent or null for none), "firm",
//               "signIn" ("flat", "nested", "rows", "authorize", "list", "business" or "bare")}]}
// A party named by an invoice or entry is the firm's client (sales, receipts) or vendor (purchases,
// payments) of that name, made when the seed has none.
[[nodiscard]] ServiceState loadSeed(const Json& document);

[[nodiscard]] Json readSeedFile(const std::string& path);

// "Kovra Demo Traders" with two-way sync on, its Owner "demo" (password "demo"), a Partner, a Staff user
// who may not approve, a user of another firm, the books of the Tally simulator's demo company of the same
// name (demoBooks) and a few entries made on the service for Tally.
[[nodiscard]] Json demoSeed();

} // namespace kovrasim
