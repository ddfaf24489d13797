#include "ui/run_words.h"

#include "common/failures.h"
#include "sync/run_reporter.h"
#include "ui/theme.h"

namespace run_words {

namespace {

// A sentence: its first letter a capital, a full stop at its end.
QString sentence(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?')) {
        text += u'.';
    }
    return text;
}

// What the run was doing when it stopped, from the problem that its stop records last.
std::optional<QString> stageOf(const SyncSummary& summary) {
    const QString opening = QStringLiteral("Stopped while ");
    const QString closing = QStringLiteral(": ") + summary.reason.value_or(QString());
    for (auto problem = summary.problems.crbegin(); problem != summary.problems.crend(); ++problem) {
        if (problem->startsWith(opening) && problem->endsWith(closing) &&
            problem->size() > opening.size() + closing.size()) {
            return problem->mid(opening.size(), problem->size() - opening.size() - closing.size());
        }
    }
    return std::nullopt;
}

// The stop in plain words: which side did not answer, when the stage says which one it was waiting on.
QString causeOf(const SyncSummary& summary) {
    const QString& reason = *summary.reason;
    const std::optional<QString> stage = stageOf(summary);
    if (!stage) {
        return sentence(reason);
    }
    if (reason == plainReason(TimeoutFailure(QString()))) {
        if (stage->endsWith(QLatin1String("from Tally"))) {
            return sentence(QStringLiteral("Tally did not answer in time while ") + *stage);
        }
        if (stage->endsWith(QLatin1String("to Kovra"))) {
            return sentence(QStringLiteral("Kovra did not answer in time while ") + *stage);
        }
    }
    return sentence(QStringLiteral("Stopped while %1: %2").arg(*stage, reason));
}

} // namespace

QString summaryText(const SyncSummary& summary) {
    QString text = summary.countsText();
    if (summary.reason) {
        text += QStringLiteral(". ") + causeOf(summary);
    }
    return text;
}

QString writeStopText(const AppController::WriteStop& stop) {
    return QStringLiteral("Kovra to Tally stopped at %1: %2").arg(theme::shortTimeText(stop.at), stop.reason);
}

} // namespace run_words
