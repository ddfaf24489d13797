/*
 * Classifies a run's groups and ledgers by climbing parent names through two tables, and turns
 * stock items into service accounts through two caches of answers. setGroups and setLedgers fill
 * the tables and have to come first: a ledger not yet in its table simply fails every test,
 * without an error. The ledger tests go from ledger to group to isUnder, while ledgerRecord starts
 * from the ledger's own parent. itemAccount and itemAccountAhead share both caches and one
 * CallsAhead state, so a call started ahead also answers the build that needs it later.
 */
#include "sync/group_nature.h"

#include "api/kovra_api.h"
#include "api/kovra_records.h"
#include "common/text.h"
#include "tally/tally_source.h"

#include <QSet>

namespace {

// Beyond this many parents a chain is taken for a loop.
constexpr int longestChain = 24;

// These two are in lower case because isUnder lowers only the group's name, not the target.
const QString sundryDebtors = QStringLiteral("sundry debtors");
const QString sundryCreditors = QStringLiteral("sundry creditors");

// The whole table of items is cached as one answer under this one key, so whoever needs any item
// shares the same read.
const QString stockItemsKey = QStringLiteral("stock items");

// The line that vouchers stand in for a stock item's account.
QString itemLine(const QString& stockItemName) {
    // The name key makes spellings that differ only in case or outer spaces wait in the same line.
    return QStringLiteral("stock item ") + text::nameKey(stockItemName);
}

// Expects a table keyed by text::nameKey, as readStockItems builds it; a raw name as key would be
// missed.
std::optional<TallyLedger> findItem(const QHash<QString, TallyLedger>& items, const QString& name) {
    const auto found = items.constFind(text::nameKey(name));
    if (found == items.cend()) {
        return std::nullopt;
    }
    return found.value();
}

} // namespace

const QHash<QString, QString>& primaryNatures() {
    static const QHash<QString, QString> natures{
        {QStringLiteral("Branch / Divisions"), QStringLiteral("Liabilities")},
        {QStringLiteral("Capital Account"), QStringLiteral("Liabilities")},
        {QStringLiteral("Current Assets"), QStringLiteral("Assets")},
        {QStringLiteral("Current Liabilities"), QStringLiteral("Liabilities")},
        {QStringLiteral("Direct Expenses"), QStringLiteral("Expenses")},
        {QStringLiteral("Direct Incomes"), QStringLiteral("Income")},
        {QStringLiteral("Fixed Assets"), QStringLiteral("Assets")},
        {QStringLiteral("Indirect Expenses"), QStringLiteral("Expenses")},
        {QStringLiteral("Indirect Incomes"), QStringLiteral("Income")},
        {QStringLiteral("Investments"), QStringLiteral("Assets")},
        {QStringLiteral("Loans (Liability)"), QStringLiteral("Liabilities")},
        {QStringLiteral("Misc. Expenses (ASSET)"), QStringLiteral("Assets")},
        {QStringLiteral("Purchase Accounts"), QStringLiteral("Expenses")},
        {QStringLiteral("Sales Accounts"), QStringLiteral("Income")},
        {QStringLiteral("Suspense A/c"), QStringLiteral("Liabilities")},
    };
    return natures;
}

std::optional<QString> natureOf(const TallyGroup& group, const GroupsByName& groupsByName) {
    const TallyGroup* current = &group;
    QString primary;
    for (int climbed = 0;; ++climbed) {
        // The group itself counts as 0, so a chain with 24 listed parents is still followed, and
        // stepping on to a 25th gives up.
        if (climbed > longestChain) {
            return std::nullopt;
        }
        if (current->parent.isEmpty()) {
            primary = current->name;
            break;
        }
        const auto parent = groupsByName.constFind(current->parent);
        // For example, a group "Salaries" whose parent "Indirect Expenses" is not in the table
        // ends here with that parent as primary, and its nature is "Expenses".
        if (parent == groupsByName.cend()) {
            primary = current->parent;
            break;
        }
        // Points into the table, which must not change during the climb.
        current = &parent.value();
    }
    const auto nature = primaryNatures().constFind(primary);
    if (nature == primaryNatures().cend()) {
        return std::nullopt;
    }
    return nature.value();
}

QString kovraGroup(const QString& groupName) {
    if (text::nameKey(groupName) == QLatin1String("purchase accounts")) {
        return QStringLiteral("Purchase Account");
    }
    return groupName;
}

GroupsByName groupsByName(const QList<TallyGroup>& groups) {
    GroupsByName table;
    table.reserve(groups.size());
    for (const TallyGroup& group : groups) {
        table.insert(group.name, group);
    }
    return table;
}

LedgerGroups ledgerGroup(const QList<TallyLedger>& ledgers) {
    LedgerGroups table;
    table.reserve(ledgers.size());
    for (const TallyLedger& ledger : ledgers) {
        table.insert(ledger.name, ledger.parent);
    }
    return table;
}

QString unknownNatureText(const TallyGroup& group) {
    return QStringLiteral("Cannot tell the nature of group \"") + group.name +
           QStringLiteral("\": its parent chain does not end in a Tally primary group");
}

