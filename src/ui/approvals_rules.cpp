/*
 * Turns staged entries and the service's JSON rows into the words shown for approvals, and picks
 * which entries can be ticked. Nothing here changes state: each function works from its arguments
 * and a few constant strings. For a payload, payloadLines() walks the array and has the helpers of
 * the unnamed namespace give the account, the detail and the amount of each line, which it joins
 * with one separator. outcomeText() works on the answer to a decision instead, parsing its rows
 * into StagedEntry before wording them.
 */
#include "ui/approvals_rules.h"

#include "api/stage_decisions.h"
#include "ui/figures.h"
#include "ui/server_time.h"

using kovra_json::member;
using kovra_json::textOf;

namespace approvals_rules {

namespace {

// Statuses are compared by exact spelling, and the same spelling is the key into the counts, so
// these must stay as the service writes them even where the label differs.
const QString pending = QStringLiteral("Pending");
const QString failed = QStringLiteral("Failed");
const QString separator = QStringLiteral("  ·  ");

// An id that does not parse, or that has no name in the map, still gives a text: 42 without a name
// shows as "Account 42". Lines can therefore be drawn before the names have arrived.
QString accountText(const Json& accountId, const QMap<qint64, QString>& accountNames) {
    if (const std::optional<qint64> id = kovra_json::parsedInt(accountId)) {
        if (const auto name = accountNames.find(*id); name != accountNames.end()) {
            return *name;
        }
    }
    return QStringLiteral("Account ") + textOf(accountId);
}

// The detail of a bill line in an accountant's words: "2 Nos × 500.00  ·  GST 18 %"; entries the detail
// has beyond those show as "<key> <value>"; a detail that is not an object shows as its text.
QString descriptionText(const Json& description) {
    if (!description.is_object()) {
        return textOf(description);
    }
    // Only a JSON number counts here. A quantity sent as the string "2" gives nothing and turns up
    // among the other entries further down.
    const auto numberAt = [&description](std::string_view key) -> std::optional<double> {
        const Json& value = member(description, key);
        return value.is_number() ? std::optional(value.get<double>()) : std::nullopt;
    };
    QStringList parts;
    QString quantity;
    if (const std::optional<double> count = numberAt("quantity")) {
        quantity = figures::plainNumber(*count);
        // The unit is looked at only once there is a quantity to stand behind, and a blank one is
        // dropped so that no stray space is left.
        if (const std::optional<QString> unit = kovra_json::optionalText(member(description, "uom"));
            unit && !unit->trimmed().isEmpty()) {
            quantity += u' ' + *unit;
        }
    }
    // Price and quantity share one part when both are there; either one alone becomes a part of
    // its own, without the multiplication sign.
    const std::optional<double> price = numberAt("unitPrice");
    if (!quantity.isEmpty() && price) {
        parts.append(quantity + QStringLiteral(" × ") + figures::amount(*price));
    } else if (!quantity.isEmpty()) {
        parts.append(quantity);
    } else if (price) {
        parts.append(figures::amount(*price));
    }
    if (const std::optional<double> rate = numberAt("gstRate")) {
        parts.append(QStringLiteral("GST %1 %").arg(figures::plainNumber(*rate)));
    }
    QStringList others;
    for (const auto& [key, value] : description.items()) {
        const bool known =
            key == "quantity" || key == "uom" || key == "unitPrice" || key == "gstRate" || key == "total";
        // Quantity, unitPrice and gstRate count as shown only when they were numbers, since
        // numberAt() passed over anything else; a gstRate of "exempt" is thus listed by its key
        // instead of being lost. The uom and total keys are left out whatever their type, the
        // total being used by amountText().
        const bool shownAbove = known && (key == "uom" || key == "total" || value.is_number());
        if (!value.is_null() && !shownAbove) {
            others.append(QString::fromStdString(key) + u' ' + serverTime(value));
        }
    }
    if (!others.isEmpty()) {
        parts.append(others.join(QStringLiteral(", ")));
    }
    return parts.join(separator);
}

// "Dr <debit>", "Cr <credit>" or the amount, grouped the Indian way; a bill line without an amount of its
// own shows the total of its detail.
QString amountText(const Json& line) {
    // The first value that is not null wins, in the order debit, credit, amount, total of the
    // detail. A line with a null debit and a credit of 500 therefore goes on to the "Cr" branch.
    if (const Json& debit = member(line, "debit"); !debit.is_null()) {
        return QStringLiteral("Dr ") + figures::amountOrAsSent(debit);
    }
    if (const Json& credit = member(line, "credit"); !credit.is_null()) {
        return QStringLiteral("Cr ") + figures::amountOrAsSent(credit);
    }
    if (const Json& amount = member(line, "amount"); !amount.is_null()) {
        return figures::amountOrAsSent(amount);
    }
    if (const Json& total = member(member(line, "description"), "total"); !total.is_null()) {
        return figures::amountOrAsSent(total);
    }
    return QStringLiteral("-");
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. Keep
// filterCount equal to the number of choices: a larger count would add a blank choice whose absent
// status means all.
const std::array<FilterChoice, filterCount>& filterChoices() {
    static const std::array<FilterChoice, filterCount> choices = {
        FilterChoice{pending, QStringLiteral("filterPending")},
        FilterChoice{QStringLiteral("Approved"), QStringLiteral("filterApproved")},
        FilterChoice{failed, QStringLiteral("filterFailed")},
        FilterChoice{QStringLiteral("Applied"), QStringLiteral("filterApplied")},
        FilterChoice{QStringLiteral("Rejected"), QStringLiteral("filterRejected")},
        FilterChoice{std::nullopt, QStringLiteral("filterAll")},
    };
    return choices;
}

// The count is looked up by the service's status, not by the label: "Pending" with a count of 3
// becomes "Waiting (3)".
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
    return QStringLiteral("Post");
}

QList<qint64> tickableIds(const QList<StagedEntry>& entries) {
    QList<qint64> ids;
    for (const StagedEntry& entry : entries) {
        // The limit applies to ids already taken, not to entries looked at, so undecidable entries
        // use up no room.
        if (ids.size() == stage_decisions::mostIds) {
            break;
        }
        // The id is dereferenced without a check of its own, so decidable() must hold only for
        // entries that have one.
        if (stage_decisions::decidable(entry)) {
            ids.append(*entry.id);
        }
    }
    return ids;
}

QString headline(const StagedEntry& entry) {
    const QString dot = QStringLiteral(" · ");
    return entry.kind + dot + actionName(entry.action) + dot + entry.status;
}

QString origin(const Json& row) {
    // Any direction other than "to_tally", a missing one included, reads as Tally to Kovra.
    const bool toTally = member(row, "direction") == "to_tally";
    return (toTally ? QStringLiteral("Kovra → Tally") : QStringLiteral("Tally → Kovra")) +
           QStringLiteral(" · proposed ") + serverTime(member(row, "proposed_at"));
}

QStringList payloadLines(const Json& payload, const QMap<qint64, QString>& accountNames) {
    QStringList texts;
    const Json& lines = member(payload, "lines");
    // Without an array there are no texts, and elements that are not objects are skipped, so the
    // result can be shorter than the array and its positions need not match.
    if (!lines.is_array()) {
        return texts;
    }
    for (const Json& line : lines) {
        if (!line.is_object()) {
            continue;
        }
        QStringList parts{accountText(member(line, "accountId"), accountNames)};
        if (const Json& description = member(line, "description"); !description.is_null()) {
            // An empty detail adds no part, which keeps two separators from standing side by side.
            if (QString detail = descriptionText(description); !detail.isEmpty()) {
                parts.append(std::move(detail));
            }
        }
        parts.append(amountText(line));
        texts.append(parts.join(separator));
    }
    return texts;
}

std::optional<QString> totalText(const Json& payload) {
    const Json& total = member(payload, "total");
    if (total.is_null()) {
        return std::nullopt;
    }
    return QStringLiteral("Total ") + figures::amountOrAsSent(total);
}

QString approveLabel(const StagedEntry& entry) {
    return entry.status == failed ? QStringLiteral("Approve again") : QStringLiteral("Approve");
}

bool offersReject(const StagedEntry& entry) {
    return entry.status == pending;
}

QString objectText(qsizetype count) {
    return count == 1 ? QStringLiteral("this entry") : QStringLiteral("%1 entries").arg(count);
}

QString outcomeText(const QList<Json>& answerRows, StageDecision decision) {
    QList<StagedEntry> answers;
    // The rows are parsed first because notDoneText() judges entries, not JSON.
    for (const Json& row : answerRows) {
        answers.append(StagedEntry::fromRow(row));
    }
    // A text about what was not done replaces the count altogether. Otherwise the number is that
    // of the rows answered, not of the ids sent: three rows after an approval give "3 approved.".
    if (std::optional<QString> problems = stage_decisions::notDoneText(answers)) {
        return *std::move(problems);
    }
    return QStringLiteral("%1 %2.")
        .arg(answers.size())
        .arg(decision == StageDecision::approve ? QStringLiteral("approved") : QStringLiteral("rejected"));
}

} // namespace approvals_rules
