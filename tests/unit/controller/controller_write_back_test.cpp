// The write of approved entries through the controller: its guard, the two-way check before it, and an
// entry approved on the service written into the company in Tally.

#include "controller_fixture.h"

#include "sync/voucher_pass.h"

#include <algorithm>

using controller_testing::company;
using controller_testing::ControllerTest;
using controller_testing::RealTallyTest;
using testing_support::runTask;

namespace {

const std::string demoName = "Kovra Demo Traders";

// Runs the controller against a simulated Tally and a simulated service, so a test can put an
// entry in the queue on one side and look for the voucher on the other.
class ControllerWriteBack : public RealTallyTest {
protected:
    // Counts over the whole request log of the simulator, so one number says little by itself. A
    // test takes it before and after a step and compares the two.
    [[nodiscard]] std::size_t importsReceived() {
        const std::vector<tallysim::LoggedRequest> requests = realTally.simulator().requests();
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [](const tallysim::LoggedRequest& request) {
                return request.body.find("<TALLYREQUEST>Import") != std::string::npos;
            }));
    }

    // Asks through the controller, so the id is the one the controller itself gets for the
    // selected company. A missing id fails the test with EXPECT, because ASSERT cannot be used in
    // a function that returns a value, and the caller then goes on with 0.
    [[nodiscard]] qint64 serviceCompanyId() {
        const std::optional<qint64> id = runTask(controller->companyId(*controller->selected()));
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    // A customer and a bank account of the demo company, as the service names them.
    [[nodiscard]] std::pair<std::string, std::string> customerAndBank() {
        std::pair<std::string, std::string> names;
        realTally.simulator().withCompany(demoName, [&names](tallysim::Company& books) {
            for (const tallysim::Ledger& ledger : books.ledgers) {
                // The first ledger whose parent group has "Debtors" in its name wins. With no such
                // ledger the name stays empty, which the caller has to check before using it.
                if (names.first.empty() && ledger.parent.find("Debtors") != std::string::npos) {
                    names.first = ledger.name;
                }
            }
            names.second = "HDFC Bank";
        });
        return names;
    }
};

TEST_F(ControllerWriteBack, NothingIsWrittenWhileTwoWaySyncIsOff) {
    ASSERT_FALSE(runTask(controller->setTwoWay(false)));
    const std::size_t before = importsReceived();
    // The result is an optional list, so this tests that no list came back at all. A list with no
    // outcomes in it would count as true and fail here.
    EXPECT_FALSE(runTask(controller->pullApproved(*controller->selected())));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Get from Kovra stopped: Two-way sync is off for this firm"));
    EXPECT_FALSE(controller->syncing());
    // Refusing the write because of the setting leaves the session alone, unlike the ended session
    // tested further down.
    EXPECT_TRUE(controller->signedIn());
    EXPECT_EQ(importsReceived(), before);
}

