#pragma once

#include "api/kovra_json.h"
#include "api/staged_entry.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the approvals screen shows and offers, as pure functions of the entries and the service's answers,
// so that every text can be tried without a window.
namespace approvals_rules {

// A choice of the status filter: the status it shows (absent for every status) and the name of its control.
struct FilterChoice {
    std::optional<QString> status;
    QString objectName;
};

inline constexpr std::size_t filterCount = 6;

// The choices in the order they are offered: Pending, Approved (approved and waiting to be carried out,
// which no other choice but all would show), Failed, Applied, Rejected and all.
[[nodiscard]] const std::array<FilterChoice, filterCount>& filterChoices();
// "Waiting (<n>)", "Approved (<n>)", "Failed (<n>)", "Done (<n>)", "Rejected (<n>)" or "All"; a status the
// service did not count has 0.
[[nodiscard]] QString filterLabel(const std::optional<QString>& status, const QMap<QString, qint64>& counts);

// "Void", "Contact details", "Party details", or "Post" for any other action.
[[nodiscard]] QString actionName(const QString& action);
// The ids of the decidable entries in their order, at most the first stage_decisions::mostIds.
[[nodiscard]] QList<qint64> tickableIds(const QList<StagedEntry>& entries);

// "<kind> · <action name> · <status>".
[[nodiscard]] QString headline(const StagedEntry& entry);
// "Kovra → Tally" or "Tally → Kovra", " · proposed " and the time of the proposal, from the row as the
// service sent it, since an absent time shows differently from an empty one.
[[nodiscard]] QString origin(const Json& row);
// One text per object of the payload's "lines": the account, the detail of a bill line in an accountant's
// words ("2 Nos × 500.00  ·  GST 18 %") and the amount in Indian digit grouping.
[[nodiscard]] QStringList payloadLines(const Json& payload, const QMap<qint64, QString>& accountNames);
// "Total <total>" when the payload has a total, the total grouped the Indian way.
[[nodiscard]] std::optional<QString> totalText(const Json& payload);
// "Approve", or "Approve again" for an entry whose carrying out failed.
[[nodiscard]] QString approveLabel(const StagedEntry& entry);
// Only a waiting entry can be rejected.
[[nodiscard]] bool offersReject(const StagedEntry& entry);

// "this entry" for one id, else "<n> entries".
[[nodiscard]] QString objectText(qsizetype count);
// The banner after a decision: what the service did not do, or "<n> approved." / "<n> rejected.".
[[nodiscard]] QString outcomeText(const QList<Json>& answerRows, StageDecision decision);

} // namespace approvals_rules