const QString GroupNature::vendorGroupName = QStringLiteral("Vendor");

// The last initializer moves from the parameter, the ones before it copy it. Members are
// initialized in the order the class declares them, so itemAccounts has to stay declared after
// calls and stockItems, or these would copy a moved-from value.
GroupNature::GroupNature(TallySource& source, KovraApi& api, qint64 companyId, CallsAhead calls)
    : source(source)
    , api(api)
    , companyId(companyId)
    , calls(calls)
    , stockItems(calls)
    , itemAccounts(std::move(calls)) {}

void GroupNature::setGroups(const QList<TallyGroup>& groups) {
    groupTable = groupsByName(groups);
}

void GroupNature::setLedgers(const QList<TallyLedger>& ledgers) {
    ledgerTable = ledgerGroup(ledgers);
}

bool GroupNature::isUnder(const std::optional<QString>& groupName, const QString& target) const {
    // Ends a loop of parents at the first name met twice; unlike natureOf, there is no limit on
    // the length of the chain.
    QSet<QString> seen;
    std::optional<QString> name = groupName;
    while (name && !name->isEmpty()) {
        if (seen.contains(*name)) {
            return false;
        }
        seen.insert(*name);
        // The name is tested before it is looked up, so a group that is missing from the table can
        // still match by its own name. The lookup below uses the name in its exact case.
        if (name->toLower() == target) {
            return true;
        }
        const auto group = groupTable.constFind(*name);
        if (group == groupTable.cend()) {
            return false;
        }
        name = group->parent;
    }
    return false;
}

bool GroupNature::isDebtor(const QString& groupName) const {
    return isUnder(groupName, sundryDebtors);
}

bool GroupNature::isCreditor(const QString& groupName) const {
    return isUnder(groupName, sundryCreditors);
}

QString GroupNature::groupOfLedger(const QString& ledgerName) const {
    // An unknown ledger gives an empty name, which isUnder answers with false.
    return ledgerTable.value(ledgerName);
}

bool GroupNature::isMoney(const QString& ledgerName) const {
    const QString group = groupOfLedger(ledgerName);
    return isUnder(group, QStringLiteral("bank accounts")) ||
           isUnder(group, QStringLiteral("cash-in-hand")) || isUnder(group, QStringLiteral("bank od a/c"));
}

bool GroupNature::isTax(const QString& ledgerName) const {
    return isUnder(groupOfLedger(ledgerName), QStringLiteral("duties & taxes"));
}

bool GroupNature::isCustomerLedger(const QString& ledgerName) const {
    return isDebtor(groupOfLedger(ledgerName));
}

bool GroupNature::isSupplierLedger(const QString& ledgerName) const {
    return isCreditor(groupOfLedger(ledgerName));
}

QStringList GroupNature::groupsOf(const QString& ledgerName) const {
    const QString group = groupOfLedger(ledgerName);
    if (isDebtor(group)) {
        return {QStringLiteral("Client"), QStringLiteral("Sundry Debtors")};
    }
    if (isCreditor(group)) {
        return {vendorGroupName, QStringLiteral("Sundry Creditors")};
    }
    const QString serviceName = kovraGroup(group);
    // A ledger under "Purchase Accounts" gives that name and "Purchase Account"; one under "Sales
    // Accounts" gives a single name. An unknown ledger gives a list holding one empty name, not an
    // empty list.
    if (serviceName == group) {
        return {group};
    }
    return {group, serviceName};
}

Task<std::optional<TallyLedger>> GroupNature::stockItem(QString name) {
    // Waits for a read already under way, including one that itemAccountAhead started, and
    // otherwise starts one.
    const QHash<QString, TallyLedger> items = co_await stockItems.take(stockItemsKey, stockItemsCall());
    co_return findItem(items, name);
}

Task<std::optional<qint64>> GroupNature::itemAccount(QString stockItemName, QString ledgerName) {
    const std::optional<TallyLedger> item = co_await stockItem(stockItemName);
    std::optional<Json> record = itemRecord(item, ledgerName);
    if (!record) {
        co_return std::nullopt;
    }
    // The cache goes by the item's GUID alone. Once an account is there, a later call with a
    // ledger of another group gets the same account and its own record is not sent; yet a call
    // whose ledger is unknown has already returned nothing above.
    const qint64 account = co_await itemAccounts.take(item->guid, upsertCall(std::move(*record)));
    co_return account;
}

// The order of these calls is the order of the line, so they have to be made voucher by voucher,
// before itemAccountAhead waits for its turn.
void GroupNature::lineUpForItem(const QString& stockItemName, const QString& voucherGuid) {
    calls.lineUp(itemLine(stockItemName), voucherGuid);
}

