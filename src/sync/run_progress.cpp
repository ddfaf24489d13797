/*
 * Builds the one-line status shown during a run, with counts grouped in the US English way
 * whatever locale the machine uses.
 */
#include "sync/run_progress.h"

#include <QLocale>

QString progressText(const RunProgress& progress) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString line = progress.stage;
    if (!line.isEmpty()) {
        line[0] = line[0].toUpper();
    }
    if (progress.monthsTotal > 0 && progress.monthsDone < progress.monthsTotal) {
        // monthsDone counts finished months, so the month being worked on is one more: 0 of 12
        // done reads "month 1 of 12".
        line += QStringLiteral(" (month %1 of %2)").arg(progress.monthsDone + 1).arg(progress.monthsTotal);
    }
    const QString sent = QStringLiteral("%1 groups, %2 ledgers and %3 vouchers sent")
                             .arg(english.toString(progress.groupsOk), english.toString(progress.ledgersOk),
                                  english.toString(progress.vouchersSent));
    return line.isEmpty() ? sent : line + QStringLiteral(" · ") + sent;
}
