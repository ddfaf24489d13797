// The lock that keeps a run of a company apart from the runs of every other Quillset of the user: what a
// run does while another holds its company, that it lets the company go however it ends, and that other
// companies are free meanwhile. The test holds a lock as another process would: the system's lock belongs
// to the open file, so one the test takes counts against the controller exactly like one of another
// process.

#include "controller_fixture.h"

#include "app/run_lock.h"

#include <functional>

using controller_testing::RealTallyTest;
using testing_support::runTask;

namespace {

const QString demoName = QStringLiteral("Kovra Demo Traders");
const QString busyText = QStringLiteral("Another Quillset is already working on Kovra Demo Traders");

class ControllerLock : public RealTallyTest {
protected:
    // Runs the controller's operation to its end; true when it gave a result (a sync: a new summary).
    using Run = std::function<bool(AppController&, const TallyCompany&)>;

    struct Case {
        const char* name;
        Run run;
        // The log line of a run refused because another Quillset holds the company.
        QString refusedLine;
        // What makes the run fail after it has taken the lock.
        std::function<void(ControllerLock&)> breakIt;
    };

    static bool sync(AppController& controller, const TallyCompany&) {
        const std::optional<QDateTime> before = controller.lastSyncAt();
        runTask(controller.syncNow(), std::chrono::minutes(2));
        return controller.lastSyncAt() != before;
    }
    static bool writeBack(AppController& controller, const TallyCompany& company) {
        return runTask(controller.pullApproved(company)).has_value();
    }
    static bool linkOld(AppController& controller, const TallyCompany& company) {
        return runTask(controller.linkOldEntries(company, BackfillMode::apply)).has_value();
    }

    [[nodiscard]] std::vector<Case> cases() const {
        return {
            {"Tally to Kovra", &ControllerLock::sync, QStringLiteral("Sync skipped: ") + busyText,
             // A listing that breaks off: the run fails past its lock, across a wait.
             [](ControllerLock& test) {
                 test.controller->setTallyProbe(controller_testing::listingThatBreaks);
             }},
            {"Kovra to Tally", &ControllerLock::writeBack,
             QStringLiteral("Get from Kovra stopped: ") + busyText,
             [](ControllerLock& test) {
                 test.service.setFault("/account/tally/stage/pull", kovrasim::Fault::breakOff());
             }},
            {"Link old entries", &ControllerLock::linkOld, QStringLiteral("Linking old entries: ") + busyText,
             [](ControllerLock& test) {
                 test.service.setFault("/account/tally/link/backfill", kovrasim::Fault::breakOff());
             }},
        };
    }

    // Whether another Quillset could take the company now; it lets it go again at once.
    [[nodiscard]] bool companyFree() const {
        try {
            const RunLock probe(RunLock::defaultFolder(), guid, demoName);
            return true;
        } catch (const CompanyBusy&) {
            return false;
        }
    }
};

TEST_F(ControllerLock, ARunOfACompanyThatAnotherQuillsetHoldsIsRefusedAtOnceAndSaysSo) {
    const TallyCompany chosen = *controller->selected();
    const RunLock other(RunLock::defaultFolder(), guid, demoName);
    for (const Case& each : cases()) {
        const std::size_t toTally = realTally.simulator().requests().size();
        const std::size_t toService = service.requests().size();
        EXPECT_FALSE(each.run(*controller, chosen)) << each.name;
        EXPECT_EQ(logTexts().last(), each.refusedLine) << each.name;
        EXPECT_EQ(controller->message(), busyText) << each.name << ": shown in red in the window";
        EXPECT_FALSE(controller->syncing()) << each.name;
        EXPECT_EQ(realTally.simulator().requests().size(), toTally) << each.name << ": nothing sent to Tally";
        EXPECT_EQ(service.requests().size(), toService) << each.name << ": nothing sent to the service";
    }
    EXPECT_FALSE(controller->lastSummary());

    // Counting the old entries changes nothing, so it is not held back.
    EXPECT_TRUE(runTask(controller->linkOldEntries(chosen, BackfillMode::count)));
}

TEST_F(ControllerLock, EveryRunLetsTheCompanyGoWhenItFailsAsWhenItSucceeds) {
    const TallyCompany chosen = *controller->selected();
    for (const Case& each : cases()) {
        service.clearFaults();
        EXPECT_TRUE(each.run(*controller, chosen)) << each.name;
        EXPECT_TRUE(companyFree()) << each.name << " held the company after it ended";
    }
    for (const Case& each : cases()) {
        service.clearFaults();
        each.breakIt(*this);
        try {
            EXPECT_FALSE(each.run(*controller, chosen)) << each.name;
        } catch (const Failure& failure) {
            // Linking lets a failure other than the service's refusal travel to its caller.
            EXPECT_STREQ(each.name, "Link old entries") << failure.message().toStdString();
        }
        EXPECT_TRUE(companyFree()) << each.name << " held the company after it failed";
        EXPECT_FALSE(controller->syncing()) << each.name;
        EXPECT_FALSE(logTexts().contains(each.refusedLine)) << each.name;
    }
}

TEST_F(ControllerLock, AnotherCompanyHeldElsewhereDoesNotHoldThisOneBack) {
    const RunLock other(RunLock::defaultFolder(), QStringLiteral("guid-of-another-company"),
                        QStringLiteral("Other Traders"));
    const TallyCompany chosen = *controller->selected();
    for (const Case& each : cases()) {
        EXPECT_TRUE(each.run(*controller, chosen))
            << each.name << ": " << logTexts().join('\n').toStdString();
        EXPECT_FALSE(logTexts().join('\n').contains(QStringLiteral("Another Quillset"))) << each.name;
    }
    EXPECT_EQ(controller->lastSummary()->status, RunStatus::success);
}

} // namespace