Task<ItemAccountAhead> GroupNature::itemAccountAhead(QString stockItemName, QString ledgerName,
                                                     QString voucherGuid) {
    const QString line = itemLine(stockItemName);
    const std::optional<QHash<QString, TallyLedger>> items =
        co_await stockItems.ahead(stockItemsKey, stockItemsCall());
    // The voucher keeps its place in the line here, since its own build may still be the first to
    // ask; letGoOfItems has to release it.
    if (!items) {
        co_return ItemAccountAhead{};
    }
    const std::optional<TallyLedger> item = findItem(*items, stockItemName);
    std::optional<Json> record = itemRecord(item, ledgerName);
    if (!record) {
        // No voucher asks the service for an item that Tally or the ledger's group does not tell.
        calls.letGo(voucherGuid, line);
        // Known without an account, which is also what itemAccount answers for such an item or
        // ledger.
        co_return ItemAccountAhead{.known = true};
    }
    if (!co_await calls.turn(line, voucherGuid)) {
        co_return ItemAccountAhead{};
    }
    // Started before letting go: the other way round, the next voucher could ask first and file
    // the item under its own ledger's group. When an earlier voucher has already asked for this
    // GUID, nothing is started.
    itemAccounts.start(item->guid, upsertCall(std::move(*record)));
    // Let go before waiting for the reply, so that the next voucher need not wait for it too.
    calls.letGo(voucherGuid, line);
    // A peek leaves a failure in the cache, where itemAccount meets it; a take would use it up
    // here.
    const std::optional<qint64> account = co_await itemAccounts.peek(item->guid);
    co_return ItemAccountAhead{.known = account.has_value(), .account = account};
}

void GroupNature::letGoOfItems(const QString& voucherGuid) {
    // Without a key the voucher leaves every line in the shared state, including lines that do not
    // belong to stock items.
    calls.letGo(voucherGuid);
}

std::optional<Json> GroupNature::itemRecord(const std::optional<TallyLedger>& item,
                                            const QString& ledgerName) const {
    // A find rather than value(), to tell a ledger that is not in the table from one whose group
    // name is empty.
    const auto group = ledgerTable.constFind(ledgerName);
    if (!item || group == ledgerTable.cend()) {
        return std::nullopt;
    }
    return kovra_records::stockItem(*item, kovraGroup(group.value()));
}

AheadAnswers<QHash<QString, TallyLedger>>::Call GroupNature::stockItemsCall() {
    // The closure holds this, so the object has to outlive the read. Unlike the upserts, the read
    // does not go through ask and takes no place among the requests under way.
    return [this] { return readStockItems(); };
}

Task<QHash<QString, TallyLedger>> GroupNature::readStockItems() {
    const QList<TallyLedger> items = co_await source.stockItems();
    QHash<QString, TallyLedger> byKey;
    byKey.reserve(items.size());
    for (const TallyLedger& item : items) {
        // Names that become equal as keys share one entry, and the later item replaces the
        // earlier: "Steel Rod" and "steel rod " both end up as "steel rod".
        byKey.insert(text::nameKey(item.name), item);
    }
    co_return byKey;
}

AheadAnswers<qint64>::Call GroupNature::upsertCall(Json record) {
    // Each closure keeps its own copy of the record, because take may make the same call again
    // after a failure that another taker has met.
    return [this, record] {
        // Through ask the upsert waits for a place among the run's requests, and fails with
        // ClosedBeforeAsked if the run has closed by then.
        return calls.ask<qint64>([this, record] { return api.itemUpsert(companyId, record); });
    };
}

std::optional<Json> GroupNature::groupRecord(const TallyGroup& group) const {
    // Needs setGroups first: a parent missing from the table would be taken for a primary group.
    const std::optional<QString> nature = natureOf(group, groupTable);
    if (!nature) {
        return std::nullopt;
    }
    return kovra_records::group(group, *nature);
}

std::optional<Json> GroupNature::vendorGroupRecord(const QString& companyGuid) const {
    if (!groupTable.contains(QStringLiteral("Sundry Creditors"))) {
        return std::nullopt;
    }
    for (const TallyGroup& group : groupTable) {
        if (group.name.toLower() == QLatin1String("vendor")) {
            return std::nullopt;
        }
    }
    // The GUID is derived from the company's, so the same company gets the same vendor group on
    // each run.
    const TallyGroup vendor{.guid = companyGuid + QStringLiteral("-vendor-group"),
                            .name = vendorGroupName,
                            .parent = {},
                            .alterId = 0};
    // The nature is given outright, since natureOf would find none: "Vendor" has no parent and is
    // not a primary group.
    Json record = kovra_records::group(vendor, QStringLiteral("Liabilities"));
    record["parent"] = nullptr;
    return record;
}

Json GroupNature::ledgerRecord(const TallyLedger& ledger) const {
    // Reads the parent from the ledger itself, so this does not depend on setLedgers; setGroups is
    // still needed to recognize groups below the two party groups.
    const bool customer = isDebtor(ledger.parent);
    const bool supplier = isCreditor(ledger.parent);
    const LedgerParty party = customer   ? LedgerParty::customer
                              : supplier ? LedgerParty::supplier
                                         : LedgerParty::none;
    // A supplier under a subgroup such as "Local Suppliers" is filed under "Vendor" directly and
    // the subgroup's name is dropped, while a customer keeps the name of its own group.
    return kovra_records::ledger(ledger, supplier ? vendorGroupName : ledger.parent, party);
}
