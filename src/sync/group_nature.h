#pragma once

#include "api/kovra_json.h"
#include "common/task.h"
#include "sync/calls_ahead.h"
#include "tally/tally_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class KovraApi;
class TallySource;

// Groups of one run by exact name; of two namesakes the later in Tally's reply wins.
using GroupsByName = QHash<QString, TallyGroup>;
// Ledger name (exact) to the name of its parent group; the later of two namesakes wins.
using LedgerGroups = QHash<QString, QString>;

// The nature ("Assets", "Liabilities", "Income" or "Expenses") of each of Tally's fifteen primary groups,
// by exact, case-sensitive name.
[[nodiscard]] const QHash<QString, QString>& primaryNatures();

// The nature of the group, found by climbing its parents to a primary group: a parent that Tally did not
// list is taken as the primary group itself. Absent when the chain ends in a name that is not a primary
// group, or climbs more than 24 parents (which also ends every loop of parents).
[[nodiscard]] std::optional<QString> natureOf(const TallyGroup& group, const GroupsByName& groupsByName);

// The service's name of a Tally group: "Purchase Account" for Tally's "Purchase Accounts" in any case and
// spacing, otherwise the name unchanged.
[[nodiscard]] QString kovraGroup(const QString& groupName);

// The lookup tables of a run, built from what Tally returned.
[[nodiscard]] GroupsByName groupsByName(const QList<TallyGroup>& groups);
[[nodiscard]] LedgerGroups ledgerGroup(const QList<TallyLedger>& ledgers);

// Why a group is not sent when natureOf cannot tell its nature.
[[nodiscard]] QString unknownNatureText(const TallyGroup& group);

// What work ahead of a bill can tell of a stock item's account.
struct ItemAccountAhead {
    // False while it cannot be told: Tally's stock items could not be read, the service did not give the
    // account, or the run closed first. The bill's own build meets what failed.
    bool known = false;
    // When known: the account, or none when the item or the group of its ledger is unknown.
    std::optional<qint64> account{};
};

// The classification rules of one sync run, closed over the tables that the run builds from what it read
// from Tally, and the two caches that spare Tally and the service repeated questions about stock items.
// The run hands the ledger tests to its stagers; the object lives as long as the run.
class GroupNature {
public:
    static const QString vendorGroupName;

    // Stock items are read through the source, and their accounts asked of the service for the company,
    // either by the build that needs one or ahead of it among the run's calls.
    GroupNature(TallySource& source, KovraApi& api, qint64 companyId, CallsAhead calls);
    GroupNature(const GroupNature&) = delete;
    GroupNature& operator=(const GroupNature&) = delete;

    // Takes every group read at the start of the run (builds groupsByName).
    void setGroups(const QList<TallyGroup>& groups);
    // Takes every ledger of the company read again for the stagers (builds ledgerGroup).
    void setLedgers(const QList<TallyLedger>& ledgers);

    [[nodiscard]] const GroupsByName& groups() const { return groupTable; }
    [[nodiscard]] const LedgerGroups& ledgerGroups() const { return ledgerTable; }

    // Whether the named group, or one of its ancestors, is named target (given in lower case); names are
    // compared in lower case. False for an absent or empty name and for a loop that never meets target.
    [[nodiscard]] bool isUnder(const std::optional<QString>& groupName, const QString& target) const;
    // Customers: the group is, or lies under, Sundry Debtors.
    [[nodiscard]] bool isDebtor(const QString& groupName) const;
    // Suppliers: the group is, or lies under, Sundry Creditors.
    [[nodiscard]] bool isCreditor(const QString& groupName) const;

    // Tests on the group of a ledger as ledgerGroup records it; all false for a ledger it does not hold.
    // Cash and bank: under Bank Accounts, Cash-in-Hand or Bank OD A/c.
    [[nodiscard]] bool isMoney(const QString& ledgerName) const;
    // Under Duties & Taxes.
    [[nodiscard]] bool isTax(const QString& ledgerName) const;
    // The party test of the receipt, journal, contra and sales stagers.
    [[nodiscard]] bool isCustomerLedger(const QString& ledgerName) const;
    // The party test of the payment and purchase stagers.
    [[nodiscard]] bool isSupplierLedger(const QString& ledgerName) const;

    // The service groups in which the ledger's account is looked for: the client or vendor groups for a
    // party, otherwise the ledger's group followed by its service name when that differs.
    [[nodiscard]] QStringList groupsOf(const QString& ledgerName) const;

    // The stock item of that name (matched trimmed and in lower case). All stock items are read from Tally
    // on the first call; a failed read passes to the caller and the next call reads again.
    [[nodiscard]] Task<std::optional<TallyLedger>> stockItem(QString name);
    // The service account that stands for the stock item on a bill line of that ledger, asked of the
    // service once per item in the run. Absent when the item or the ledger's group is unknown; a refusal
    // of the service passes to the caller and is asked again on the next call.
    [[nodiscard]] Task<std::optional<qint64>> itemAccount(QString stockItemName, QString ledgerName);

    // Ahead of the builds. The account of an item is filed under the group of the ledger of the first
    // voucher that asks for it, so the vouchers ask in their order: each lines up for its items when it is
    // read ahead, and asks once every voucher before it has asked or let go of the item.
    void lineUpForItem(const QString& stockItemName, const QString& voucherGuid);
    // What itemAccount will answer for the voucher, with the upsert started ahead when it is the
    // voucher's turn; the voucher then lets go of the item.
    [[nodiscard]] Task<ItemAccountAhead> itemAccountAhead(QString stockItemName, QString ledgerName,
                                                          QString voucherGuid);
    // The voucher lets go of every item it lined up for.
    void letGoOfItems(const QString& voucherGuid);

    // The group's upsert record, or absent when its nature cannot be told.
    [[nodiscard]] std::optional<Json> groupRecord(const TallyGroup& group) const;
    // The "Vendor" group that supplier ledgers are filed under, when the company has "Sundry Creditors"
    // (exactly) and no group named "vendor" in any case.
    [[nodiscard]] std::optional<Json> vendorGroupRecord(const QString& companyGuid) const;
    // The ledger's upsert record: suppliers filed under "Vendor", customers marked as clients, and both
    // carrying their phone and e-mail.
    [[nodiscard]] Json ledgerRecord(const TallyLedger& ledger) const;

private:
    [[nodiscard]] QString groupOfLedger(const QString& ledgerName) const;
    // The upsert of the item filed under the service group of the ledger's group; absent when the item or
    // the ledger's group is unknown.
    [[nodiscard]] std::optional<Json> itemRecord(const std::optional<TallyLedger>& item,
                                                 const QString& ledgerName) const;
    [[nodiscard]] AheadAnswers<QHash<QString, TallyLedger>>::Call stockItemsCall();
    [[nodiscard]] Task<QHash<QString, TallyLedger>> readStockItems();
    [[nodiscard]] AheadAnswers<qint64>::Call upsertCall(Json record);

    TallySource& source;
    KovraApi& api;
    qint64 companyId;
    CallsAhead calls;
    GroupsByName groupTable;
    LedgerGroups ledgerTable;
    // Tally's stock items by name key, read once.
    AheadAnswers<QHash<QString, TallyLedger>> stockItems;
    // The service's account of each stock item by the item's GUID.
    AheadAnswers<qint64> itemAccounts;
};
