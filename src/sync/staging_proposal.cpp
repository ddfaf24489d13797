/*
 * Holds the steps that stagers share, from judging whether a voucher is due to recording the
 * service's answer. proposalStart lays down the common members, a builder adds its own, and
 * postOffer joins the result to a settle step. sendOffer then sends it through proposalAnswer,
 * which turns a failure into a value, and hands that to settle. The memory is written only there,
 * after the service took the proposal.
 */
#include "sync/staging_proposal.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "common/text.h"

#include <utility>

using kovra_json::jsonText;
using kovra_json::member;

QString accountKey(const QString& name) {
    return text::nameKey(name);
}

Task<QHash<QString, qint64>> accountsByName(KovraApi& api, QStringList groupNames) {
    QHash<QString, qint64> accounts;
    for (const QString& groupName : groupNames) {
        const std::optional<qint64> groupId = co_await api.groupId(groupName);
        if (!groupId) {
            continue;
        }
        const QList<Json> rows = co_await api.accounts(*groupId);
        addAccountsByName(rows, accounts);
    }
    co_return accounts;
}

void addAccountsByName(const QList<Json>& rows, QHash<QString, qint64>& accounts) {
    for (const Json& row : rows) {
        const std::optional<qint64> id = kovra_json::parsedInt(member(row, "account_id"));
        // A row without a name would otherwise be filed under "null" and match a ledger of that name.
        const std::optional<QString> name = kovra_json::optionalText(member(row, "account_name"));
        if (id && name) {
            // A later row replaces an earlier one under the same key: "Cash" with id 4, then
            // "cash" with id 9, leaves 9.
            accounts.insert(accountKey(*name), *id);
        }
    }
}

bool isRemoval(const TallyVoucher& voucher) {
    return voucher.isCancelled || voucher.isOptional;
}

bool dueForStaging(const ScreenMemory& memory, const TallyVoucher& voucher) {
    // No change is looked for here: a GUID in sent is due whenever its voucher is offered. While
    // the memory is still empty every voucher counts as old, so only removals are due.
    return isRemoval(voucher) || memory.sent.contains(voucher.guid) || !memory.isOld(voucher.masterId);
}

QString ymd(QDate date) {
    return KovraApi::dateOnly(date);
}

Json proposalStart(qint64 companyId, const QString& kind, const TallyVoucher& voucher) {
    Json proposal = Json::object();
    proposal["companyId"] = companyId;
    proposal["kind"] = jsonText(kind);
    proposal["guid"] = jsonText(voucher.guid);
    proposal["alterId"] = voucher.alterId;
    proposal["date"] = jsonText(ymd(voucher.date));
    proposal["number"] = jsonText(voucher.number);
    return proposal;
}

Task<StagedOffer> offerHeldBack(Task<StagedOffer> attempt, QString label, StagerTap tap) {
    std::exception_ptr failure;
    try {
        // The attempt must be awaited inside the try, or its refusal would surface in the caller
        // instead of becoming an outcome here.
        co_return co_await std::move(attempt);
    } catch (const ApiException&) {
        failure = std::current_exception();
    }
    co_return StagedOffer{.outcome = refusalOutcome(failure, label, tap)};
}

ScreenOutcome refusalOutcome(std::exception_ptr failure, const QString& label, const StagerTap& tap) {
    try {
        // failure must not be null, which std::rethrow_exception does not allow; callers check
        // first. Anything but an ApiException leaves the function from this line.
        std::rethrow_exception(std::move(failure));
    } catch (const ApiException& refusal) {
        if (refusal.sessionEnded()) {
            throw;
        }
        tap(QStringLiteral("%1: %2").arg(label, refusal.message()));
    }
    return ScreenOutcome::failed;
}

Task<ProposalAnswer> proposalAnswer(KovraApi& api, Json proposal) {
    ProposalAnswer answer;
    try {
        co_await api.stageAdd(std::move(proposal));
    } catch (...) {
        // Even an ended session is kept as a value, so that the settle step decides what it means,
        // in the voucher's turn.
        answer.failure = std::current_exception();
    }
    co_return answer;
}

Task<ScreenOutcome> sendOffer(KovraApi& api, StagedOffer offer) {
    if (!offer.proposal) {
        co_return offer.outcome;
    }
    const ProposalAnswer answer = co_await proposalAnswer(api, std::move(*offer.proposal));
    co_return offer.settle(answer.failure);
}

StagedOffer postOffer(Json proposal, ScreenMemory& memory, QString guid, qint64 accountId, QString label,
                      StagerTap tap) {
    StagedOffer offer{.proposal = std::move(proposal)};
    // memory is captured by reference and must still exist when the offer is settled.
    offer.settle = [&memory, guid = std::move(guid), accountId, label = std::move(label),
                    tap = std::move(tap)](std::exception_ptr failure) {
        if (failure) {
            return refusalOutcome(failure, label, tap);
        }
        // A refusal has returned above and leaves the memory as it was; a voucher proposed again
        // gets its new account id in place of the old.
        memory.sent.insert(guid, accountId);
        tap(QStringLiteral("%1: sent for approval").arg(label));
        return ScreenOutcome::done;
    };
    return offer;
}
