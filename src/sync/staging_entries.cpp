/*
 * Turns journals, contras, sales and purchases from Tally into proposals for the service, or
 * settles that a voucher gets none. stage turns away what takes refuses, answers a removal without
 * building anything, and otherwise has propose run the line or the bill builder and merge its body
 * into the proposal. A builder returns absent both for a voucher that the next handler may have
 * and for one held back; wasBlocked tells the two apart, so one stager must build one voucher at a
 * time. readAhead comes before the build and only starts reads, without deciding the outcome.
 */
#include "sync/staging_entries.h"

#include "api/kovra_api.h"
#include "common/amount.h"
#include "sync/account_catalog.h"
#include "sync/bill_sync.h"
#include "sync/group_nature.h"
#include "sync/stage_void.h"

#include <utility>

using kovra_json::jsonText;

namespace {

// Calls its function with the voucher's GUID when it goes.
class ItemsLetGo {
public:
    ItemsLetGo(std::function<void(const QString&)> letGo, QString guid)
        : letGo(std::move(letGo))
        , guid(std::move(guid)) {}
    ~ItemsLetGo() {
        // An empty function is let pass: calling it would throw std::bad_function_call, and a
        // throw out of a destructor ends the program.
        if (letGo) {
            letGo(guid);
        }
    }
    ItemsLetGo(const ItemsLetGo&) = delete;
    ItemsLetGo& operator=(const ItemsLetGo&) = delete;

private:
    std::function<void(const QString&)> letGo;
    QString guid;
};

// A contra moves money from one cash or bank account to another, distinct one; anything else is not a contra
// the service can take.
bool movesMoney(const QList<VoucherLine>& amountLines, const QList<qint64>& accountIds,
                const LedgerTest& isMoney) {
    // The count is tested first because the indexing needs two entries. Two differently named
    // ledgers can still lead to one account, and then no money moves.
    if (amountLines.size() != 2 || accountIds[0] == accountIds[1]) {
        return false;
    }
    // Exactly one of the two lines may be a debit: 500 debit against 500 credit passes, two debits
    // or two credits do not.
    const bool oneDebit = (amountLines[0].debit > 0) != (amountLines[1].debit > 0);
    return oneDebit && isMoney(amountLines[0].ledger) && isMoney(amountLines[1].ledger);
}

} // namespace

QString entryKindText(EntryKind kind) {
    switch (kind) {
    case EntryKind::journal:
        return QStringLiteral("Journal");
    case EntryKind::contra:
        return QStringLiteral("Contra");
    case EntryKind::sales:
        return QStringLiteral("Sales");
    case EntryKind::purchase:
        return QStringLiteral("Purchase");
    }
    return {};
}

LedgerRules ledgerRules(GroupNature& nature, EntryKind kind) {
    LedgerTest isPartyLedger = [&nature](const QString& ledger) { return nature.isCustomerLedger(ledger); };
    if (kind == EntryKind::purchase) {
        isPartyLedger = [&nature](const QString& ledger) { return nature.isSupplierLedger(ledger); };
    }
    return LedgerRules{
        .groupsOf = [&nature](const QString& ledger) { return nature.groupsOf(ledger); },
        .isMoney = [&nature](const QString& ledger) { return nature.isMoney(ledger); },
        .isPartyLedger = std::move(isPartyLedger),
        .isTax = [&nature](const QString& ledger) { return nature.isTax(ledger); },
        .itemAccount =
            [&nature](QString stockItem, QString ledger) {
                return nature.itemAccount(std::move(stockItem), std::move(ledger));
            },
        .lineUpForItem =
            [&nature](const QString& stockItem, const QString& voucherGuid) {
                nature.lineUpForItem(stockItem, voucherGuid);
            },
        .itemAccountAhead =
            [&nature](QString stockItem, QString ledger, QString voucherGuid) {
                return nature.itemAccountAhead(std::move(stockItem), std::move(ledger),
                                               std::move(voucherGuid));
            },
        .letGoOfItems = [&nature](const QString& voucherGuid) { nature.letGoOfItems(voucherGuid); },
    };
}

// api, catalog and memory are kept by reference and must outlive the stager; memory must also
// outlive the offers to post, whose settle step writes to it.
StagingEntries::StagingEntries(EntryKind kind, KovraApi& api, AccountCatalog& catalog, qint64 companyId,
                               ScreenMemory& memory, StagerTap tap, LedgerRules rules,
                               std::optional<QString> branch)
    : kind(kind)
    , api(api)
    , catalog(catalog)
    , companyId(companyId)
    , own(memory)
    , tap(std::move(tap))
    , rules(std::move(rules))
    , branch(std::move(branch)) {}

