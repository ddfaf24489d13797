#include "sync/account_catalog.h"

#include "api/kovra_api.h"
#include "sync/staging_proposal.h"

AccountCatalog::AccountCatalog(KovraApi& api)
    : api(api) {}

Task<QHash<QString, qint64>> AccountCatalog::accountsByName(QStringList groupNames) {
    QHash<QString, qint64> accounts;
    for (const QString& groupName : groupNames) {
        if (!groups.contains(groupName)) {
            if (!groupListing) {
                groupListing = co_await api.groupList();
            }
            QHash<QString, qint64> read;
            // A group the service does not have holds no account.
            if (const std::optional<qint64> groupId = KovraApi::readGroupId(*groupListing, groupName)) {
                const QList<Json> rows = co_await api.accounts(*groupId);
                addAccountsByName(rows, read);
            }
            groups.insert(groupName, std::move(read));
        }
        // Later groups replace earlier ids of the same name.
        const QHash<QString, qint64>& group = groups[groupName];
        for (auto account = group.cbegin(); account != group.cend(); ++account) {
            accounts.insert(account.key(), account.value());
        }
    }
    co_return accounts;
}

Task<QList<Json>> AccountCatalog::invoices(Screen screen) {
    const QString key(screen.path);
    if (!invoiceLists.contains(key)) {
        QList<Json> read = co_await api.invoices(screen);
        invoiceLists.insert(key, std::move(read));
    }
    co_return invoiceLists.value(key);
}

Task<QList<Json>> AccountCatalog::entries(Screen screen, qint64 partyId) {
    const QPair<QString, qint64> key(QString(screen.path), partyId);
    if (!entryLists.contains(key)) {
        QList<Json> read = co_await api.entries(screen, partyId);
        entryLists.insert(key, std::move(read));
    }
    co_return entryLists.value(key);
}
