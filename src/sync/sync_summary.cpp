#include "sync/sync_summary.h"

namespace {

// A count of one in the singular: "1 error", "3 errors".
QString counted(qint64 count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

QString SyncSummary::countsText() const {
    return QStringLiteral("%1: %2, %3, %4, %5")
        .arg(runStatusText(status), counted(groups, "group", "groups"), counted(ledgers, "ledger", "ledgers"),
             counted(vouchers, "voucher", "vouchers"), counted(errors, "error", "errors"));
}

QString SyncSummary::text() const {
    // The log, the report and the command line keep the one form the service's people read them in.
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