Task<ScreenOutcome> StagingEntries::handle(TallyVoucher voucher) {
    co_return co_await sendOffer(api, co_await stage(std::move(voucher)));
}

bool StagingEntries::takes(const TallyVoucher& voucher) const {
    return accountKey(voucher.type) == entryKindText(kind).toLower() && dueForStaging(own, voucher);
}

Bill StagingEntries::billKind() const {
    // Journals and contras would get purchase here, so ask only once makesBills has said yes, as
    // readAhead does.
    return kind == EntryKind::sales ? Bill::sales : Bill::purchase;
}

Task<StagedOffer> StagingEntries::stage(TallyVoucher voucher) {
    if (!takes(voucher)) {
        co_return StagedOffer{};
    }
    // Once its build is over, however it ended, the voucher makes way for those after it that wait to
    // ask for the stock items it lined up for.
    const ItemsLetGo letGo(rules.letGoOfItems, voucher.guid);
    const QString kindText = entryKindText(kind);
    const QString label = kindText + QLatin1Char(' ') + voucher.number;
    Json proposal = proposalStart(companyId, kindText, voucher);
    // The flag lives as long as the stager. Left set by an earlier voucher, it would make propose
    // answer failed for one that should go on to the next handler.
    wasBlocked = false;
    // A removal needs no accounts, so it goes out even when the voucher has no usable lines or
    // names a ledger that the service lacks.
    if (isRemoval(voucher)) {
        co_return voidOffer(std::move(proposal), voucher, label, tap);
    }
    // Awaiting here, instead of handing the task on, keeps letGo alive until the build has ended.
    // letGo holds its own copy of the GUID, so the voucher can be moved away.
    co_return co_await offerHeldBack(propose(std::move(voucher), label, std::move(proposal)), label, tap);
}

// Builds the entry; the memory records it once the service has it.
Task<StagedOffer> StagingEntries::propose(TallyVoucher voucher, QString label, Json proposal) {
    std::optional<BuiltEntry> built;
    if (makesBills()) {
        built = co_await bill(voucher, label);
    } else {
        built = co_await lines(voucher, label);
    }
    if (!built) {
        // An unbalanced journal ends as other and is offered further; a ledger without an account
        // has gone through blocked, with its note, and ends as failed.
        co_return StagedOffer{.outcome = wasBlocked ? ScreenOutcome::failed : ScreenOutcome::other};
    }
    proposal["action"] = "post";
    proposal["narration"] = jsonText(voucher.narration);
    // The body is merged last so that its members win: a bill's "number" replaces the voucher
    // number that proposalStart wrote.
    for (auto& [key, value] : built->body.items()) {
        proposal[key] = std::move(value);
    }
    co_return postOffer(std::move(proposal), own, voucher.guid, built->accountId, label, tap);
}

std::optional<QList<VoucherLine>> StagingEntries::entryLines(const TallyVoucher& voucher) const {
    QList<VoucherLine> amountLines;
    for (const VoucherLine& line : voucher.lines) {
        // Lines below half a hundredth on both sides are dropped: 0.004 would come to 0.00 at two
        // decimals. Dropped lines do not count towards the limits below.
        if (line.debit >= 0.005 || line.credit >= 0.005) {
            amountLines.append(line);
        }
    }
    // With 60 amount lines left the voucher passes, with 61 it does not. The balance is tested on
    // the voucher's own totals, not on the lines kept here.
    if (amountLines.size() < 2 || amountLines.size() > mostLines ||
        !amounts::agree(voucher.totalDebit(), voucher.totalCredit())) {
        return std::nullopt;
    }
    return amountLines;
}

Task<std::optional<BuiltEntry>> StagingEntries::lines(TallyVoucher voucher, QString label) {
    const std::optional<QList<VoucherLine>> amountLines = entryLines(voucher);
    if (!amountLines) {
        co_return std::nullopt;
    }
    Json entryLines = Json::array();
    QList<qint64> accountIds;
    for (const VoucherLine& line : *amountLines) {
        const std::optional<qint64> accountId = co_await account(line.ledger);
        if (!accountId) {
            // The first ledger without an account ends the build, so the run gets one note for the
            // voucher, naming that ledger.
            co_return noAccount(label, line.ledger);
        }
        Json entryLine = Json::object();
        entryLine["accountId"] = *accountId;
        if (line.debit > 0) {
            entryLine["debit"] = jsonText(amounts::twoDecimals(line.debit));
        } else {
            entryLine["credit"] = jsonText(amounts::twoDecimals(line.credit));
        }
        entryLines.push_back(std::move(entryLine));
        accountIds.append(*accountId);
    }
    // This has to wait for the accounts, since it compares their ids, which stand in the order of
    // the amount lines. A contra with an unknown ledger has therefore already been held back.
    if (kind == EntryKind::contra && !movesMoney(*amountLines, accountIds, rules.isMoney)) {
        co_return std::nullopt;
    }
    Json body = Json::object();
    body["lines"] = std::move(entryLines);
    co_return BuiltEntry{accountIds.front(), std::move(body)};
}

