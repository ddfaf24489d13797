#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "common/task.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class KovraApi;

// What the stagers of one run read of the service's books: the list of account groups, the accounts of
// each group, the invoices of each kind and the entries of each party. Each is asked of the service the first
// time a stager needs it and kept for the rest of the run, whichever stager asks: a run's own proposals
// change none of them, so a second read would bring the same rows. A read that fails is not kept, and is
// asked again the next time. One catalog serves one run.
class AccountCatalog {
public:
    explicit AccountCatalog(KovraApi& api);
    AccountCatalog(const AccountCatalog&) = delete;
    AccountCatalog& operator=(const AccountCatalog&) = delete;

    // Service account ids by accountKey of their names, from the accounts of each named group in turn, as
    // the free accountsByName gives them.
    [[nodiscard]] Task<QHash<QString, qint64>> accountsByName(QStringList groupNames);
    [[nodiscard]] Task<QList<Json>> invoices(Screen screen);
    [[nodiscard]] Task<QList<Json>> entries(Screen screen, qint64 partyId);

private:
    KovraApi& api;
    // The firm's account groups, read once: every group's id comes from it.
    std::optional<Json> groupListing;
    QHash<QString, QHash<QString, qint64>> groups;
    QHash<QString, QList<Json>> invoiceLists;
    QHash<QPair<QString, qint64>, QList<Json>> entryLists;
};
