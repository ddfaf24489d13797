#pragma once

#include "kovra_sim/server.h"
#include "qt_printers.h"
#include "tally_sim/server.h"

#include "api/kovra_api.h"
#include "sync/account_catalog.h"
#include "sync/group_nature.h"
#include "sync/staging_entries.h"
#include "tally/tally_source.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace staging_testing {

inline const std::string stagePath = "/account/tally/stage/add";
inline const std::string groupListPath = "/account/master/group/list";
inline const std::string accountListPath = "/account/master/list";
inline const std::string branchListPath = "/commons/branch/list";
inline const std::string itemPath = "/account/tally/item/upsert";

// One inventory line of a planned voucher; the amount is signed as Tally signs it (below zero a debit).
struct StockPlan {
    std::string item;
    std::string ledger;
    tallysim::Milli quantity = 0;
    tallysim::Paise rate = 0;
    tallysim::Paise amount = 0;
};

// A voucher of the test company: ledger entries as (ledger, paise; below zero a debit). A voucher with
// inventory is an invoice, as Tally keeps sales and purchases made in its invoice view.
struct VoucherPlan {
    std::string type;
    std::string number;
    std::vector<std::pair<std::string, tallysim::Paise>> entries;
    std::vector<StockPlan> inventory{};
    std::string reference{};
    // The name of a "New Ref" bill allocation on the first entry (the party's), when not empty.
    std::string newReference{};
    std::string narration{};
    bool cancelled = false;
    bool optional = false;
};

// Tally (the simulator) holding a small trading company, and the service (the simulator) holding the demo
// firm's accounts for it, with the agent's client signed in and the company registered. Vouchers are made
// in Tally and read back as a run reads them, then handed to stagers bound to the company's classification.
//
// Tally's ledgers: Cash; HDFC Bank and ICICI Bank; Sales; Purchases; Rent, Office Expenses and Round Off
// (Indirect Expenses); Freight Inward (Direct Expenses); Output CGST, Output SGST, Input CGST and Input SGST
// (Duties & Taxes); the customers Acme Tools and Zenith Retail; the supplier Bharat Steel; and three for
// which the service has no account: the customer Walk-in Buyer, the supplier Kisan Traders and Suspense
// Ledger (Suspense A/c). Stock items: Steel Rod and Tile Adhesive (kg),
// Cement Bag (Nos), and Binding Wire, whose name the service already gives an expense account.
class StagingFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The firm served again with these branch rows, the client signed in again and the company registered.
    void serveBranches(const kovrasim::Json& rows);

    // Makes the voucher in Tally and answers it as the run reads it.
    [[nodiscard]] TallyVoucher tallyVoucher(const VoucherPlan& plan);
    // Changes the voucher in Tally (a new AlterID) and answers it as read again.
    [[nodiscard]] TallyVoucher changedInTally(const QString& guid,
                                              const std::function<void(tallysim::Voucher&)>& change);

    // A stager of the kind over the fixture's memory and notes, bound to the company's classification.
    [[nodiscard]] std::unique_ptr<StagingEntries> stager(EntryKind kind,
                                                         std::optional<QString> branch = std::nullopt);
    [[nodiscard]] ScreenOutcome handle(StagingEntries& stager, const TallyVoucher& voucher);

    // Approves every proposal that waits on the service, so that it holds the entries made from them.
    void approvePending();

    // The stage/add bodies that the service received, as sent.
    [[nodiscard]] std::vector<std::string> stageBodies() const;
    [[nodiscard]] std::size_t requestsTo(const std::string& path) const;
    // The id of the service account of that name in that group.
    [[nodiscard]] qint64 accountId(const std::string& name, const std::string& group) const;

    std::unique_ptr<tallysim::Server> tally;
    std::unique_ptr<kovrasim::Server> kovra;
    std::unique_ptr<KovraApi> api;
    // The catalog of each stager made, which lives as long as the fixture.
    std::vector<std::unique_ptr<AccountCatalog>> catalogs;
    std::unique_ptr<TallyHttpSource> source;
    std::unique_ptr<GroupNature> nature;
    qint64 companyId = 0;
    // Filled, and empty: every voucher is new to staging.
    ScreenMemory memory;
    // What the stagers passed to the run's note function.
    QStringList notes;
};

} // namespace staging_testing
