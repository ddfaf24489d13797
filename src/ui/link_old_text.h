#pragma once

#include "api/kovra_json.h"
#include "api/staged_entry.h"

#include <QString>

// The texts of the preview of linking old entries, from the service's counts and rows.
namespace link_old_text {

// Entries that linking would link: candidates less duplicates and conflicts.
[[nodiscard]] qint64 toLink(const BackfillResult& result);

// A count as the service sent it, or "0" when it sent none.
[[nodiscard]] QString countAsSent(const Json& counts, std::string_view name);

// "Entries synced the old way: <candidates>. To link: <to-link>. Duplicates: <duplicate>. Conflicts:
// <conflict>."
[[nodiscard]] QString summary(const BackfillResult& result);

// One row of the preview: its values in the row's order, less nulls and GUIDs, each as a service time
// stamp is shown, joined with a middle dot.
[[nodiscard]] QString rowText(const Json& row);

} // namespace link_old_text
