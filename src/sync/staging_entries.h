#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "common/task.h"
#include "sync/group_nature.h"
#include "sync/screen_sync.h"
#include "sync/staging_proposal.h"
#include "tally/tally_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AccountCatalog;
class KovraApi;
struct SplitBill;

// The four kinds of voucher that StagingEntries proposes, named as the proposal's "kind" names them.
enum class EntryKind { journal, contra, sales, purchase };

// "Journal", "Contra", "Sales" or "Purchase".
[[nodiscard]] QString entryKindText(EntryKind kind);

// The ledger rules a stager builds on, each over a Tally ledger name. They are functions so that the run
// can bind them to its classification of the company and a test can script them.
struct LedgerRules {
    // The service account groups in which the ledger's account is looked for, in turn.
    std::function<QStringList(const QString&)> groupsOf;
    // Cash and bank ledgers: the only ones a contra may move money between.
    LedgerTest isMoney;
    // The party of this kind's bills: customers for sales, suppliers for purchases.
    LedgerTest isPartyLedger;
    // Ledgers under Duties & Taxes, whose amounts a bill spreads over its lines.
    LedgerTest isTax;
    // The service account that stands for a stock item on a bill line of that ledger, or absent; a refusal
    // of the service arrives as an ApiException.
    std::function<Task<std::optional<qint64>>(QString stockItem, QString ledger)> itemAccount;
    // Ahead of the builds, as GroupNature gives them: a voucher lines up for the accounts of its stock
    // items, learns them ahead in its turn, and lets go of its items.
    std::function<void(const QString& stockItem, const QString& voucherGuid)> lineUpForItem;
    std::function<Task<ItemAccountAhead>(QString stockItem, QString ledger, QString voucherGuid)>
        itemAccountAhead;
    std::function<void(const QString& voucherGuid)> letGoOfItems;
};

// The rules of the run's classification for a stager of that kind: customers are the party of journals,
// contras and sales, suppliers of purchases. The nature must outlive the rules.
[[nodiscard]] LedgerRules ledgerRules(GroupNature& nature, EntryKind kind);

// An entry body that a builder made, with the service account that the memory records for the voucher:
// the first line's account for journals and contras, the party's for bills.
struct BuiltEntry {
    qint64 accountId = 0;
    Json body;
};

// The stager of journals, contras, sales and purchases under two-way sync. A voucher of its kind that Tally
// added after staging began, or that was proposed before and has changed, is proposed for approval; a
// cancelled or optional one is proposed for removal. A voucher it cannot express as an entry (too many
// lines, unbalanced, a contra not between cash and bank, a sale without one customer) is left to the one-way
// road; one whose ledgers the service has no account for is held back with a note. One stager serves one
// run, and its caches with it.
class StagingEntries final : public VoucherHandler {
public:
    // The most amount lines a journal or contra is proposed with.
    static constexpr qsizetype mostLines = 60;

    // branch is the id of the branch chosen for the company, as text, when one was chosen.
    // The catalog is the run's, shared with its other stagers.
    StagingEntries(EntryKind kind, KovraApi& api, AccountCatalog& catalog, qint64 companyId,
                   ScreenMemory& memory, StagerTap tap, LedgerRules rules, std::optional<QString> branch);

    [[nodiscard]] ScreenMemory& memory() override { return own; }
    [[nodiscard]] Task<ScreenOutcome> handle(TallyVoucher voucher) override;
    [[nodiscard]] Task<StagedOffer> stage(TallyVoucher voucher) override;
    // Starts the accounts of the voucher's ledgers and, for a bill, of its party, its stock items and the
    // branches.
    void readAhead(const TallyVoucher& voucher) override;

    // The journal and contra builder: {"lines": [{"accountId", "debit" or "credit"}]}.
    [[nodiscard]] Task<std::optional<BuiltEntry>> lines(TallyVoucher voucher, QString label);
    // The bill builder of sales and purchases: {"partyId", "number", "branchId", "branchName", "total",
    // "lines"}.
    [[nodiscard]] Task<std::optional<BuiltEntry>> bill(TallyVoucher voucher, QString label);
    // The service account of the ledger, looked up once per name (trimmed, in lower case) in the stager's
    // life, whether it was found or not.
    [[nodiscard]] Task<std::optional<qint64>> account(QString ledger);

private:
    // Whether the voucher is of this stager's kind and due for staging.
    [[nodiscard]] bool takes(const TallyVoucher& voucher) const;
    [[nodiscard]] bool makesBills() const { return kind == EntryKind::sales || kind == EntryKind::purchase; }
    [[nodiscard]] Bill billKind() const;
    // The amount lines of a journal or contra, when it has an entry's number of them and balances.
    [[nodiscard]] std::optional<QList<VoucherLine>> entryLines(const TallyVoucher& voucher) const;
    // Asks ahead, in the build's order, for the accounts of the bill's stock items: each once what comes
    // before it on the bill is known to let the build reach it. The bill lets go of its items once it is
    // known how far its build goes; a read that failed leaves them to the build, which meets the failure.
    [[nodiscard]] Task<> itemsAhead(SplitBill split, QString guid);
    // Tells the run why the voucher is held back; a builder returns what this gives at once.
    [[nodiscard]] std::nullopt_t blocked(const QString& message);
    // Holds the voucher back because the service has no account for one of its ledgers.
    [[nodiscard]] std::nullopt_t noAccount(const QString& label, const QString& ledger);
    [[nodiscard]] Task<StagedOffer> propose(TallyVoucher voucher, QString label, Json proposal);
    // The account of a bill line: its stock item's when it has one, else its ledger's. Absent only after the
    // voucher was held back with the reason.
    [[nodiscard]] Task<std::optional<qint64>> lineAccount(QString label, std::optional<QString> item,
                                                          QString ledger);

    EntryKind kind;
    KovraApi& api;
    AccountCatalog& catalog;
    qint64 companyId;
    ScreenMemory& own;
    StagerTap tap;
    LedgerRules rules;
    std::optional<QString> branch;
    QHash<QString, std::optional<qint64>> accountCache;
    bool wasBlocked = false;
};
