/*
 * Turns staged entries and their JSON rows into the labels, lines and choices of an approvals
 * view. The functions keep no state between calls: each builds its result from its arguments and
 * the constant texts here. An entry's payload goes through payloadLines, which builds each line
 * from the account, description and amount helpers, while totalText reads the total separately.
 * Once a decision is answered, outcomeText turns the returned rows into one message.
 */
#include "ui/approvals_rules.h"

#include "api/stage_decisions.h"
#include "ui/server_time.h"

using kovra_json::member;
using kovra_json::textOf;

namespace approvals_rules {

namespace {

// Compared exactly, case included, with the status of an entry, so these are data values and not
// display wording; filterLabel does the rewording.
const QString pending = QStringLiteral("Pending");
const QString failed = QStringLiteral("Failed");

// An id that does not parse and one that parses but has no known name both fall back to the raw
// id, so a line never loses its account.
QString accountText(const Json& accountId, const QMap<qint64, QString>& accountNames) {
    if (const std::optional<qint64> id = kovra_json::parsedInt(accountId)) {
        if (const auto name = accountNames.find(*id); name != accountNames.end()) {
            return *name;
        }
    }
    return QStringLiteral("Account ") + textOf(accountId);
}

// A description object shows its filled entries; anything else shows as its text.
QString descriptionText(const Json& description) {
    if (!description.is_object()) {
        return textOf(description);
    }
    // Null entries are dropped, so an object holding nothing else gives an empty text.
    QStringList entries;
    for (const auto& [key, value] : description.items()) {
        if (!value.is_null()) {
            entries.append(QString::fromStdString(key) + u' ' + serverTime(value));
        }
    }
    return entries.join(QStringLiteral(", "));
}

// The first non-null field wins, in the order debit, credit, amount. The test is for null and not
// for zero, so a zero debit is still shown as Dr.
QString amountText(const Json& line) {
    if (const Json& debit = member(line, "debit"); !debit.is_null()) {
        return QStringLiteral("Dr ") + textOf(debit);
    }
    if (const Json& credit = member(line, "credit"); !credit.is_null()) {
        return QStringLiteral("Cr ") + textOf(credit);
    }
    if (const Json& amount = member(line, "amount"); !amount.is_null()) {
        return textOf(amount);
    }
    return QStringLiteral("-");
}

} // namespace

// Built on the first call from pending and failed, so it must not be called while another file's
// globals are still being initialised. The choice without a status stands for no filter.
const std::array<FilterChoice, 5>& filterChoices() {
    static const std::array<FilterChoice, 5> choices = {
        FilterChoice{pending, QStringLiteral("filterPending")},
        FilterChoice{failed, QStringLiteral("filterFailed")},
        FilterChoice{QStringLiteral("Applied"), QStringLiteral("filterApplied")},
        FilterChoice{QStringLiteral("Rejected"), QStringLiteral("filterRejected")},
        FilterChoice{std::nullopt, QStringLiteral("filterAll")},
    };
    return choices;
}

// A status missing from counts shows as 0. With Pending counted 3 times the label is "Waiting
// (3)"; Failed keeps its own name.
QString filterLabel(const std::optional<QString>& status, const QMap<QString, qint64>& counts) {
    if (!status) {
        return QStringLiteral("All");
    }
    const QString name = *status == pending                    ? QStringLiteral("Waiting")
                         : *status == QLatin1String("Applied") ? QStringLiteral("Done")
                                                               : *status;
    return QStringLiteral("%1 (%2)").arg(name).arg(counts.value(*status, 0));
}

QString actionName(const QString& action) {
    if (action == QLatin1String("void")) {
        return QStringLiteral("Void");
    }
    if (action == QLatin1String("contact")) {
        return QStringLiteral("Contact details");
    }
    if (action == QLatin1String("details")) {
        return QStringLiteral("Party details");
    }
    // Any action not matched above, an empty one included, reads as a posting.
    return QStringLiteral("Post");
}

// Keeps the order of the entries and stops at mostIds. Entries that cannot be decided do not use
// up the limit, and id is dereferenced only after decidable has accepted the entry.
QList<qint64> tickableIds(const QList<StagedEntry>& entries) {
    QList<qint64> ids;
    for (const StagedEntry& entry : entries) {
        if (ids.size() == stage_decisions::mostIds) {
            break;
        }
        if (stage_decisions::decidable(entry)) {
            ids.append(*entry.id);
        }
    }
    return ids;
}

// Shows the status as stored, so a pending entry reads "Pending" here but "Waiting" in its filter.
QString headline(const StagedEntry& entry) {
    const QString dot = QStringLiteral(" · ");
    return entry.kind + dot + actionName(entry.action) + dot + entry.status;
}

QString origin(const Json& row) {
    // Any other direction, null included, reads as coming from Tally.
    const bool toTally = member(row, "direction") == "to_tally";
    return (toTally ? QStringLiteral("Kovra → Tally") : QStringLiteral("Tally → Kovra")) +
           QStringLiteral(" · proposed ") + serverTime(member(row, "proposed_at"));
}

// Gives one text per object in the array and skips other elements, so the result can be shorter
// than the array. An account named Cash with no description and a credit of 500 gives "Cash  ·  Cr
// 500".
QStringList payloadLines(const Json& payload, const QMap<qint64, QString>& accountNames) {
    QStringList texts;
    const Json& lines = member(payload, "lines");
    if (!lines.is_array()) {
        return texts;
    }
    for (const Json& line : lines) {
        if (!line.is_object()) {
            continue;
        }
        QStringList parts{accountText(member(line, "accountId"), accountNames)};
        if (const Json& description = member(line, "description"); !description.is_null()) {
            parts.append(descriptionText(description));
        }
        parts.append(amountText(line));
        texts.append(parts.join(QStringLiteral("  ·  ")));
    }
    return texts;
}

std::optional<QString> totalText(const Json& payload) {
    const Json& total = member(payload, "total");
    if (total.is_null()) {
        return std::nullopt;
    }
    return QStringLiteral("Total ") + textOf(total);
}

QString approveLabel(const StagedEntry& entry) {
    return entry.status == failed ? QStringLiteral("Approve again") : QStringLiteral("Approve");
}

// Narrower than approval: a failed entry gets the "Approve again" label but no reject.
bool offersReject(const StagedEntry& entry) {
    return entry.status == pending;
}

QString objectText(qsizetype count) {
    return count == 1 ? QStringLiteral("this entry") : QStringLiteral("%1 entries").arg(count);
}

QString outcomeText(const QList<Json>& answerRows, StageDecision decision) {
    QList<StagedEntry> answers;
    for (const Json& row : answerRows) {
        answers.append(StagedEntry::fromRow(row));
    }
    // Reported problems replace the success message entirely, so a partly successful batch shows
    // no approved or rejected count from here.
    if (std::optional<QString> problems = stage_decisions::notDoneText(answers)) {
        return *std::move(problems);
    }
    return QStringLiteral("%1 %2.")
        .arg(answers.size())
        .arg(decision == StageDecision::approve ? QStringLiteral("approved") : QStringLiteral("rejected"));
}

} // namespace approvals_rules
