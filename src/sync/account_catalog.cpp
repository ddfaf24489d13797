/*
 * Pairs each read of the service with a key and a callable that performs it, and leaves keeping
 * the answers to three AheadAnswers stores. Reads ahead use the same key and callable as the plain
 * reads, which is how a voucher finds what was started before it. Accounts take two steps: the
 * group list turns names into ids, then each id has its own read. The callables capture the
 * catalog itself, so it must stay alive while one of them can still run.
 */
#include "sync/account_catalog.h"

#include "api/kovra_api.h"
#include "sync/staging_proposal.h"

namespace {

const QString listingKey = QStringLiteral("groups");
const QString branchesKey = QStringLiteral("branches");

QString groupKey(qint64 groupId) {
    return QString::number(groupId);
}

// Invoices, entries and branches share one store, so the leading word of each key keeps them
// apart.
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

// The argument is copied for the earlier members and moved only into the last. Members are
// initialised in the order the class declares them, so a new one that needs it must come before
// lists.
AccountCatalog::AccountCatalog(KovraApi& api, CallsAhead calls)
    : api(api)
    , calls(calls)
    , listing(calls)
    , groups(calls)
    , lists(std::move(calls)) {}

Task<QHash<QString, qint64>> AccountCatalog::accountsByName(QStringList groupNames) {
    QHash<QString, qint64> accounts;
    if (groupNames.isEmpty()) {
        co_return accounts;
    }
    const Json groupList = co_await listing.take(listingKey, listingCall());
    // Groups are awaited one by one in the given order, which decides the id of a name found in
    // two of them: with 5 in the first and 9 in the second, the answer is 9.
    for (const QString& groupName : groupNames) {
        // A group the service does not have holds no account.
        if (const std::optional<qint64> groupId = KovraApi::readGroupId(groupList, groupName)) {
            const QHash<QString, qint64> group =
                co_await groups.take(groupKey(*groupId), groupCall(*groupId));
            addGroup(group, accounts);
        }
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
    // With the list at hand the group reads start at once; otherwise a separate task waits for it.
    // The empty check saves asking for a list that no group needs.
    if (const std::optional<Json> groupList = listing.known(listingKey)) {
        startGroups(*groupList, groupNames);
    } else if (!groupNames.isEmpty()) {
        calls.start(groupsAhead(groupNames));
    }
}

void AccountCatalog::startGroups(const Json& groupList, const QStringList& groupNames) {
    for (const QString& groupName : groupNames) {
        if (const std::optional<qint64> groupId = KovraApi::readGroupId(groupList, groupName)) {
            groups.start(groupKey(*groupId), groupCall(*groupId));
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
    if (groupNames.isEmpty()) {
        co_return accounts;
    }
    const std::optional<Json> groupList = co_await listing.ahead(listingKey, listingCall());
    if (!groupList) {
        co_return std::nullopt;
    }
    // The group reads start before the loop waits for the first, so they need not run in turn.
    startGroups(*groupList, groupNames);
    for (const QString& groupName : groupNames) {
        const std::optional<qint64> groupId = KovraApi::readGroupId(*groupList, groupName);
        // An unknown group adds no accounts, as in accountsByName, while a failed read makes the
        // whole answer absent.
        if (!groupId) {
            continue;
        }
        const std::optional<QHash<QString, qint64>> group = co_await groups.peek(groupKey(*groupId));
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

// The names are taken by value, since this task can go on after accountsAhead has returned and its
// caller's list is gone.
Task<> AccountCatalog::groupsAhead(QStringList groupNames) {
    if (const std::optional<Json> groupList = co_await listing.ahead(listingKey, listingCall())) {
        startGroups(*groupList, groupNames);
    }
}

Task<QHash<QString, qint64>> AccountCatalog::readGroup(qint64 groupId) {
    const QList<Json> rows =
        co_await calls.ask<QList<Json>>([this, groupId] { return api.accounts(groupId); });
    QHash<QString, qint64> read;
    addAccountsByName(rows, read);
    co_return read;
}

AheadAnswers<Json>::Call AccountCatalog::listingCall() {
    return [this] { return calls.ask<Json>([this] { return api.groupList(); }); };
}

AheadAnswers<QHash<QString, qint64>>::Call AccountCatalog::groupCall(qint64 groupId) {
    return [this, groupId] { return readGroup(groupId); };
}

AheadAnswers<QList<Json>>::Call AccountCatalog::invoicesCall(Screen screen) {
    return [this, screen] { return calls.ask<QList<Json>>([this, screen] { return api.invoices(screen); }); };
}

// Both lambdas copy the screen and the party id, because they run after this method has returned.
AheadAnswers<QList<Json>>::Call AccountCatalog::entriesCall(Screen screen, qint64 partyId) {
    return [this, screen, partyId] {
        return calls.ask<QList<Json>>([this, screen, partyId] { return api.entries(screen, partyId); });
    };
}

AheadAnswers<QList<Json>>::Call AccountCatalog::branchesCall() {
    return [this] { return calls.ask<QList<Json>>([this] { return api.branches(); }); };
}
