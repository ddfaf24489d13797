#include "engine_fixture.h"

#include "sync/default_stagers.h"

namespace {

using namespace engine_testing;

// Whole runs against both simulators with the application's own stagers, given only the receipt and
// payment memories: their party and money tests are the run's classification of the company's groups.
class StagingRun : public EngineFixture {
protected:
    // Memories filled before any of the company's vouchers, so that every voucher is new to staging.
    ScreenMemory receipts{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
    ScreenMemory payments{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
};

TEST_F(StagingRun, MovementsAreProposedAndOnlyVouchersNoStagerTakesAreCopied) {
    changeCompany([](tallysim::Company& company) {
        addVoucher(company, {{2024, 9, 3},
                             "Payment",
                             "PY/5",
                             {{"Bharat Steel", -100000}, {"Rent", -2000}, {"HDFC Bank", 102000}}});
    });
    const SyncSummary summary =
        runEngine({.memories = {.receiptsMemory = &receipts, .paymentsMemory = &payments},
                   .stagerFactory = defaultStagers});

    EXPECT_EQ(summary.status, RunStatus::success) << summary.text().toStdString();
    // The receipt from Acme Tools into HDFC Bank is proposed; the payment of rent in cash is no payment to
    // a supplier and goes one-way; the three-line payment goes nowhere.
    const std::vector<kovrasim::Json> proposals = bodiesTo("/account/tally/stage/add");
    ASSERT_EQ(proposals.size(), 1U);
    EXPECT_EQ(proposals[0].at("kind"), "Receipt");
    EXPECT_EQ(proposals[0].at("number"), "RC/1");
    EXPECT_EQ(proposals[0].at("amount"), "1000.00");
    EXPECT_FALSE(proposals[0].contains("notes"));
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"SI/1", "PU/1", "PY/1"}));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Receipt ")), QStringList{"Receipt RC/1: sent for approval"});
    EXPECT_EQ(logLinesStarting(QStringLiteral("Payment ")),
              (QStringList{"Payment PY/1: not between a vendor and cash or bank; not sent for approval",
                           "Payment PY/5: payment with several ledger lines is not handled; not sent"}));
    EXPECT_EQ(receipts.sent.keys(), QStringList{QString::fromStdString(model.vouchers[1].guid)});
    EXPECT_TRUE(payments.sent.isEmpty());
}

} // namespace
