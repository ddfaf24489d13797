// The agent in the notification area, driven as a user drives it: closing the window, the icon's menu,
// quitting during a run, the notifications of what needs the user (recorded where the platform would show
// them) and the two switches of ON THIS PC.

#include "sync_card_fixture.h"

#include "tally_gate.h"
#include "ui/tray_agent.h"
#include "ui/two_way_switch.h"

#include <QAction>
#include <QMenu>

#include <map>

namespace {

using namespace ui_testing;
using background::Notice;
using background::NoticeTarget;

// Each test signs in to simulated Tally and Kovra servers, or stays signed out, and acts through
// the menu, the window, a notice's click, the timer or a poll. The agent hands its notices to a
// callback that appends them to a list, and the controller's program end only records an exit
// code, so the process goes on and both can be compared. The agent is built over the base
// fixture's window, so it is made after the base set-up and destroyed before the base tear-down.
// Closing the window for the first time while signed in adds a notice of its own, which is why
// several tests empty the list before the step they measure.
const QString trayCompany = QStringLiteral("Kovra Demo Traders");

class TrayTest : public SyncCardTest {
protected:
    // In the order told. Declared before the agent, so it outlives the agent whose callback
    // appends to it.
    QList<Notice> notices;
    std::unique_ptr<TrayAgent> tray;
    // What the start at sign-in was asked to do, and what it answers.
    QList<bool> startAsked;
    // Empty means the change was accepted; a value is the refusal's text, which the switch test
    // expects as the short message.
    std::optional<QString> startRefusal;

    // The new agent is built before the assignment destroys the old one. A test that replaces the
    // agent therefore resets the pointer first, or two agents would briefly share the window.
    void makeTray(bool trayAvailable = true) {
        tray = std::make_unique<TrayAgent>(
            *window, TrayAgent::Options{.trayAvailable = trayAvailable,
                                        .show = [this](const Notice& notice) { notices.append(notice); }});
    }

    void SetUp() override {
        SyncCardTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so the window may
        // still be null here and must not be dereferenced.
        if (!HasFatalFailure()) {
            makeTray();
        }
    }

    void TearDown() override {
        // The base tear-down destroys the window that the agent was built over, so the agent goes
        // first.
        tray.reset();
        SyncCardTest::TearDown();
    }

    // Finds the menu entry by its exact text. A disabled QAction ignores trigger() silently, so
    // the enabled state is asserted first. The ASSERTs leave only this helper: the calling test
    // goes on after a failure.
    void trigger(const char* text) {
        QAction* action = tray->action(QString::fromLatin1(text));
        ASSERT_NE(action, nullptr) << text;
        ASSERT_TRUE(action->isEnabled()) << text;
        action->trigger();
    }

    // Lets a test compare what was told, and in which order, without fixing the longer texts.
    [[nodiscard]] QStringList noticeTitles() const {
        QStringList titles;
        for (const Notice& notice : notices) {
            titles.append(notice.title);
        }
        return titles;
    }

    // A run of the automatic timer, waited for to its end.
    void timerRunToItsEnd() {
        // The serial tells a new end from an old one. If the last run ended with serial 3, the
        // wait lasts until a higher one appears; checking only that some end exists would pass at
        // once on a second call. Before any run, 0 stands in.
        const qint64 before = controller->lastRunEnd() ? controller->lastRunEnd()->serial : 0;
        runFromTheTimer();
        waitFor(
            [this, before] { return controller->lastRunEnd() && controller->lastRunEnd()->serial > before; },
            "the timer's run to end", 60s);
        // Tasks may still be in flight when the run's end is recorded; they finish before the
        // caller looks at the notices.
        settle();
    }

