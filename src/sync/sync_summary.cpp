/*
 * Builds the one-line text of a run's outcome; the reason is added after the counts, so a "%1"
 * inside it stays as written.
 */
#include "sync/sync_summary.h"

QString SyncSummary::text() const {
    QString line = QStringLiteral("%1: %2 groups, %3 ledgers, %4 vouchers, %5 errors")
                       .arg(runStatusText(status))
                       .arg(groups)
                       .arg(ledgers)
                       .arg(vouchers)
                       .arg(errors);
    if (reason) {
        line += QStringLiteral(" (%1)").arg(*reason);
    }
    return line;
}
