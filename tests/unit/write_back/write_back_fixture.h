#pragma once

#include "kovra_sim/server.h"
#include "qt_printers.h"
#include "tally_sim/server.h"

#include "api/kovra_api.h"
#include "sync/pull_approved.h"
#include "tally/tally_client.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const PullOutcome& outcome, std::ostream* out);

namespace write_back_testing {

inline constexpr const char* companyName = "Write Back Traders";
inline const std::string reportPath = "/account/tally/stage/report";
inline const std::string pullPath = "/account/tally/stage/pull";
inline const std::string scanPath = "/account/tally/stage/scan";

// A company small enough to know by heart, its year April 2024 to March 2025:
// - ledgers: Cash, HDFC Bank, Sales, the customers "ABC Pvt. Ltd." and "Acme Tools" (Sundry Debtors), the
//   supplier "Bharat Steel" (Sundry Creditors), and "Twin Traders" and "Twin-Traders" (Sundry Debtors,
//   one key);
// - vouchers: a sale SI/1 of 1000.00 to ABC Pvt. Ltd. on 5 April 2024 opening the bill INV-7, and a
//   receipt of 500.00 from Acme Tools into Cash on 9 May 2024 narrated "Counter".
[[nodiscard]] tallysim::Company testCompany();

// Both simulators on loopback ports (the service without entries of its own for Tally), a signed-in
// service client, the company registered, and runs of the writer with every import it sends recorded.
class WriteBackFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An approved entry for Tally on the service; answers its stage id.
    std::int64_t stage(const std::string& kind, const kovrasim::Json& payload);

    // One run of a new writer over the company (the listed one unless given); rethrows its failure.
    QList<PullOutcome> pull(std::optional<TallyCompany> company = std::nullopt);

    // The bodies of the stage reports the service received, as sent.
    [[nodiscard]] std::vector<std::string> reportsSent() const;
    // The import envelopes Tally received, as sent.
    [[nodiscard]] std::vector<std::string> importsReceived() const;
    // The number of voucher reads Tally received.
    [[nodiscard]] std::size_t voucherReads() const;
    // A ledger or voucher of the simulated company, by name or voucher narration.
    [[nodiscard]] tallysim::Ledger tallyLedger(const std::string& name);
    [[nodiscard]] std::vector<tallysim::Voucher> tallyVouchers();
    void clearRequests();

    tallysim::Company model = testCompany();
    std::unique_ptr<tallysim::Server> tally;
    std::unique_ptr<kovrasim::Server> kovra;
    std::unique_ptr<KovraApi> api;
    TallyCompany listed;
    qint64 companyId = 0;
    QStringList log;
    // Replies of Tally to the writer's imports, in order.
    QList<QByteArray> importReplies;
    // When set, answers an import in Tally's place when it gives a reply.
    std::function<std::optional<QByteArray>(const QString&)> tallyAnswer;
    // Called after each log line of a run.
    std::function<void()> afterLine;
    // The traffic of the last run's Tally client.
    TallyClient::Traffic traffic;
    // When set, the writer reaches Tally here instead of at the simulator's own address.
    std::optional<QString> tallyAddress;
};

} // namespace write_back_testing
