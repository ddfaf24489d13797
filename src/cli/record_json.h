#pragma once

#include "tally/tally_models.h"

#include <nlohmann/json.hpp>

// The records as JSON objects for the command line: every field under its own name, an absent value as
// null, dates as YYYY-MM-DD.
namespace record_json {

[[nodiscard]] nlohmann::ordered_json text(const QString& value);
[[nodiscard]] nlohmann::ordered_json text(const std::optional<QString>& value);

[[nodiscard]] nlohmann::ordered_json company(const TallyCompany& company);
[[nodiscard]] nlohmann::ordered_json group(const TallyGroup& group);
[[nodiscard]] nlohmann::ordered_json ledger(const TallyLedger& ledger);
[[nodiscard]] nlohmann::ordered_json voucher(const TallyVoucher& voucher);

} // namespace record_json
