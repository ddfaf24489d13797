#pragma once

#include "api/kovra_json.h"

#include <QString>

#include <optional>

// The display text of a value that the service sends as a time stamp. A whole number of at least
// 100,000,000,000 is milliseconds since 1970 (UTC), shown in local time as "dd MMM yyyy" when it falls on a
// whole day and "dd MMM yyyy HH:mm" otherwise; anything else comes back as its text, and an absent value as
// "-".
[[nodiscard]] QString serverTime(const std::optional<QString>& value);
// The same for a value of a service row: null is absent, a text is taken as it is, and any other value in
// its JSON form.
[[nodiscard]] QString serverTime(const Json& value);
