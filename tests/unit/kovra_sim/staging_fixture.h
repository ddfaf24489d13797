#pragma once

#include "sim_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace kovra_sim_testing {

// The demo firm's Owner signed in with a registered company; accounts for every side a proposal names
// (cash, two banks, sales, purchase, an expense, the client Sharma Stores and the vendor Iyer Agencies);
// the sales invoices INV-1 of Sharma Stores (1180) and INV-2 of another client (500) and the purchase bill
// B-9 of Iyer Agencies (300); and a valid proposal of every kind.
class StagingFixture : public SimFixture {
protected:
    SimJson seed() const override;
    void SetUp() override;

    // The keys that every post shares.
    [[nodiscard]] SimJson start(const std::string& kind, const std::string& guid, int alterId,
                                const std::string& date, const std::string& number,
                                const std::string& narration) const;
    [[nodiscard]] SimJson journal(const std::string& guid, const std::string& number,
                                  const std::string& amount) const;
    [[nodiscard]] SimJson contra(const std::string& guid) const;
    [[nodiscard]] SimJson sale(const std::string& guid) const;
    [[nodiscard]] SimJson purchase(const std::string& guid) const;
    [[nodiscard]] SimJson receipt(const std::string& guid, const std::string& amount) const;
    // A receipt of Sharma Stores that settles that much of INV-1.
    [[nodiscard]] SimJson settlingReceipt(const std::string& guid, double settled) const;
    [[nodiscard]] SimJson payment(const std::string& guid) const;
    // The removal of the voucher of a post: its common keys, "action" void, a reason and a summary.
    [[nodiscard]] static SimJson removal(const SimJson& post, const std::string& reason = "Cancelled");

    [[nodiscard]] Answer propose(const SimJson& proposal) const;
    // The stage id of a proposal that the service takes, or a failed test.
    std::int64_t add(const SimJson& proposal) const;
    [[nodiscard]] Answer list(const SimJson& extra = SimJson::object()) const;
    SimJson decide(const std::vector<std::int64_t>& ids, const std::string& decision,
                   const std::optional<std::string>& note = std::nullopt,
                   const std::string& session = {}) const;
    // The staged entry of that id as the service holds it; null when there is none.
    [[nodiscard]] SimJson entry(std::int64_t id) const;
    [[nodiscard]] std::int64_t invoiceId(const std::string& number) const;
    // Upserts a bank group, the ledgers HDFC Bank and SBI, and the vouchers, in one run.
    void syncVouchers(const SimJson& vouchers) const;
    // A contra voucher record as the one-way sync sends it.
    [[nodiscard]] static SimJson contraRecord(const std::string& guid, const std::string& number,
                                              const std::string& date, int alterId = 9);

    std::string token;
    std::int64_t companyId = 0;
    // The fixture's accounts by name.
    std::map<std::string, std::int64_t> accounts;
};

} // namespace kovra_sim_testing
