// The busy and syncing flags that the operations share: no way out of an operation leaves one set.

#include "controller_fixture.h"

#include "app/run_lock.h"

#include <functional>

using controller_testing::company;
using controller_testing::ControllerTest;
using testing_support::runTask;

namespace {

const QString guardedFirm = QStringLiteral("Kovra Demo Traders");

// What the flags were told while an operation ran.
struct FlagsHeard {
    QList<bool> busy;
    QList<bool> syncing;
};

class ControllerGuards : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        tally->list({company("Kovra Demo Traders", "g-d")});
        signIn();
        ASSERT_EQ(controller->companyGuid(), QStringLiteral("g-d"));
    }

    // Runs the operation to its end, whatever it throws.
    static void runToItsEnd(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const std::exception&) {
            // What escapes is the operation's own business; the flags are what is looked at.
        }
    }
};

TEST_F(ControllerGuards, NoWayOutOfAnOperationLeavesAFlagSet) {
    using Flag = WorkState::Flag;
    struct Row {
        const char* name;
        Flag flag;
        std::function<void()> prepare;
        std::function<void(AppController&)> run;
    };
    const auto scripted = [this] {
        controller->setTallyProbe(
            [script = tally](QString address) { return controller_testing::answerListing(script, address); });
    };
    const auto breaking = [this] { controller->setTallyProbe(controller_testing::listingThatBreaks); };
    const auto noCompany = [this] { tally->list({}); };
    const auto nothing = [] {};
    const Row rows[] = {
        {"sign-in refused", Flag::busy, nothing,
         [](AppController& c) {
             (void)runTask(c.signIn(c.apiUrl(), QStringLiteral("demo"), QStringLiteral("wrong")));
         }},
        {"sign-in that reaches nothing", Flag::busy, nothing,
         [](AppController& c) {
             runTask(c.signIn(testing_support::refusedUrl(), QStringLiteral("demo"), QStringLiteral("demo")));
         }},
        {"listing refused by Tally", Flag::busy, [this] { tally->fail(QStringLiteral("Tally is busy")); },
         [](AppController& c) { runTask(c.loadCompanies()); }},
        {"listing that throws", Flag::busy, breaking, [](AppController& c) { runTask(c.loadCompanies()); }},
        {"check of a company not listed", Flag::busy, noCompany,
         [](AppController& c) { (void)runTask(c.checkSelected()); }},
        {"check that throws", Flag::busy, breaking,
         [](AppController& c) { (void)runTask(c.checkSelected()); }},
        {"sync skipped", Flag::syncing, noCompany, [](AppController& c) { runTask(c.syncNow()); }},
        {"sync that throws", Flag::syncing, breaking, [](AppController& c) { runTask(c.syncNow()); }},
        {"sync refused by another Quillset", Flag::syncing, nothing,
         [](AppController& c) {
             const RunLock other(RunLock::defaultFolder(), QStringLiteral("g-d"), guardedFirm);
             runTask(c.syncNow());
         }},
        {"write with two-way sync off", Flag::syncing,
         [this] { ASSERT_FALSE(runTask(controller->setTwoWay(false))); },
         [](AppController& c) { (void)runTask(c.pullApproved(company("Kovra Demo Traders", "g-d"))); }},
        {"write refused by another Quillset", Flag::syncing, nothing,
         [](AppController& c) {
             const RunLock other(RunLock::defaultFolder(), QStringLiteral("g-d"), guardedFirm);
             (void)runTask(c.pullApproved(company("Kovra Demo Traders", "g-d")));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scripted();
        tally->list({company("Kovra Demo Traders", "g-d")});
        row.prepare();
        FlagsHeard heard;
        const QMetaObject::Connection busy = QObject::connect(controller.get(), &AppController::busyChanged,
                                                              [&heard](bool on) { heard.busy.append(on); });
        const QMetaObject::Connection syncing =
            QObject::connect(controller.get(), &AppController::syncingChanged,
                             [&heard](bool on) { heard.syncing.append(on); });
        runToItsEnd([&] { row.run(*controller); });
        settle();
        QObject::disconnect(busy);
        QObject::disconnect(syncing);
        EXPECT_FALSE(controller->busy());
        EXPECT_FALSE(controller->syncing());
        const QList<bool>& held = row.flag == Flag::busy ? heard.busy : heard.syncing;
        ASSERT_FALSE(held.isEmpty()) << "the operation took its flag";
        EXPECT_TRUE(held.first());
        EXPECT_FALSE(held.last()) << "and let it go";
        EXPECT_TRUE(controller->signedIn());
    }
}

} // namespace
