#include "api/kovra_api.h"

#include "common/failures.h"
#include "common/log.h"
#include "common/text.h"

#include <array>

using kovra_json::member;
using kovra_json::textOf;

namespace {

// Moves the objects out, leaving emptied elements behind, and skips elements of other types. A
// value that is not an array gives an empty list.
QList<Json> objectsOf(Json& array) {
    QList<Json> objects;
    if (!array.is_array()) {
        return objects;
    }
    for (Json& element : array) {
        if (element.is_object()) {
            objects.append(std::move(element));
        }
    }
    return objects;
}

} // namespace

Json KovraApi::groupListBody(qint64 accountId) {
    Json body = Json::object();
    body["accountId"] = accountId;
    return body;
}

std::optional<qint64> KovraApi::readGroupId(const Json& envelope, const QString& groupName) {
    // Both names go through nameKey, so they are compared in that form and not letter by letter.
    // The first matching row wins.
    const QString wanted = text::nameKey(groupName);
    for (const Json& row : rows(envelope, "rs0")) {
        if (text::nameKey(textOf(member(row, "group_name"))) == wanted) {
            return intOf(member(row, "account_group_id"));
        }
    }
    return std::nullopt;
}

Task<Json> KovraApi::groupList() {
    if (!billingAccount) {
        throw ApiException(QStringLiteral("The sign-in reply has no billing_account_id"));
    }
    Json envelope =
        co_await post(QStringLiteral("/account/master/group/list"), groupListBody(*billingAccount));
    co_return envelope;
}

Task<std::optional<qint64>> KovraApi::groupId(QString groupName) {
    const Json envelope = co_await groupList();
    co_return readGroupId(envelope, groupName);
}

Json KovraApi::accountsBody(qint64 groupId) {
    Json body = Json::object();
    // The service gets a list even for one group: group 7 is sent as [7].
    body["accountGroupId"] = Json::array({groupId});
    return body;
}

Task<QList<Json>> KovraApi::accounts(qint64 groupId) {
    // Not a coroutine itself: it hands on the task of postForRows, which takes path and body by
    // value and so does not depend on these temporaries.
    return postForRows(QStringLiteral("/account/master/list"), accountsBody(groupId));
}

QString KovraApi::catalogPath(Bill bill) {
    return QStringLiteral("/account/%1/transaction/catalog").arg(bill.path);
}

Task<QList<Json>> KovraApi::catalog(Bill bill) {
    return postForRows(catalogPath(bill), Json::object());
}

void KovraApi::addAccountNames(const QList<Json>& catalogRows, QMap<qint64, QString>& names) {
    for (const Json& row : catalogRows) {
        // A row without a readable number is skipped, since there is no key to file its name
        // under.
        if (const std::optional<qint64> id = kovra_json::parsedInt(member(row, "account_id"))) {
            names.insert(*id, textOf(member(row, "account_name")));
        }
    }
}

Task<QMap<qint64, QString>> KovraApi::accountNames() {
    QMap<qint64, QString> names;
    // The order matters when both catalogs hold the same number: purchase is read last, so its
    // name stays.
    const std::array<Bill, 2> kinds{Bill::sales, Bill::purchase};
    for (const Bill bill : kinds) {
        QList<Json> catalogRows;
        try {
            catalogRows = co_await catalog(bill);
        } catch (const ApiException& refused) {
            qCDebug(lcApi).noquote() << bill.path << "catalog not read:" << refused.message();
            continue;
        }
        addAccountNames(catalogRows, names);
    }
    co_return names;
}

QString KovraApi::entriesPath(Screen screen) {
    return QStringLiteral("/account/%1/list").arg(screen.path);
}

Json KovraApi::entriesBody(Screen screen, qint64 partyId) {
    Json body = Json::object();
    // The key itself depends on the screen: party 42 gives {"idVendor":42,"date":null} for a
    // payment and "idClient" for a receipt.
    body[std::string(screen.partyKey.data(), size_t(screen.partyKey.size()))] = partyId;
    body["date"] = nullptr;
    return body;
}

Task<QList<Json>> KovraApi::entries(Screen screen, qint64 partyId) {
    return postForRows(entriesPath(screen), entriesBody(screen, partyId));
}

QString KovraApi::invoicesPath(Screen screen) {
    // Uses invoicePath, not path: a receipt lists sales invoices, under
    // "/account/sales/transaction/list".
    return QStringLiteral("/account/%1/transaction/list").arg(screen.invoicePath);
}

Json KovraApi::invoicesBody() {
    Json body = Json::object();
    // The range is fixed and wide so that the list is not narrowed by period; invoices dated
    // outside it are not asked for.
    body["fromDate"] = "2000-01-01";
    body["toDate"] = "2100-12-31";
    body["searchStr"] = nullptr;
    return body;
}

Task<QList<Json>> KovraApi::invoices(Screen screen) {
    return postForRows(invoicesPath(screen), invoicesBody());
}

QList<Json> KovraApi::readBranches(Json envelope) {
    if (!envelope.is_object()) {
        return {};
    }
    const auto data = envelope.find("data");
    if (data == envelope.end()) {
        return {};
    }
    if (data->is_array()) {
        return objectsOf(*data);
    }
    if (!data->is_object()) {
        return {};
    }
    // A null "rs0" falls through to the next shape, but a non-null one settles the result even if
    // it holds no rows.
    if (const auto rs0 = data->find("rs0"); rs0 != data->end() && !rs0->is_null()) {
        return objectsOf(*rs0);
    }
    if (const auto branches = data->find("branches"); branches != data->end()) {
        return objectsOf(*branches);
    }
    // Last resort: the first array under data is taken, whatever its key and even if it is empty.
    for (Json& value : *data) {
        if (value.is_array()) {
            return objectsOf(value);
        }
    }
    return {};
}

Task<QList<Json>> KovraApi::branches() {
    Json envelope = co_await post(QStringLiteral("/commons/branch/list"), Json::object());
    co_return readBranches(std::move(envelope));
}
