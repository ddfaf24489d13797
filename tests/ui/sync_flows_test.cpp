// The flows that the SYNC section's buttons and switch start, pressed as a user presses them: the
// confirmation before a sync, the write of approved entries, the approvals screen and the two-way switch.

#include "sync_card_fixture.h"

#include "app/run_lock.h"
#include "ui/approvals_screen.h"
#include "ui/status_banner.h"
#include "ui/theme.h"
#include "ui/two_way_switch.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

using namespace ui_testing;

using SyncFlowTest = SyncCardTest;

// Reads the whole confirmation before accepting it, then checks that accepting started exactly one
// run.
TEST_F(SyncFlowTest, TheConfirmationNamesTheCompanyTheYearAndTheLogin) {
    signInAs();
    click(button("syncButton"));
    QDialog* confirm = waitForDialog("confirmSyncDialog");
    ASSERT_NE(confirm, nullptr);
    // value() throws when no company is selected, which fails the test here instead of comparing
    // with empty text.
    const TallyCompany company = controller->selected().value();
    EXPECT_TRUE(showsText(confirm, QStringLiteral("Confirm Tally to Kovra")));
    // dialogLines() collects only the labels marked as dialog text, so the title is checked on its
    // own above.
    EXPECT_EQ(dialogLines(confirm),
              (QStringList{QStringLiteral("Company: ") + company.name,
                           QStringLiteral("Financial year: %1 to %2")
                               .arg(theme::dayText(company.startingFrom), theme::dayText(company.fyEnd())),
                           QStringLiteral("Kovra account: demo")}));
    EXPECT_EQ(buttonTexts(confirm), (QStringList{"Cancel", "Tally to Kovra"}));
    // Checked before the dialog is accepted, as it has to be open and laid out for its labels to
    // be measured.
    expectTextsWhole(confirm);
    click(buttonLabelled(confirm, QStringLiteral("Tally to Kovra")));
    waitFor([this] { return controller->lastSummary().has_value(); }, "the run", 60s);
    settle();
    EXPECT_EQ(runsStarted(), 1u);
    // Neither the confirmation nor anything that followed the run may be left open.
    EXPECT_EQ(openDialog(), nullptr);
}

// Every way of leaving the confirmation without its button.
struct Dismissal {
    // Also becomes the end of the test's name, where GoogleTest allows no spaces, hence
    // "CloseButton" as one word.
    const char* name;
    // Gets the open dialog and has to make it close, because the test waits for that next.
    std::function<void(QDialog*)> leave;
};

class DismissedConfirmationTest : public SyncCardTest, public testing::WithParamInterface<Dismissal> {};

TEST_P(DismissedConfirmationTest, StartsNoRun) {
    signInAs();
    click(button("syncButton"));
    QDialog* confirm = waitForDialog("confirmSyncDialog");
    ASSERT_NE(confirm, nullptr);
    // Everything before and after this call is the same in each case, so a failure points to the
    // way of leaving.
    GetParam().leave(confirm);
    waitFor([] { return openDialog() == nullptr; }, "the dialog to close");
    settle();
    // A run started by mistake would begin only after the dialog had closed, so it gets a moment
    // to reach the service before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(runsStarted(), 0u);
    EXPECT_FALSE(controller->lastSummary());
    // The button must be usable again, or a user who cancelled once could not start a sync any
    // more.
    EXPECT_TRUE(button("syncButton")->isEnabled());
}

