#pragma once

#include "api/staged_entry.h"

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Staged entries as the command line prints them.
namespace staged_json {

// A row of the staging list: every field the agent reads, under the service's name (the stage id as the
// service wrote it, texts as text, absent ones null, the payload as an object), then "decidable".
[[nodiscard]] nlohmann::ordered_json entry(const StagedEntry& entry);
// The service's answer for one decided entry: "stage_id", "stage_status", "message" and "done".
[[nodiscard]] nlohmann::ordered_json decision(const StagedEntry& answer);
// The last line of a page: {"page": n, "nextPage": n + 1 or null, "counts": entries per status}.
[[nodiscard]] nlohmann::ordered_json paging(qint64 page, bool more, const QMap<QString, qint64>& counts);

} // namespace staged_json
