#include "sync/staging_proposal.h"

#include "api/kovra_api.h"

#include <utility>

using kovra_json::jsonText;
using kovra_json::member;

QString accountKey(const QString& name) {
    return name.trimmed().toLower();
}

Task<QHash<QString, qint64>> accountsByName(KovraApi& api, QStringList groupNames) {
    QHash<QString, qint64> accounts;
    for (const QString& groupName : groupNames) {
        const std::optional<qint64> groupId = co_await api.groupId(groupName);
        if (!groupId) {
            continue;
        }
        const QList<Json> rows = co_await api.accounts(*groupId);
        for (const Json& row : rows) {
            const std::optional<qint64> id = kovra_json::parsedInt(member(row, "account_id"));
            if (id) {
                accounts.insert(accountKey(kovra_json::textOf(member(row, "account_name"))), *id);
            }
        }
    }
    co_return accounts;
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
