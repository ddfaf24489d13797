#pragma once

#include "api/staged_entry.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of deciding staged entries, shared by every front end: which entries can be decided, and which
// answers of a decision mean that the service did not do the entry.
namespace stage_decisions {

// The most entries the agent decides in one call.
inline constexpr qsizetype mostIds = 500;

// Pending or Failed, with a stage id that reads as an integer.
[[nodiscard]] bool decidable(const StagedEntry& entry);
// The service answered the entry as Failed, or with a message that starts with a code ("NOT_FOUND: ...").
[[nodiscard]] bool notDone(const StagedEntry& answer);
// "<n> of <m> not done. " and the distinct messages of those entries, two spaces apart; absent when the
// service did every entry.
[[nodiscard]] std::optional<QString> notDoneText(const QList<StagedEntry>& answers);

} // namespace stage_decisions
