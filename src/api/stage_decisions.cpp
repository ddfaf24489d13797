/*
 * Decides which staged entries may be decided, recognises answers that were not carried out, and
 * sums those up in one text. notDoneText applies notDone to each answer, so the count and the
 * messages rest on the same rule.
 */
#include "api/stage_decisions.h"

#include <QRegularExpression>
#include <QStringList>

namespace stage_decisions {

bool decidable(const StagedEntry& entry) {
    return entry.id && (entry.status == QLatin1String("Pending") || entry.status == QLatin1String("Failed"));
}

bool notDone(const StagedEntry& answer) {
    // Built once and reused. Digits and lower case break the code: "NO_ID: x" matches, "Error: x"
    // does not.
    static const QRegularExpression coded(QStringLiteral("^[A-Z_]+:"));
    return answer.status == QLatin1String("Failed") ||
           coded.match(answer.message.value_or(QString())).hasMatch();
}

std::optional<QString> notDoneText(const QList<StagedEntry>& answers) {
    QStringList messages;
    qsizetype count = 0;
    for (const StagedEntry& answer : answers) {
        if (!notDone(answer)) {
            continue;
        }
        ++count;
        const QString message = answer.message.value_or(QString());
        // Repeats still count: two failures sharing a message among three answers give "2 of 3 not
        // done. " and that message once.
        if (!messages.contains(message)) {
            messages.append(message);
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return QStringLiteral("%1 of %2 not done. ").arg(count).arg(answers.size()) +
           messages.join(QStringLiteral("  "));
}

} // namespace stage_decisions