// The three ways end the dialog by different routes: its own button, the Escape key and a close of
// the window. None of them may count as consent.
INSTANTIATE_TEST_SUITE_P(
    Ways, DismissedConfirmationTest,
    testing::Values(
        Dismissal{"Cancel", [](QDialog* dialog) { click(buttonLabelled(dialog, QStringLiteral("Cancel"))); }},
        Dismissal{"Escape", [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        Dismissal{"CloseButton", [](QDialog* dialog) { dialog->close(); }}),
    [](const testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

TEST_F(SyncFlowTest, KovraToTallyListsWhatEachApprovedEntryDidAndThenThatNothingWaits) {
    signInAs();
    // The demo firm has approved entries waiting for its company.
    click(button("pullButton"));
    // This button has no confirmation before it, so the first dialog to open is already the
    // result.
    QDialog* written = waitForDialog("writeBackDialog");
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(showsText(written, QStringLiteral("Kovra to Tally")));
    EXPECT_EQ(written->width(), 820);
    auto* table = written->findChild<QTableWidget*>(QStringLiteral("writeBackTable"));
    ASSERT_NE(table, nullptr);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column) {
        headers.append(table->horizontalHeaderItem(column)->text());
    }
    EXPECT_EQ(headers, (QStringList{"Kind", "Name", "Date", "Amount", "Warning", "Result"}));
    // With no rows the loop below would run zero times and check nothing.
    ASSERT_GT(table->rowCount(), 0);
    // The order of the rows is not fixed here. The loop looks for the receipt wherever it is, and
    // the flag makes sure that it was found.
    bool receiptShown = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        // textAlignment() is a set of flags that can include a vertical one, so the right-hand
        // flag is tested alone and not the whole value.
        EXPECT_TRUE(table->item(row, 3)->textAlignment() & Qt::AlignRight) << "amounts are right-aligned";
        if (table->item(row, 0)->text() == QLatin1String("Receipt")) {
            receiptShown = true;
            EXPECT_EQ(table->item(row, 1)->text(), QStringLiteral("Kovra Walk-in Customer"));
            EXPECT_EQ(table->item(row, 2)->text(), QStringLiteral("10 May 2026"));
            EXPECT_EQ(table->item(row, 3)->text(), QStringLiteral("2,500.00"));
            EXPECT_EQ(table->item(row, 5)->text(), QStringLiteral("written"));
        }
    }
    EXPECT_TRUE(receiptShown);
    // The reports to the service are what the second press relies on: entries whose outcome is
    // known there no longer wait.
    EXPECT_FALSE(service.requestsTo("/account/tally/stage/report").empty()) << "each outcome was reported";
    EXPECT_EQ(buttonTexts(written), QStringList{"Close"});
    click(buttonLabelled(written, QStringLiteral("Close")));
    waitFor([] { return openDialog() == nullptr; }, "the dialog to close");
    settle();

    // Pressed again without any new approval, so the entries written above must not be offered or
    // written a second time.
    click(button("pullButton"));
    QDialog* nothing = waitForDialog("writeBackDialog");
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(dialogLines(nothing), QStringList{"Nothing approved is waiting to be written."});
    // The sentence replaces the table altogether; an empty table with headers would fail.
    EXPECT_EQ(nothing->findChild<QTableWidget*>(), nullptr);
    click(buttonLabelled(nothing, QStringLiteral("Close")));
    settle();
}

TEST_F(SyncFlowTest, AWriteThatStopsOpensNoDialog) {
    signInAs();
    // Refuses the call that fetches the approved entries, so the write stops before there is any
    // outcome to list.
    service.setFault("/account/tally/stage/pull", kovrasim::Fault::refuse("The queue is being rebuilt"));
    click(button("pullButton"));
    // The log line is a fixed beginning followed by the service's own reason, so the user can read
    // why it stopped.
    waitFor([this] { return logHas(QStringLiteral("Get from Kovra stopped: The queue is being rebuilt")); },
            "the stop");
    settle();
    // Leaves time for a dialog that would open late, after the log line was written.
    QTest::qWait(50);
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(SyncFlowTest, ARunOfACompanyThatAnotherQuillsetIsWorkingOnIsToldInRedAndDoesNotStart) {
    signInAs();
    // The lock is made with this company's guid and name in the default folder, so that the run
    // started by the window meets it. It is a local object and stays held until the test ends.
    const TallyCompany company = controller->selected().value();
    // Held as a second window or the command line holds it while it works on the company.
    const RunLock other(RunLock::defaultFolder(), company.guid, company.name);
    const QString busy = QStringLiteral("Another Quillset is already working on Kovra Demo Traders");
    struct Press {
        const char* name;
        std::function<void()> press;
        QString logLine;
    };
    // Both ways into a run are tried. The write begins at once, while the sync first asks for
    // confirmation, so its refusal comes only after the user has agreed.
    const Press presses[] = {
        {"Kovra to Tally", [this] { click(button("pullButton")); },
         QStringLiteral("Get from Kovra stopped: ") + busy},
        {"Tally to Kovra",
         [this] {
             // The confirmation opens even though the company is locked, because the lock matters
             // only when the run is about to start.
             click(button("syncButton"));
             QDialog* confirm = waitForDialog("confirmSyncDialog");
             ASSERT_NE(confirm, nullptr);
             click(buttonLabelled(confirm, QStringLiteral("Tally to Kovra")));
         },
         QStringLiteral("Sync skipped: ") + busy},
    };
    for (const Press& each : presses) {
        each.press();
        // The two logs differ only in how they begin, "Get from Kovra stopped" or "Sync skipped",
        // so the wait cannot be satisfied by the line of the other press.
        waitFor([&] { return logHas(each.logLine); }, each.name);
        settle();
        const QList<StatusBanner*> banners = visibleOf<StatusBanner>(named("tallyCard"));
        // Exactly one, also after the second press: the new message takes the place of the earlier
        // one and is not added below it.
        ASSERT_EQ(banners.size(), 1) << each.name;
        EXPECT_EQ(banners.front()->text(), busy) << each.name;
        EXPECT_EQ(banners.front()->colour(), theme::errorRed) << each.name;
        EXPECT_EQ(openDialog(), nullptr) << each.name;
        // A refused run has to release the buttons. The second press depends on it, since it comes
        // right after the first refusal.
        EXPECT_TRUE(button("pullButton")->isEnabled()) << each.name << ": the buttons stayed held";
    }
    // The lock was met before the service heard of a run, so nothing was opened there that would
    // have to be closed.
    EXPECT_EQ(runsStarted(), 0u);
    EXPECT_FALSE(controller->lastSummary());
}

TEST_F(SyncFlowTest, ApprovalsOpensOverTheScreenAndTheCountsAreReadOnceItCloses) {
    signInAs();
    // The waiting counts are the list calls that ask for one row; the approvals screen lists pages.
    const auto countsReads = [this] {
        std::size_t reads = 0;
        for (const kovrasim::RecordedRequest& request : service.requestsTo("/account/tally/stage/list")) {
            // A request without a limit reads as 0 and is not counted. A page of the approvals
            // screen asks for more than one row, so it is left out too.
            reads += request.json().value("limit", 0) == 1 ? 1 : 0;
        }
        return reads;
    };
    // The sign-in may already have read the counts, so the checks below compare with this number.
    const std::size_t countsBefore = countsReads();
    click(button("approvalsButton"));
    waitFor([this] { return screen()->objectName() == QLatin1String("approvalsScreen"); }, "the approvals");
    settle();
    EXPECT_EQ(countsReads(), countsBefore) << "the counts are not re-read while the approvals show";
    // The text still exists on the status screen, but another screen covers it, and shown() asks
    // for visibility.
    EXPECT_FALSE(shown("waitingText"));

    // Emits the signal that the approvals screen gives on closing, without pressing anything. The
    // cast is unchecked and relies on the wait above, which made sure of which screen is on top.
    Q_EMIT static_cast<ApprovalsScreen*>(screen())->closed();
    waitFor([&] { return countsReads() == countsBefore + 1; }, "the counts");
    // The read is the controller's operation, counted until it ends though the screen started it without
    // waiting: once the controller has settled, its counts are on the screen.
    settle();
    EXPECT_EQ(screen(), statusScreen());
    EXPECT_TRUE(shown("waitingText"));
    // The counts are optional and are dereferenced in the expected sentence, so they must be there
    // first.
    ASSERT_TRUE(controller->waiting());
    EXPECT_EQ(named<QLabel>("waitingText")->text(),
              QStringLiteral("Waiting for approval: %1. Approved, to write into Tally: %2.")
                  .arg(controller->waiting()->pending)
                  .arg(controller->waiting()->approved));
}

TEST_F(SyncFlowTest, ARefusedRegistrationKeepsTheApprovalsShut) {
    signInAs();
    // Opening the approvals registers the company first, so refusing that call shows that a
    // failure there stops the screen from opening.
    service.setFault("/account/tally/company/register", kovrasim::Fault::refuse("Company limit reached"));
    click(button("approvalsButton"));
    waitFor([this] { return logHas(QStringLiteral("Approvals: Company limit reached")); }, "the refusal");
    settle();
    QTest::qWait(50);
    // No other screen may have been pushed, even after the extra moment above.
    EXPECT_EQ(screen(), statusScreen());
}

TEST_F(SyncFlowTest, TheTwoWayQuestionNamesTheFirmAndCancellingChangesNothing) {
    signInAs();
    QTest::mouseClick(named<ToggleSwitch>("twoWaySwitch"), Qt::LeftButton);
    QDialog* question = waitForDialog("twoWayDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(showsText(question, QStringLiteral("Switch two-way sync off?")));
    // The text names the firm because the answer applies to all its companies and not just to the
    // selected one.
    EXPECT_EQ(
        dialogLines(question),
        QStringList{"This is for the whole firm \"Kovra Demo Traders\". Nothing more is sent for approval or "
                    "written into Tally from Kovra. The one-way sync keeps running."});
    EXPECT_EQ(buttonTexts(question), (QStringList{"Cancel", "Switch off"}));
    expectTextsWhole(question);
    // A click on a switch would normally flip it at once. Here it must keep its position until the
    // question is answered, or cancelling would leave it showing the wrong state.
    EXPECT_TRUE(named<ToggleSwitch>("twoWaySwitch")->isChecked()) << "the switch waits for the answer";
    click(buttonLabelled(question, QStringLiteral("Cancel")));
    settle();
    // Cancelling must not reach the service at all; a request that set the same value again would
    // fail here.
    EXPECT_TRUE(service.requestsTo("/account/tally/two-way/set").empty());
    EXPECT_TRUE(named<ToggleSwitch>("twoWaySwitch")->isChecked());
}

TEST_F(SyncFlowTest, SwitchingOffAndOnAgainFollowsTheService) {
    signInAs();
    QTest::mouseClick(named<ToggleSwitch>("twoWaySwitch"), Qt::LeftButton);
    click(buttonLabelled(waitForDialog("twoWayDialog"), QStringLiteral("Switch off")));
    // The switch moves after the service has answered, so the test waits for it and does not read
    // it straight after the press.
    waitFor([this] { return !named<ToggleSwitch>("twoWaySwitch")->isChecked(); }, "the switch off");
    settle();
    EXPECT_TRUE(
        showsText(statusScreen(), QStringLiteral("Two-way sync: off. Nothing is sent for approval; entries "
                                                 "are synced one way. (Switched off by demo)")));
    // Linking old entries belongs to two-way sync, so its button goes away with the switch off and
    // comes back with it on.
    EXPECT_FALSE(shown("linkOldButton"));

    QTest::mouseClick(named<ToggleSwitch>("twoWaySwitch"), Qt::LeftButton);
    QDialog* question = waitForDialog("twoWayDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(showsText(question, QStringLiteral("Switch two-way sync on?")));
    // The question for switching on is a different text, because it has to explain that entries
    // are written only after an approval.
    EXPECT_EQ(dialogLines(question),
              QStringList{
                  "This is for the whole firm \"Kovra Demo Traders\". Entries from Tally and from Kovra can "
                  "then be proposed, and are written after an Owner or Partner approves them (or by "
                  "auto-approve, if the firm has it on)."});
    click(buttonLabelled(question, QStringLiteral("Switch on")));
    waitFor([this] { return named<ToggleSwitch>("twoWaySwitch")->isChecked(); }, "the switch on");
    settle();
    EXPECT_TRUE(showsText(statusScreen(), QStringLiteral("Two-way sync: on")));
    EXPECT_TRUE(shown("linkOldButton"));
    // One request for each confirmed answer, off and then on. A third would mean that redrawing
    // the switch had sent a change by itself.
    EXPECT_EQ(service.requestsTo("/account/tally/two-way/set").size(), 2u);
}

TEST_F(SyncFlowTest, ARefusedSwitchShowsTheServiceReasonAndStaysWhereItWas) {
    signInAs();
    // Refuses the change itself and not the question, so the dialog opens and is confirmed as
    // usual.
    service.setFault("/account/tally/two-way/set",
                     kovrasim::Fault::refuse("Only the firm's admin can change two-way sync"));
    QTest::mouseClick(named<ToggleSwitch>("twoWaySwitch"), Qt::LeftButton);
    click(buttonLabelled(waitForDialog("twoWayDialog"), QStringLiteral("Switch off")));
    // The reason appears in the short message at the bottom of the window. Its text is read after
    // settling, so that it is the final one.
    waitFor([this] { return !shortMessage().isEmpty(); }, "the short message");
    settle();
    EXPECT_EQ(shortMessage(), QStringLiteral("Only the firm's admin can change two-way sync"));
    // The switch and the sentence must both still say "on", since the service refused and the
    // firm's setting has not changed.
    EXPECT_TRUE(named<ToggleSwitch>("twoWaySwitch")->isChecked());
    EXPECT_TRUE(showsText(statusScreen(), QStringLiteral("Two-way sync: on")));
}

} // namespace
