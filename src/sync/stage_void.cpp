#include "sync/stage_void.h"

#include "api/kovra_api.h"
#include "common/failures.h"

Task<ScreenOutcome> stageVoid(KovraApi& api, Json proposal, TallyVoucher voucher, QString label,
                              StagerTap tap) {
    const QString reason = voucher.isCancelled ? QStringLiteral("Cancelled") : QStringLiteral("Optional");
    const QString date = QString::fromStdString(proposal.value("date", std::string()));
    proposal["action"] = "void";
    proposal["reason"] = kovra_json::jsonText(reason);
    proposal["summary"] = kovra_json::jsonText(QStringLiteral("Void %1 of %2 (%3)").arg(label, date, reason));
    try {
        co_await api.stageAdd(std::move(proposal));
    } catch (const ApiException& refusal) {
        // Only the service's own answer says that it holds nothing; the same words on a reply it could not
        // give are no verdict, and the voucher is held back for the next run.
        if (!refusal.sessionEnded() && !refusal.unanswered() &&
            refusal.message().startsWith(QLatin1String("NOLINK:"))) {
            co_return ScreenOutcome::skipped;
        }
        throw;
    }
    tap(QStringLiteral("%1: removal sent for approval").arg(label));
    co_return ScreenOutcome::done;
}
