#include "sync/account_catalog.h"

#include "api/kovra_api.h"
#include "sync/staging_proposal.h"

namespace {

const QString listingKey = QStringLiteral("groups");
const QString branchesKey = QStringLiteral("branches");

QString invoicesKey(Screen screen) {
    return QStringLiteral("invoices ") + QString(screen.path);
}

QString entriesKey(Screen screen, qint64 partyId) {
    return QStringLiteral("entries %1 %2").arg(QString(screen.path)).arg(partyId);
}

// Later groups replace earlier ids of the same name.
void addGroup(const QHash<QString, qint64>& group, QHash<QString, qint64>& accounts) {
    for (auto account = group.cbegin(); account != group.cend(); ++account) {
        accounts.insert(account.key(), account.value());
    }
}

} // namespace

AccountCatalog::AccountCatalog(KovraApi& api, CallsAhead calls)
    : api(api)
    , calls(calls)
    , listing(calls)
    , groups(calls)
    , lists(std::move(calls)) {}

Task<QHash<QString, qint64>> AccountCatalog::accountsByName(QStringList groupNames) {
    QHash<QString, qint64> accounts;
    for (const QString& groupName : groupNames) {
        const QHash<QString, qint64> group = co_await groups.take(groupName, groupCall(groupName));
        addGroup(group, accounts);
    }
    co_return accounts;
}

Task<QList<Json>> AccountCatalog::invoices(Screen screen) {
    return lists.take(invoicesKey(screen), invoicesCall(screen));
}

Task<QList<Json>> AccountCatalog::entries(Screen screen, qint64 partyId) {
    return lists.take(entriesKey(screen, partyId), entriesCall(screen, partyId));
}

Task<QList<Branch>> AccountCatalog::branches() {
    const QList<Json> rows = co_await lists.take(branchesKey, branchesCall());
    co_return parseBranches(rows);
}

void AccountCatalog::accountsAhead(const QStringList& groupNames) {
    for (const QString& groupName : groupNames) {
        if (!groups.has(groupName)) {
            calls.start(groupsAhead(groupNames));
            return;
        }
    }
}

void AccountCatalog::entriesAhead(Screen screen, qint64 partyId) {
    lists.start(entriesKey(screen, partyId), entriesCall(screen, partyId));
}

void AccountCatalog::branchesAhead() {
    lists.start(branchesKey, branchesCall());
}

Task<std::optional<QHash<QString, qint64>>> AccountCatalog::knownAccountsByName(QStringList groupNames) {
    QHash<QString, qint64> accounts;
    for (const QString& groupName : groupNames) {
        if (!groups.has(groupName)) {
            if (!co_await listing.ahead(listingKey, listingCall())) {
                co_return std::nullopt;
            }
            groups.start(groupName, groupCall(groupName));
        }
        const std::optional<QHash<QString, qint64>> group = co_await groups.peek(groupName);
        if (!group) {
            co_return std::nullopt;
        }
        addGroup(*group, accounts);
    }
    co_return accounts;
}

Task<std::optional<QList<Json>>> AccountCatalog::knownInvoices(Screen screen) {
    return lists.ahead(invoicesKey(screen), invoicesCall(screen));
}

Task<> AccountCatalog::groupsAhead(QStringList groupNames) {
    if (!co_await listing.ahead(listingKey, listingCall())) {
        co_return;
    }
    for (const QString& groupName : groupNames) {
        groups.start(groupName, groupCall(groupName));
    }
}

Task<QHash<QString, qint64>> AccountCatalog::readGroup(QString groupName) {
    const Json groupList = co_await listing.take(listingKey, listingCall());
    QHash<QString, qint64> read;
    if (const std::optional<qint64> groupId = KovraApi::readGroupId(groupList, groupName)) {
        const qint64 id = *groupId;
        const QList<Json> rows = co_await calls.ask<QList<Json>>([this, id] { return api.accounts(id); });
        addAccountsByName(rows, read);
    }
    co_return read;
}

AheadAnswers<Json>::Call AccountCatalog::listingCall() {
    return [this] { return calls.ask<Json>([this] { return api.groupList(); }); };
}

AheadAnswers<QHash<QString, qint64>>::Call AccountCatalog::groupCall(QString groupName) {
    return [this, groupName] { return readGroup(groupName); };
}

AheadAnswers<QList<Json>>::Call AccountCatalog::invoicesCall(Screen screen) {
    return [this, screen] { return calls.ask<QList<Json>>([this, screen] { return api.invoices(screen); }); };
}

AheadAnswers<QList<Json>>::Call AccountCatalog::entriesCall(Screen screen, qint64 partyId) {
    return [this, screen, partyId] {
        return calls.ask<QList<Json>>([this, screen, partyId] { return api.entries(screen, partyId); });
    };
}

AheadAnswers<QList<Json>>::Call AccountCatalog::branchesCall() {
    return [this] { return calls.ask<QList<Json>>([this] { return api.branches(); }); };
}
