#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "common/task.h"
#include "sync/branches.h"
#include "sync/calls_ahead.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class KovraApi;

// What the stagers of one run read of the service's books: the list of account groups, the accounts of
// each group, the invoices of each kind, the entries of each party and the firm's branches. Each is asked
// of the service once, by the first stager that needs it or ahead of it, and kept for the rest of the run,
// whichever stager asks: a run's own proposals change none of them, so a second read would bring the same
// rows. A read that fails is not kept: the first voucher that needs it meets the failure, and the next one
// asks again. One catalog serves one run.
class AccountCatalog {
public:
    AccountCatalog(KovraApi& api, CallsAhead calls);
    AccountCatalog(const AccountCatalog&) = delete;
    AccountCatalog& operator=(const AccountCatalog&) = delete;

    // --- for the builds of the vouchers, in their order ---

    // Service account ids by accountKey of their names, from the accounts of each named group in turn, as
    // the free accountsByName gives them.
    [[nodiscard]] Task<QHash<QString, qint64>> accountsByName(QStringList groupNames);
    [[nodiscard]] Task<QList<Json>> invoices(Screen screen);
    [[nodiscard]] Task<QList<Json>> entries(Screen screen, qint64 partyId);
    [[nodiscard]] Task<QList<Branch>> branches();

    // --- ahead of them: nothing here throws ---

    // Starts the reads that accountsByName of these groups needs.
    void accountsAhead(const QStringList& groupNames);
    void entriesAhead(Screen screen, qint64 partyId);
    void branchesAhead();
    // What accountsByName will answer, once the reads it needs have ended; nothing when one of them failed.
    [[nodiscard]] Task<std::optional<QHash<QString, qint64>>> knownAccountsByName(QStringList groupNames);
    // What invoices will answer, read ahead.
    [[nodiscard]] Task<std::optional<QList<Json>>> knownInvoices(Screen screen);
    // Starts work ahead that waits for what it reads here.
    void startAhead(Task<> work) { calls.start(std::move(work)); }

private:
    [[nodiscard]] AheadAnswers<Json>::Call listingCall();
    [[nodiscard]] AheadAnswers<QHash<QString, qint64>>::Call groupCall(qint64 groupId);
    [[nodiscard]] AheadAnswers<QList<Json>>::Call invoicesCall(Screen screen);
    [[nodiscard]] AheadAnswers<QList<Json>>::Call entriesCall(Screen screen, qint64 partyId);
    [[nodiscard]] AheadAnswers<QList<Json>>::Call branchesCall();
    // The accounts of one group by accountKey.
    [[nodiscard]] Task<QHash<QString, qint64>> readGroup(qint64 groupId);
    // Starts the reads of the groups that the firm's group list names.
    void startGroups(const Json& groupList, const QStringList& groupNames);
    // Once the firm's group list is known, starts the reads of the groups.
    [[nodiscard]] Task<> groupsAhead(QStringList groupNames);

    KovraApi& api;
    CallsAhead calls;
    // The firm's account groups, read once: every group's id comes from it.
    AheadAnswers<Json> listing;
    // The accounts of each group by the group's id: the names under which the stagers look for a group
    // differ in case ("client" and "Client"), the group does not.
    AheadAnswers<QHash<QString, qint64>> groups;
    // Invoices, party entries and branches, each under its own key.
    AheadAnswers<QList<Json>> lists;
};
