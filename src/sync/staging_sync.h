#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "common/task.h"
#include "sync/screen_sync.h"
#include "sync/staging_proposal.h"
#include "tally/tally_models.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AccountCatalog;
class KovraApi;

// The end of the tag by which the service marks the entries it made from a voucher: the GUID after its
// first "-", then "]" ("abc-12-34" gives "12-34]"; a GUID without "-" is taken whole).
[[nodiscard]] QString tagEnd(const QString& guid);

// The stager of receipts (or payments): proposes each new voucher of that type that moves money between
// one party and one cash or bank account, with the invoices it settles, and proposes the removal of one
// that Tally has cancelled or made optional. A voucher of more than two ledger lines is left alone
// altogether; one that is no such movement, or names a ledger the service has no account for, takes the
// one-way road. Lives for one run.
class StagingSync final : public VoucherHandler {
public:
    // The service groups of cash and bank accounts, looked in one after the other.
    static const QStringList moneyGroups;

    // isPartyLedger tells customers for receipts and suppliers for payments.
    // The catalog is the run's, shared with its other stagers.
    StagingSync(Screen screen, KovraApi& api, AccountCatalog& catalog, qint64 companyId, ScreenMemory& memory,
                StagerTap tap, LedgerTest isPartyLedger, LedgerTest isMoney);

    [[nodiscard]] ScreenMemory& memory() override { return own; }
    [[nodiscard]] Task<ScreenOutcome> handle(TallyVoucher voucher) override;
    [[nodiscard]] Task<StagedOffer> stage(TallyVoucher voucher) override;
    // Starts the party and money accounts, and for a voucher that settles bills the invoices and the
    // party's entries.
    void readAhead(const TallyVoucher& voucher) override;

private:
    // The two ledgers of a movement and the amount that moved.
    struct Sides {
        QString partyLedger;
        QString moneyLedger;
        double amount = 0;
    };

    // Whether the voucher is of this stager's type and due for staging.
    [[nodiscard]] bool takes(const TallyVoucher& voucher) const;
    [[nodiscard]] QStringList partyGroups() const { return {QString(screen.party)}; }
    [[nodiscard]] Task<StagedOffer> propose(TallyVoucher voucher, Json proposal, QString label);
    [[nodiscard]] std::optional<Sides> sides(const TallyVoucher& voucher) const;
    // The party and money accounts, asked of the service on the first voucher that needs them.
    [[nodiscard]] Task<> fillAccounts();
    // The allocations of the bills the voucher settles; asks the service only when it names any.
    [[nodiscard]] Task<Json> allocations(BillAmounts bills, QString guid, QString label, qint64 partyId);
    // Ahead of the build: the lists that allocations will read, once the accounts show that the build
    // will get that far.
    [[nodiscard]] Task<> allocationsAhead(Sides movement, BillAmounts bills);

    Screen screen;
    KovraApi& api;
    AccountCatalog& catalog;
    qint64 companyId;
    ScreenMemory& own;
    StagerTap tap;
    LedgerTest isPartyLedger;
    LedgerTest isMoney;
    std::optional<QHash<QString, qint64>> partyAccounts;
    std::optional<QHash<QString, qint64>> moneyAccounts;
};