    // How many vouchers of the company in Tally carry each write-back tag.
    [[nodiscard]] std::map<std::string, int> taggedVouchers() {
        std::map<std::string, int> tags;
        tally.simulator().withCompany(trayCompany.toStdString(), [&tags](tallysim::Company& books) {
            for (const tallysim::Voucher& voucher : books.vouchers) {
                // Only the first tag in a narration is counted.
                const std::size_t start = voucher.narration.find("[KVR:");
                if (start != std::string::npos) {
                    // The length includes the closing bracket: with the tag at 5 and the bracket
                    // at 20 it is 20 + 1 - 5 = 16. Without a bracket the unsigned sum wraps to a
                    // huge length, and substr takes the rest of the narration.
                    ++tags[voucher.narration.substr(start, voucher.narration.find(']', start) + 1 - start)];
                }
            }
        });
        return tags;
    }
};

TEST_F(TrayTest, ClosedWhileSignedInTheWindowHidesAndTheAgentGoesOnSyncing) {
    signInAs();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(programEnds.isEmpty());
    // The whole list is compared, so signing in must have told nothing.
    ASSERT_EQ(notices, QList<Notice>{background::backgroundNotice()});
    EXPECT_NE(controller->syncTimer(), nullptr);
    EXPECT_NE(controller->pollTimer(), nullptr);

    timerRunToItsEnd();
    ASSERT_TRUE(controller->lastSummary().has_value());
    EXPECT_EQ(controller->lastSummary()->status, RunStatus::success)
        << controller->lastSummary()->text().toStdString();
    EXPECT_EQ(runsStarted(), 1u);
    // A run of the timer leaves the hidden window hidden.
    EXPECT_FALSE(window->isVisible());

    trigger("Open Quillset");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
    // Told once, for this user, whatever window comes later.
    window->close();
    // Counts this one notice rather than the list's size, since the run in between can add others,
    // such as entries waiting for approval.
    EXPECT_EQ(notices.count(background::backgroundNotice()), 1);
    EXPECT_TRUE(store->truth(QStringLiteral("backgroundTold"), false));
}

TEST_F(TrayTest, ClosedWhileSignedOutTheProgramEnds) {
    window->close();
    // One end with code 0; a second end would make the list longer and fail.
    EXPECT_EQ(programEnds, QList<int>{0});
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TrayTest, WithoutANotificationAreaClosingEndsTheProgramEvenWhileSignedIn) {
    // The set-up has already made an agent with a notification area; it has to go before the other
    // one takes over the window.
    tray.reset();
    makeTray(false);
    signInAs();
    window->close();
    EXPECT_EQ(programEnds, QList<int>{0});
}

TEST_F(TrayTest, TheMenuOpensTheWindowAndRunsWhatTheWindowRuns) {
    QStringList texts;
    for (const QAction* action : tray->menu()->actions()) {
        // Separators carry no label, so the comparison fixes the names and order of the real
        // entries.
        if (!action->isSeparator()) {
            texts.append(action->text());
        }
    }
    EXPECT_EQ(texts, (QStringList{"Open Quillset", "Tally to Kovra", "Kovra to Tally", "Sign out", "Quit"}));
    EXPECT_FALSE(tray->action(QStringLiteral("Tally to Kovra"))->isEnabled()) << "signed out";
    EXPECT_FALSE(tray->action(QStringLiteral("Sign out"))->isEnabled());

    signInAs();
    // Hidden first, to show that the menu entry brings the window back for its dialog.
    window->close();
    trigger("Tally to Kovra");
    EXPECT_TRUE(window->isVisible());
    QDialog* confirm = waitForDialog("confirmSyncDialog");
    ASSERT_NE(confirm, nullptr);
    click(buttonLabelled(confirm, QStringLiteral("Tally to Kovra")));
    waitFor([this] { return controller->syncing(); }, "the run");
    // No events are processed between the end of the wait and these two checks, so the run cannot
    // finish in between.
    EXPECT_FALSE(tray->action(QStringLiteral("Tally to Kovra"))->isEnabled()) << "during the run";
    EXPECT_FALSE(tray->action(QStringLiteral("Kovra to Tally"))->isEnabled()) << "during the run";
    // This is the first run of the test, so any summary is its own and no serial is needed.
    waitFor([this] { return controller->lastSummary().has_value(); }, "the run's summary", 60s);
    settle();
    EXPECT_EQ(runsStarted(), 1u);

    window->close();
    trigger("Kovra to Tally");
    EXPECT_TRUE(window->isVisible());
    QDialog* written = waitForDialog("writeBackDialog");
    ASSERT_NE(written, nullptr);
    // This direction asks no confirmation here; its result dialog is closed before the menu is
    // used again.
    click(buttonLabelled(written, QStringLiteral("Close")));
    settle();

    trigger("Sign out");
    EXPECT_FALSE(controller->signedIn());
    EXPECT_EQ(screen()->objectName(), QStringLiteral("signInScreen"));
    EXPECT_FALSE(tray->action(QStringLiteral("Kovra to Tally"))->isEnabled());

    trigger("Quit");
    // With no run going on, Quit asks nothing and ends the program at once.
    EXPECT_EQ(programEnds, QList<int>{0});
}

TEST_F(TrayTest, QuitDuringAWriteIntoTallyAsksAndEndsOnlyOnceTheWriteIsOver) {
    signInAs();
    testing_support::TallyGate gate(tally.url());
    // The controller now reaches Tally through the gate, which holds the imports. That keeps the
    // write going for as long as the test needs, whatever the machine's speed.
    controller->setTallyUrl(gate.url());
    window->close();
    trigger("Kovra to Tally");
    waitFor([&gate] { return gate.arrived() > 0; }, "the write's first import at the gate");

    trigger("Quit");
    QDialog* ask = waitForDialog("quitDialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(dialogLines(ask),
              QStringList{QStringLiteral("A run for Kovra Demo Traders is going on. Quillset ends once it is "
                                         "over, so that nothing is left half done in Tally or in Kovra.")});
    click(buttonLabelled(ask, QStringLiteral("Cancel")));
    waitFor([] { return openDialog() == nullptr; }, "the question to close");
    // Delivers what the closing dialog left queued, so that the next check sees the effect of
    // Cancel and does not merely look too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(tray->endWaiting());

    trigger("Quit");
    ask = waitForDialog("quitDialog");
    ASSERT_NE(ask, nullptr);
    click(buttonLabelled(ask, QStringLiteral("Quit when it ends")));
    waitFor([this] { return tray->endWaiting(); }, "the answer");
    EXPECT_TRUE(programEnds.isEmpty()) << "the write is held at its import";
    EXPECT_TRUE(controller->syncing());

    gate.open();
    waitFor([this] { return !programEnds.isEmpty(); }, "the end once the write is over", 60s);
    EXPECT_FALSE(controller->syncing());
    EXPECT_EQ(programEnds, QList<int>{0});
    // Every import the write started reached Tally and was answered: nothing was cut off.
    const std::map<std::string, int> tags = taggedVouchers();
    // The loop below would pass on an empty map, so at least one tagged voucher is required.
    EXPECT_FALSE(tags.empty());
    for (const auto& [tag, count] : tags) {
        // A count of 2 would mean that the same entry was written into Tally twice.
        EXPECT_EQ(count, 1) << tag;
    }
    EXPECT_FALSE(controller->lastWriteStop()) << controller->log().join(u'\n').toStdString();
    // The result dialog is optional at this point: it is closed if it appears, and its absence is
    // no failure.
    if (QDialog* shown = waitForDialog("writeBackDialog")) {
        click(buttonLabelled(shown, QStringLiteral("Close")));
    }
    // The gate is a local of this test and the controller still points at it, so the controller's
    // work has to end before the gate is destroyed.
    settle();
}

TEST_F(TrayTest, ARunOfTheTimerThatFailsIsToldOnceAndAgainOnlyAfterASuccess) {
    signInAs();
    window->close();
    // Drops the notice of the first close, so the exact comparisons below see only what the runs
    // told.
    notices.clear();
    // With the company closed in Tally, the timer's run ends as skipped.
    ASSERT_TRUE(tally.simulator().close(trayCompany.toStdString()));
    timerRunToItsEnd();
    ASSERT_TRUE(controller->lastRunEnd());
    ASSERT_EQ(noticeTitles(), QStringList{QStringLiteral("Sync of Kovra Demo Traders skipped")});
    EXPECT_EQ(notices.first().target, NoticeTarget::status);
    EXPECT_EQ(notices.first().text, controller->lastRunEnd()->text);
    timerRunToItsEnd();
    EXPECT_EQ(notices.size(), 1) << "the same state is not told again";

    // The successful run resets what has been told. Skipped, skipped, success, skipped gives two
    // notices in all.
    ASSERT_TRUE(tally.simulator().open(trayCompany.toStdString()));
    timerRunToItsEnd();
    ASSERT_TRUE(tally.simulator().close(trayCompany.toStdString()));
    timerRunToItsEnd();
    // Counted by title, because the successful run can tell of waiting entries as well.
    EXPECT_EQ(noticeTitles().count(QStringLiteral("Sync of Kovra Demo Traders skipped")), 2);

    // The newest notice is again that of the skipped run, whose target is the status screen.
    tray->noticeClicked();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
}

TEST_F(TrayTest, ARunTheWebPageAskedForThatFailsIsTold) {
    signInAs();
    const std::optional<TallyCompany> company = controller->selected();
    ASSERT_TRUE(company);
    const std::optional<qint64> companyId = testing_support::runTask(controller->companyId(*company));
    ASSERT_TRUE(companyId);
    notices.clear();
    // The refusal is in place before the request, so the run that the poll starts meets it at its
    // very start.
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse("Runs are paused for maintenance"));
    service.requestSync(*companyId);
    // Polls directly instead of waiting for the poll timer. The window stays open in this test,
    // and the failure is told all the same.
    testing_support::runTask(controller->poll(), 60s);
    settle();
    ASSERT_TRUE(controller->lastRunEnd());
    EXPECT_EQ(controller->lastRunEnd()->origin, background::RunOrigin::webPage);
    EXPECT_EQ(noticeTitles(), QStringList{QStringLiteral("Sync of Kovra Demo Traders failed")});
    EXPECT_TRUE(tray->marked()) << "the last run failed";
}