TEST_F(ControllerWriteBack, AnApprovedReceiptIsWrittenIntoTallyWithTheTagAndReported) {
    const auto [customer, bank] = customerAndBank();
    ASSERT_FALSE(customer.empty());
    const qint64 companyId = serviceCompanyId();
    // The party and the money account are given by ledger name, so both have to be names the Tally
    // company knows. The amount is decimal text, and the outcome is later compared with that same
    // text.
    const kovrasim::Json payload = {{"partyName", customer}, {"moneyName", bank},
                                    {"amount", "1500.00"},   {"date", "2026-12-20"},
                                    {"entryId", 9001},       {"narration", "Paid at the desk"}};
    const std::int64_t stageId = service.service().addToTally(companyId, "Receipt", payload);

    QList<bool> syncingWhenNotified;
    // The flag is down again by the time runTask returns, so its rise can only be seen from inside
    // the signal. The list keeps the flag's value at each notification, and the first one has to
    // be true.
    QObject::connect(controller.get(), &AppController::syncingChanged,
                     [&] { syncingWhenNotified.append(controller->syncing()); });
    const std::optional<QList<PullOutcome>> outcomes =
        runTask(controller->pullApproved(*controller->selected()));
    ASSERT_TRUE(outcomes) << logTexts().join('\n').toStdString();
    // The entry is looked up by amount and kind, so the test does not depend on its place in the
    // list or on what else was pulled.
    const auto ours = std::find_if(outcomes->begin(), outcomes->end(), [&](const PullOutcome& outcome) {
        return outcome.amount == QLatin1String("1500.00") && outcome.kind == QLatin1String("Receipt");
    });
    ASSERT_NE(ours, outcomes->end());
    EXPECT_EQ(ours->result, QStringLiteral("written"));
    EXPECT_EQ(ours->name, QString::fromStdString(customer));
    ASSERT_FALSE(syncingWhenNotified.isEmpty());
    EXPECT_TRUE(syncingWhenNotified.first()) << "the write holds the run guard";
    EXPECT_FALSE(controller->syncing());
    EXPECT_TRUE(controller->waiting()) << "the waiting counts are read after the write";

    bool tagged = false;
    realTally.simulator().withCompany(demoName, [&tagged](tallysim::Company& books) {
        // Earlier vouchers of the company are looked at too, so both the type and the tag in the
        // narration have to match. One such voucher is enough.
        for (const tallysim::Voucher& voucher : books.vouchers) {
            tagged =
                tagged || (voucher.type == "Receipt" &&
                           voucher.narration.find(VoucherPass::entryTag.toStdString()) != std::string::npos);
        }
    });
    EXPECT_TRUE(tagged) << "the written voucher carries the tag that keeps it from being sent back";
    const std::vector<kovrasim::RecordedRequest> reports = service.requestsTo("/account/tally/stage/report");
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                            [stageId](const kovrasim::RecordedRequest& report) {
                                const kovrasim::Json body = report.json();
                                // The defaults keep incomplete reports from matching: one without
                                // a stage id reads as 0, and one without "ok" reads as false.
                                return body.value("stageId", std::int64_t{0}) == stageId &&
                                       body.value("ok", false) && body.contains("tallyGuid");
                            }))
        << "the write is reported with the voucher's GUID, so the entry leaves the queue";
}

TEST_F(ControllerWriteBack, AnEndedSessionStopsTheWriteAndSignsOut) {
    // Only the pull path has the fault, so the session ends at the moment the approved entries are
    // asked for.
    service.setFault("/account/tally/stage/pull",
                     kovrasim::Fault::endSession(kovrasim::SessionEnd::Unauthorized));
    EXPECT_FALSE(runTask(controller->pullApproved(*controller->selected())));
    EXPECT_EQ(logTexts().last(),
              QStringLiteral("Get from Kovra stopped: Your session has expired. Sign in again."));
    EXPECT_FALSE(controller->syncing());
    EXPECT_FALSE(controller->signedIn());
    EXPECT_EQ(controller->message(), QStringLiteral("Your session has expired. Sign in again."));
}

TEST_F(ControllerTest, AWriteDoesNotStartWhileARunGoesOnOrWhenSignedOut) {
    const TallyCompany chosen = company("Kovra Demo Traders", "guid-demo");
    EXPECT_FALSE(runTask(controller->pullApproved(chosen))) << "signed out";

    tally->list({chosen});
    signIn();
    tally->hold = true;
    // The sync is started without waiting for it, since it cannot finish while Tally holds its
    // call.
    startDetached(controller->syncNow(), QStringLiteral("held sync"));
    // Waiting until a call is held makes sure the run is under way before the second one is tried.
    // Without it the check of the flag would depend on timing.
    testing_support::waitUntil([this] { return tally->held > 0; }, std::chrono::seconds(5));
    ASSERT_TRUE(controller->syncing());
    const std::size_t pulls = requestsTo("/account/tally/stage/pull");
    EXPECT_FALSE(runTask(controller->pullApproved(chosen)));
    EXPECT_EQ(requestsTo("/account/tally/stage/pull"), pulls) << "nothing was asked of the service";
    EXPECT_TRUE(controller->syncing()) << "the run's flag is the run's";
    // The held run is released and waited for, so it ends within the test and is shown to lower
    // its own flag.
    tally->hold = false;
    settle();
    testing_support::waitUntil([this] { return !controller->syncing(); }, std::chrono::seconds(20));
    EXPECT_FALSE(controller->syncing());
}

} // namespace
