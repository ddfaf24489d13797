#include "ui/account_names.h"

#include "api/kovra_api.h"
#include "common/failures.h"

namespace {

// The ids of the firm's account groups, in the service's order; none without a billing account.
Task<QList<qint64>> groupIds(std::shared_ptr<KovraApi> api) {
    QList<qint64> ids;
    if (!api->accountId()) {
        co_return ids;
    }
    const Json envelope = co_await api->post(QStringLiteral("/account/master/group/list"),
                                             KovraApi::groupListBody(*api->accountId()));
    for (const Json& row : KovraApi::rows(envelope, "rs0")) {
        if (const std::optional<qint64> id =
                kovra_json::parsedInt(kovra_json::member(row, "account_group_id"))) {
            ids.append(*id);
        }
    }
    co_return ids;
}

// The accounts of all those groups in one call: the account list takes a list of groups.
Task<QList<Json>> accountsOf(std::shared_ptr<KovraApi> api, QList<qint64> groups) {
    Json body = Json::object();
    body["accountGroupId"] = Json::array();
    for (const qint64 group : groups) {
        body["accountGroupId"].push_back(group);
    }
    const Json envelope = co_await api->post(QStringLiteral("/account/master/list"), std::move(body));
    co_return KovraApi::rows(envelope, "rs0");
}

} // namespace

Task<QMap<qint64, QString>> readAccountNames(std::shared_ptr<KovraApi> api) {
    QMap<qint64, QString> names;
    try {
        names = co_await api->accountNames();
        const QList<qint64> groups = co_await groupIds(api);
        if (!groups.isEmpty()) {
            const QList<Json> accounts = co_await accountsOf(api, groups);
            KovraApi::addAccountNames(accounts, names);
        }
    } catch (const Failure&) {
        // The names are a help to reading; without them the numbers show.
    }
    co_return names;
}