TEST_F(TrayTest, EntriesThatNewlyWaitAreToldAndTheClickOpensTheApprovals) {
    signInAs();
    window->close();
    notices.clear();
    timerRunToItsEnd();
    ASSERT_TRUE(controller->waiting().has_value());
    // A precondition: with nothing pending there would be no notice to check.
    ASSERT_GT(controller->waiting()->pending, 0) << "the demo company's run proposes entries";
    ASSERT_EQ(noticeTitles(), QStringList{QStringLiteral("Kovra Demo Traders: entries wait for approval")});
    EXPECT_EQ(notices.first().target, NoticeTarget::approvals);
    EXPECT_TRUE(tray->marked());
    // The same count read again is no news.
    timerRunToItsEnd();
    EXPECT_EQ(notices.size(), 1);

    tray->noticeClicked();
    EXPECT_TRUE(window->isVisible());
    // Waited for, whereas the status screen in the tests above is checked right after the click.
    waitFor([this] { return screen()->objectName() == QStringLiteral("approvalsScreen"); }, "the approvals");
    settle();
}

TEST_F(TrayTest, TheEndOfTheSessionIsToldOnceAndThenClosingEndsTheProgram) {
    signInAs();
    window->close();
    notices.clear();
    service.expireSessions();
    // The expired session comes to light only when the controller next talks to the service, which
    // this poll does.
    testing_support::runTask(controller->poll());
    settle();
    ASSERT_EQ(noticeTitles(), QStringList{QStringLiteral("Quillset is signed out of Kovra")});
    EXPECT_TRUE(notices.first().text.contains(trayCompany)) << notices.first().text.toStdString();
    EXPECT_EQ(notices.first().target, NoticeTarget::signIn);
    // Any later change in the controller must not repeat the notice; a log entry serves as one.
    controller->addLog(QStringLiteral("a later notification"));
    EXPECT_EQ(notices.size(), 1);

    tray->noticeClicked();
    EXPECT_EQ(screen()->objectName(), QStringLiteral("signInScreen"));
    window->close();
    EXPECT_EQ(programEnds, QList<int>{0});
}

