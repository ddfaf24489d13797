#pragma once

#include "api/kovra_api.h"
#include "kovra_sim/server.h"
#include "sync/account_catalog.h"
#include "sync/staging_sync.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace staging_sync_testing {

inline const std::string stageAddPath = "/account/tally/stage/add";
inline const std::string groupListPath = "/account/master/group/list";
inline const std::string accountListPath = "/account/master/list";
inline const std::string salesInvoicesPath = "/account/sales/transaction/list";
inline const std::string receiptEntriesPath = "/account/receipt/list";

// The GUID of the vouchers the tests offer, unless they say otherwise.
inline constexpr const char* ownGuid = "c0ffee-7-receipt";

// A ledger line of a Tally voucher: a debit or a credit.
[[nodiscard]] VoucherLine debit(const char* ledger, double amount);
[[nodiscard]] VoucherLine credit(const char* ledger, double amount);

// The service simulator with the demo firm's accounts of the parties and the banks, its sales invoices,
// purchase bills and earlier receipts (below), the agent's client signed in as the owner and the company
// registered; and the Tally side of the stagers scripted: which ledgers are customers, suppliers, cash or
// bank.
//
// Service: clients "Acme Tools" and "Zenith Retail", vendor "Bharat Steel", "HDFC Bank" under Bank Accounts
// and "Cash" under Cash-in-Hand; invoices INV/101 (3000) and INV/102 (2000) of Acme, INV/201 (4000) of
// Zenith, bill PB/7 (1500) of Bharat; Acme's receipts allocated 1000 to INV/101 and, from the voucher with
// the GUID ownGuid, 2000 to INV/102.
//
// Tally: customers Acme Tools and Zenith Retail, supplier Bharat Steel, money ledgers HDFC Bank, Cash and
// Petty Cash (the service has no account for the last), and Bank Charges, which is none of these.
class StagerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stager of this run's memory, scripted ledger tests and note list.
    [[nodiscard]] std::unique_ptr<StagingSync> stager(Screen screen);
    // A voucher that Tally did not hold when the memory was filled.
    [[nodiscard]] static TallyVoucher voucher(const char* type, const char* number, QList<VoucherLine> lines);
    // The handler's answer, run to its end.
    [[nodiscard]] ScreenOutcome handle(StagingSync& handler, const TallyVoucher& offered);

    // Approves every entry that waits for a decision, as the firm does on the service's web page.
    void approveWaiting();

    // The bodies that reached the path, in arrival order.
    [[nodiscard]] std::vector<std::string> bodiesTo(const std::string& path) const;
    [[nodiscard]] std::size_t callsTo(const std::string& path) const { return bodiesTo(path).size(); }
    // The service's ids of its account and invoice of that name.
    [[nodiscard]] std::string accountId(const std::string& name) const {
        return idOf("accounts", "name", name);
    }
    [[nodiscard]] std::string invoiceId(const std::string& number) const {
        return idOf("invoices", "number", number);
    }
    // {"companyId": ..., "kind", "guid", "alterId", "date", "number" of the voucher, without the closing
    // brace.
    [[nodiscard]] std::string startOf(const TallyVoucher& staged, const char* kind) const;

    // The id of the first record of the firm's list whose key has that value.
    [[nodiscard]] std::string idOf(const char* list, const char* key, const std::string& value) const;

    std::unique_ptr<kovrasim::Server> server;
    std::unique_ptr<KovraApi> api;
    // The catalog of each stager made, which lives as long as the fixture.
    std::vector<std::unique_ptr<AccountCatalog>> catalogs;
    qint64 companyId = 0;
    ScreenMemory memory{.old = QSet<qint64>{}};
    QStringList notes;
    QSet<QString> customers{QStringLiteral("Acme Tools"), QStringLiteral("Zenith Retail")};
    QSet<QString> suppliers{QStringLiteral("Bharat Steel")};
    QSet<QString> moneyLedgers{QStringLiteral("HDFC Bank"), QStringLiteral("Cash"),
                               QStringLiteral("Petty Cash")};
};

} // namespace staging_sync_testing
