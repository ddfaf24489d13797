#include "sync/stage_void.h"

#include "common/failures.h"

#include <utility>

StagedOffer voidOffer(Json proposal, const TallyVoucher& voucher, QString label, StagerTap tap) {
    const QString reason = voucher.isCancelled ? QStringLiteral("Cancelled") : QStringLiteral("Optional");
    const QString date = QString::fromStdString(proposal.value("date", std::string()));
    proposal["action"] = "void";
    proposal["reason"] = kovra_json::jsonText(reason);
    proposal["summary"] = kovra_json::jsonText(QStringLiteral("Void %1 of %2 (%3)").arg(label, date, reason));
    StagedOffer offer{.proposal = std::move(proposal)};
    offer.settle = [label = std::move(label), tap = std::move(tap)](std::exception_ptr failure) {
        if (!failure) {
            tap(QStringLiteral("%1: removal sent for approval").arg(label));
            return ScreenOutcome::done;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& refusal) {
            // Only the service's own answer says that it holds nothing; the same words on a reply it could
            // not give are no verdict, and the voucher is held back for the next run.
            if (!refusal.sessionEnded() && !refusal.unanswered() &&
                refusal.message().startsWith(QLatin1String("NOLINK:"))) {
                return ScreenOutcome::skipped;
            }
        } catch (...) {
        }
        return refusalOutcome(failure, label, tap);
    };
    return offer;
}