TEST_F(TrayTest, TheSwitchTurnsNotificationsOffForThisUser) {
    signInAs();
    auto* toggle = named<ToggleSwitch>("notificationsSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()) << "on unless turned off";
    click(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(store->truth(QStringLiteral("notifications"), true));
    window->close();
    // Emptied after the close, so that only the run below can fill the list.
    notices.clear();
    // The same skipped run produces a notice in the timer test above, so an empty list here is the
    // switch's doing.
    ASSERT_TRUE(tally.simulator().close(trayCompany.toStdString()));
    timerRunToItsEnd();
    EXPECT_TRUE(notices.isEmpty()) << noticeTitles().join(u'|').toStdString();
}

TEST_F(TrayTest, TheStartAtSignInIsOfferedWhereThePlatformHasOneAndFollowsWhatItDid) {
    signInAs();
    EXPECT_FALSE(shown("startAtSignInRow")) << "this platform offers none";

    // Reads the refusal at the time of each call, so setting it later changes the answer to the
    // next click.
    controller->setSignInStart([this](bool on) {
        startAsked.append(on);
        return startRefusal;
    });
    // Emitted by hand so that the screen looks again and shows the row.
    Q_EMIT controller->preferencesChanged();
    ASSERT_TRUE(shown("startAtSignInRow"));
    auto* toggle = named<ToggleSwitch>("startAtSignInSwitch");
    EXPECT_FALSE(toggle->isChecked()) << "off unless turned on";
    click(toggle);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(store->truth(QStringLiteral("startAtSignIn"), false));
    click(toggle);
    EXPECT_FALSE(toggle->isChecked());
    // Both changes reached the platform, in the order of the clicks.
    EXPECT_EQ(startAsked, (QList<bool>{true, false}));

    startRefusal =
        QStringLiteral("Windows did not add Quillset to the programs it starts at sign-in (error 5)");
    click(toggle);
    EXPECT_FALSE(toggle->isChecked()) << "a refused change leaves the switch where it was";
    // The stored choice stays off too, so the settings agree with what the platform really did.
    EXPECT_FALSE(store->truth(QStringLiteral("startAtSignIn"), false));
    EXPECT_EQ(shortMessage(), *startRefusal);
}

} // namespace
