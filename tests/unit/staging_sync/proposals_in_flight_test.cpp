// Whole two-way runs against both simulators whose proposals go out several at a time: the first
// proposal of July is answered only after the ones sent after it, and then as a reply the service could
// not give. Whatever order the answers come in, the run tells, counts, marks and remembers what sending
// one at a time does, and sends each proposal once.
#include "engine_fixture.h"

#include "kovra_sim/faults.h"
#include "run_task.h"
#include "sync/default_stagers.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace engine_testing;
using kovrasim::Fault;
using testing_support::runTask;

const std::string proposalPath = "/account/tally/stage/add";

// What one run gave, for the comparison of runs with different settings.
struct InFlightProposals {
    SyncSummary summary;
    QStringList log;
    kovrasim::Json finish;
    // The GUIDs of the proposals the service was sent, in GUID order.
    std::vector<std::string> proposed;
    ScreenMemory receipts;
    ScreenMemory sales;
    int heldUntilLater = 0;
};

class ProposalsInFlight : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        changeCompany([this](tallysim::Company& company) {
            // May's receipt has the service's accounts read before July, so that nothing but proposals
            // comes after July's first.
            addVoucher(company,
                       {{2024, 5, 3}, "Receipt", "RC/M", {{"HDFC Bank", -10000}, {"Acme Tools", 10000}}});
            for (int index = 1; index <= 12; ++index) {
                if (index == 5) {
                    // Not from a customer: one-way, between the proposals.
                    addVoucher(company,
                               {{2024, 7, 5}, "Receipt", "RC/X", {{"HDFC Bank", -5000}, {"Rent", 5000}}});
                }
                const std::string guid =
                    addVoucher(company, {{2024, 7, index},
                                         "Receipt",
                                         "RC/J" + std::to_string(index),
                                         {{"HDFC Bank", -1000 * index}, {"Acme Tools", 1000 * index}}});
                if (index == 1) {
                    firstGuid = guid;
                    firstAlterId = company.vouchers.back().alterId;
                }
            }
        });
    }

    InFlightProposals runWith(int inFlight) {
        kovra->reset();
        runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
        ScreenMemory receipts{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
        ScreenMemory sales{.cutoff = 0, .sent = {}, .old = QSet<qint64>{}};
        // Set when July is read: the proposals sent together reach the service in any order, and the first
        // of July waits for as many others as are sent while it is under way.
        Fault unanswered = Fault::raw(503, "Service Unavailable", "text/plain")
                               .whenBodyHolds("\"" + firstGuid + "\"")
                               .only(1);
        if (inFlight > 1) {
            unanswered.untilOtherRequestsSinceSet(inFlight - 1).waiting(std::chrono::seconds(30));
        }
        const int heldBefore = kovra->heldUntilLater();
        clearRequests();
        InFlightProposals run;
        run.summary = runEngine({.memories = {.receiptsMemory = &receipts, .salesMemory = &sales},
                                 .stagerFactory = defaultStagers,
                                 .proposalsInFlight = inFlight,
                                 .sourceAround = faultWhenRead(QDate(2024, 7, 1), proposalPath, unanswered)});
        run.log = log;
        run.finish = bodiesTo(finishPath).back();
        for (const kovrasim::Json& body : bodiesTo(proposalPath)) {
            run.proposed.push_back(body.at("guid"));
        }
        std::sort(run.proposed.begin(), run.proposed.end());
        run.receipts = receipts;
        run.sales = sales;
        run.heldUntilLater = kovra->heldUntilLater() - heldBefore;
        return run;
    }

    std::string firstGuid;
    std::int64_t firstAlterId = 0;
};

TEST_F(ProposalsInFlight, AnswersInAnyOrderGiveTheCountsLogMarksAndMemoryOfOneAtATime) {
    const InFlightProposals one = runWith(1);
    EXPECT_EQ(one.summary.status, RunStatus::partial);
    EXPECT_EQ(one.summary.errors, 1);
    EXPECT_EQ(one.summary.problems,
              QStringList{"Receipt RC/J1: Unexpected reply from the server (HTTP 503)"});
    EXPECT_EQ(one.finish.at("voucherAlterId"), firstAlterId - 1) << "the mark stays below the unanswered one";
    EXPECT_EQ(one.log.filter(QStringLiteral(": sent for approval")).size(), 2 + 1 + 11);
    EXPECT_TRUE(
        one.log.contains(QStringLiteral("Receipt RC/X: not between a customer and cash or bank; not sent "
                                        "for approval")));
    EXPECT_FALSE(one.receipts.sent.contains(QString::fromStdString(firstGuid)));
    EXPECT_EQ(std::adjacent_find(one.proposed.begin(), one.proposed.end()), one.proposed.end())
        << "each proposal went out once";

    for (const int inFlight : {8, 3}) {
        const InFlightProposals many = runWith(inFlight);
        EXPECT_EQ(many.heldUntilLater, 1) << inFlight << ": the first of July was answered after later ones";
        EXPECT_EQ(many.summary, one.summary) << inFlight;
        EXPECT_EQ(many.log, one.log) << inFlight << ": the same lines in the same order";
        EXPECT_EQ(many.finish.dump(), one.finish.dump()) << inFlight << ": the same marks";
        EXPECT_EQ(many.proposed, one.proposed) << inFlight << ": the same proposals, each once";
        EXPECT_EQ(many.receipts, one.receipts) << inFlight;
        EXPECT_EQ(many.sales, one.sales) << inFlight;
    }
}

} // namespace