Task<std::optional<qint64>> StagingEntries::account(QString ledger) {
    const QString key = accountKey(ledger);
    // A cached absent account is an answer too, so a hit is judged by the key being there and not
    // by its value.
    if (const auto cached = accountCache.constFind(key); cached != accountCache.cend()) {
        co_return *cached;
    }
    const QHash<QString, qint64> accounts = co_await catalog.accountsByName(rules.groupsOf(ledger));
    const auto found = accounts.constFind(key);
    const std::optional<qint64> accountId =
        found == accounts.cend() ? std::nullopt : std::optional<qint64>(*found);
    // Reached only when the catalog answered: if it throws, nothing is cached and the next voucher
    // with this ledger asks the catalog again.
    accountCache.insert(key, accountId);
    co_return accountId;
}

void StagingEntries::readAhead(const TallyVoucher& voucher) {
    // The same test as in stage, so that nothing is read for a voucher it would turn away or
    // answer without a build.
    if (!takes(voucher) || isRemoval(voucher)) {
        return;
    }
    if (!makesBills()) {
        if (const std::optional<QList<VoucherLine>> amountLines = entryLines(voucher)) {
            for (const VoucherLine& line : *amountLines) {
                if (!accountCache.contains(accountKey(line.ledger))) {
                    catalog.accountsAhead(rules.groupsOf(line.ledger));
                }
            }
        }
        return;
    }
    std::optional<SplitBill> split = splitBill(voucher, billKind(), rules.isPartyLedger, rules.isTax);
    if (!split) {
        return;
    }
    catalog.accountsAhead(QStringList{QString(billKind().party)});
    bool sellsItems = false;
    for (const BillLine& line : split->lines) {
        if (line.item) {
            // Lining up is done here and not in itemsAhead, so that places are taken in the order
            // in which vouchers are read ahead, whatever the order in which the started tasks
            // proceed.
            rules.lineUpForItem(*line.item, voucher.guid);
            sellsItems = true;
        } else {
            catalog.accountsAhead(rules.groupsOf(line.ledger));
        }
    }
    catalog.branchesAhead();
    if (sellsItems) {
        catalog.startAhead(itemsAhead(std::move(*split), voucher.guid));
    }
}

// The arguments are taken by value because the task can still be running after readAhead has
// returned and its voucher is gone.
Task<> StagingEntries::itemsAhead(SplitBill split, QString guid) {
    const QStringList partyGroups{QString(billKind().party)};
    const std::optional<QHash<QString, qint64>> parties = co_await catalog.knownAccountsByName(partyGroups);
    if (!parties) {
        co_return;
    }
    // As the build goes: the party, then each line's account, its stock item's first.
    if (parties->contains(accountKey(split.partyLedger))) {
        for (const BillLine& line : split.lines) {
            std::optional<qint64> accountId;
            if (line.item) {
                const ItemAccountAhead item = co_await rules.itemAccountAhead(*line.item, line.ledger, guid);
                // Leaving here keeps the voucher's place for its items; the guard in stage gives
                // it up when the build ends.
                if (!item.known) {
                    co_return;
                }
                accountId = item.account;
            }
            // An item without an account of its own falls back on the ledger of its line, so the
            // build gets past this line only if that ledger has one.
            if (!accountId) {
                const std::optional<QHash<QString, qint64>> accounts =
                    co_await catalog.knownAccountsByName(rules.groupsOf(line.ledger));
                if (!accounts) {
                    co_return;
                }
                if (!accounts->contains(accountKey(line.ledger))) {
                    // The build will stop at this line. If it is the second of three, the third
                    // line's item is not asked for, and the items are let go below.
                    break;
                }
            }
        }
    }
    // stage lets go again for the same GUID later, so letGoOfItems has to bear a repeated call.
    rules.letGoOfItems(guid);
}

// Builders must give up through here when a voucher is to be held back: a bare std::nullopt would
// leave the flag unset and send it on to the next handler.
std::nullopt_t StagingEntries::blocked(const QString& message) {
    tap(message);
    wasBlocked = true;
    return std::nullopt;
}

std::nullopt_t StagingEntries::noAccount(const QString& label, const QString& ledger) {
    return blocked(QStringLiteral("%1: Kovra has no account \"%2\"").arg(label, ledger));
}
