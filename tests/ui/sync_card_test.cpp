// The SYNC section's controls as the signed-in user sees them: who may use them, what shows for the firm
// and the company, the drop-downs, and how everything behaves while a run goes on.

#include "sync_card_fixture.h"

#include "sync/run_progress.h"
#include "ui/status_banner.h"
#include "ui/theme.h"
#include "ui/two_way_switch.h"

#include <QProgressBar>

namespace {

using namespace ui_testing;

// The sentence takes the place of the controls, so the test checks both that it shows and that
// none of the controls does.
TEST_F(SyncCardTest, AStaffUserSeesOnlyTheOwnerOrPartnerSentence) {
    signInAs(QStringLiteral("staff"), QStringLiteral("staff"));
    EXPECT_TRUE(
        showsText(statusScreen(), QStringLiteral("Only an Owner or Partner can use Quillset. Sign out "
                                                 "and sign in with such a login.")));
    for (const char* name : {"syncButton", "pullButton", "approvalsButton", "linkOldButton", "intervalBox",
                             "branchBox", "twoWaySwitch", "lastRun"}) {
        // shown() is false for a hidden widget and for one that does not exist, so either way of
        // leaving a control out passes.
        EXPECT_FALSE(shown(name)) << name;
    }
}

TEST_F(SyncCardTest, AnOwnerOfTheDemoFirmSeesTheRunButtonsTheSwitchAndTheIntervals) {
    signInAs();
    // The counterpart of the staff test: the same sentence has to be absent for an owner.
    EXPECT_FALSE(
        showsText(statusScreen(), QStringLiteral("Only an Owner or Partner can use Quillset. Sign out "
                                                 "and sign in with such a login.")));
    const QList<std::pair<const char*, QString>> buttons{
        {"syncButton", QStringLiteral("Tally to Kovra")},
        {"pullButton", QStringLiteral("Kovra to Tally")},
        {"approvalsButton", QStringLiteral("Approvals")},
        {"linkOldButton", QStringLiteral("Link old entries")}};
    for (const auto& [name, text] : buttons) {
        // Fatal, because the next lines dereference the button, and shown() is false when there is
        // none.
        ASSERT_TRUE(shown(name)) << name;
        EXPECT_EQ(button(name)->text(), text);
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    }
    // The space at the end belongs to the label, as the drop-down beside it completes the
    // sentence.
    EXPECT_TRUE(showsText(statusScreen(), QStringLiteral("Automatic sync every ")));
    auto* intervals = named<QComboBox>("intervalBox");
    QStringList items;
    for (int index = 0; index < intervals->count(); ++index) {
        items.append(intervals->itemText(index));
    }
    // The order matters beyond this test, since others pick an interval by its index: 0 is "never"
    // and 1 is "2 min".
    EXPECT_EQ(items, (QStringList{"never", "2 min", "5 min", "10 min", "30 min"}));
    EXPECT_EQ(intervals->currentText(), QStringLiteral("30 min"));
    // The demo firm has one branch only: there is nothing to choose.
    EXPECT_FALSE(shown("branchBox"));
    ASSERT_TRUE(shown("twoWaySwitch"));
    // The switch and the sentence beside it are separate widgets, so both are checked for the same
    // state.
    EXPECT_TRUE(named<ToggleSwitch>("twoWaySwitch")->isChecked());
    EXPECT_TRUE(showsText(statusScreen(), QStringLiteral("Two-way sync: on")));
    EXPECT_FALSE(shown("firmCheckBanner"));
    EXPECT_FALSE(shown("lastRun")) << "no run yet";
}

TEST_F(SyncCardTest, ChoosingAnIntervalRestartsTheAutomaticSyncWithIt) {
    signInAs();
    // Index 1 is "2 min". The controller keeps minutes and the timer milliseconds, so 2 has to
    // become 120000.
    choose(named<QComboBox>("intervalBox"), 1);
    EXPECT_EQ(controller->interval(), 2);
    ASSERT_NE(controller->syncTimer(), nullptr);
    EXPECT_EQ(controller->syncTimer()->interval(), 2 * 60 * 1000);
    // Index 0 is "never", which the controller keeps as 0. There is then no timer at all, not a
    // timer with an interval of 0, which Qt would fire continuously.
    choose(named<QComboBox>("intervalBox"), 0);
    EXPECT_EQ(controller->interval(), 0);
    EXPECT_EQ(controller->syncTimer(), nullptr) << "never";
    EXPECT_EQ(named<QComboBox>("intervalBox")->currentText(), QStringLiteral("never"));
}

TEST_F(SyncCardTest, TheIntervalLabelStaysBesideItsDropDownAsTheRowWraps) {
    signInAs();
    auto* label = named<QLabel>("intervalLabel");
    auto* box = named<QComboBox>("intervalBox");
    ASSERT_NE(label, nullptr);
    // The widths shrink step by step in one window, so the row has to wrap again from the layout
    // it already had.
    for (const int width : {1280, 900, 760, 640, 560, 420}) {
        window->resize(width, 720);
        QCoreApplication::processEvents();
        // Both rectangles are mapped to the window, because positions relative to a parent can be
        // compared only when the parent is the same.
        const QRect labelAt(label->mapTo(window.get(), QPoint(0, 0)), label->size());
        const QRect boxAt(box->mapTo(window.get(), QPoint(0, 0)), box->size());
        EXPECT_LE(labelAt.right(), boxAt.left()) << width;
        // QRect::right() is the last pixel inside the rectangle, so widgets that touch give a
        // difference of 1. Up to 8 leaves room for a small gap, but not for another control in
        // between.
        EXPECT_LE(boxAt.left() - labelAt.right(), 8)
            << width << ": the label ends where its drop-down starts";
        // Two pixels allow for label and box differing in height. A box that had wrapped to the
        // next row alone would be off by about a row.
        EXPECT_LE(std::abs(labelAt.center().y() - boxAt.center().y()), 2) << width << ": on one line";
        EXPECT_EQ(label->text(), QStringLiteral("Automatic sync every ")) << width;
    }
}

// The Khanna firm has two branches, and the demo company is not one of its companies.
class OtherFirmTest : public SyncCardTest {
protected:
    // Branches are kept for each company, so the tests need the guid of the selected one. Without
    // a selection this gives an empty string.
    [[nodiscard]] QString chosenGuid() const { return controller->companyGuid().value_or(QString()); }
};

TEST_F(OtherFirmTest, ACompanyOfAnotherFirmGetsTheWarningAndTheBranchesButNoRunButtons) {
    signInAs(QStringLiteral("khanna"), QStringLiteral("khanna"));
    // The demo company is selected even though it is not one of this firm's. The warning below is
    // about that company, and its text is read from the selection.
    ASSERT_TRUE(controller->selected());
    for (const char* name : {"syncButton", "pullButton", "approvalsButton", "linkOldButton"}) {
        EXPECT_FALSE(shown(name)) << name;
    }
    ASSERT_TRUE(shown("firmCheckBanner"));
    auto* warning = named("firmCheckBanner")->findChild<StatusBanner*>();
    ASSERT_NE(warning, nullptr);
    // Compared with the controller's own answer, so the screen must show that text unchanged.
    EXPECT_EQ(warning->text(), controller->nameProblem(*controller->selected()).value_or(QString()));
    EXPECT_EQ(warning->colour(), theme::warningAmber);
    EXPECT_TRUE(showsText(statusScreen(), QStringLiteral("Two-way sync: off. Nothing is sent for approval; "
                                                         "entries are synced one way. (Two-way sync is not "
                                                         "part of this plan)")));
    // Off here because of the firm's plan, which the sentence above gives as its reason, and not
    // because a user switched it off.
    EXPECT_FALSE(named<ToggleSwitch>("twoWaySwitch")->isChecked());

    ASSERT_TRUE(shown("branchBox"));
    auto* branches = named<QComboBox>("branchBox");
    ASSERT_EQ(branches->count(), 2);
    EXPECT_EQ(branches->itemText(0), QStringLiteral("Mumbai"));
    EXPECT_EQ(branches->itemText(1), QStringLiteral("Pune"));
    // With the index at -1 a QComboBox shows its placeholder text, so the hint can never be
    // mistaken for a chosen branch.
    EXPECT_EQ(branches->currentIndex(), -1) << "nothing stored: the hint shows";
    EXPECT_EQ(branches->placeholderText(), QStringLiteral("Branch for sales and purchases"));

    choose(branches, 1);
    // The box shows the branch's name while the controller keeps its code: choosing "Pune" stores
    // "PUN".
    EXPECT_EQ(controller->branchFor(chosenGuid()), QStringLiteral("PUN"));
    EXPECT_EQ(branches->currentText(), QStringLiteral("Pune"));
}

TEST_F(OtherFirmTest, AStoredBranchThatTheFirmNoLongerHasShowsTheHint) {
    signInAs(QStringLiteral("khanna"), QStringLiteral("khanna"));
    // A branch that the firm has is shown first, so the empty box after the next change can only
    // come from the unknown code.
    controller->setBranch(chosenGuid(), QStringLiteral("MUM"));
    EXPECT_EQ(named<QComboBox>("branchBox")->currentText(), QStringLiteral("Mumbai"));
    controller->setBranch(chosenGuid(), QStringLiteral("DEL"));
    EXPECT_EQ(named<QComboBox>("branchBox")->currentIndex(), -1);
}

TEST_F(SyncCardTest, DuringARunOfTheTimerTheRunControlsWaitAndTheRestStaysUsable) {
    signInAs();
    // A complete run comes first, so that the last run and its report are on the screen when the
    // second run starts.
    syncThroughTheButton();
    ASSERT_TRUE(shown("lastRun"));
    // The run above is already counted, so the check at the end compares with this number and not
    // with zero.
    const std::size_t runsBefore = runsStarted();

    // This delay applies to every request and not just to the first, so the run lasts through all
    // the checks below.
    slowTally(150ms);
    runFromTheTimer();
    ASSERT_TRUE(controller->syncing());
    EXPECT_EQ(button("syncButton")->text(), QStringLiteral("Syncing..."));
    for (const char* name :
         {"syncButton", "pullButton", "approvalsButton", "linkOldButton", "twoWaySwitch"}) {
        EXPECT_FALSE(named(name)->isEnabled()) << name;
    }
    for (const char* name : {"intervalBox", "detailsButton", "copyReportButton"}) {
        EXPECT_TRUE(named(name)->isVisible() && named(name)->isEnabled()) << name;
    }
    // All three controls are disabled, so the presses must have no effect now and must not be
    // remembered for later either.
    click(button("syncButton"));
    click(button("pullButton"));
    QTest::mouseClick(named<ToggleSwitch>("twoWaySwitch"), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(openDialog(), nullptr) << "a press during the run opens nothing";

    // The view follows the controller's notices, which come at most every quarter of a second.
    auto* bar = named<QProgressBar>("runProgressBar");
    // A maximum of 0 means that the number of months is not known yet. Waiting for more than 0
    // brings the test to the voucher pass.
    waitFor([this, bar] { return shown("runProgress") && bar->maximum() > 0; },
            "the voucher pass on the screen", 60s);
    ASSERT_TRUE(shown("runProgress"));
    ASSERT_TRUE(controller->runProgress());
    EXPECT_EQ(bar->maximum(), controller->runProgress()->monthsTotal);
    EXPECT_EQ(named<QLabel>("runProgressMonths")->text(),
              QStringLiteral("%1 of %2 months done").arg(bar->value()).arg(bar->maximum()));
    const QString stage = named<QLabel>("runProgressText")->text();
    EXPECT_TRUE(stage.contains(QStringLiteral(" (month "))) << stage.toStdString();
    EXPECT_TRUE(stage.contains(QStringLiteral("vouchers sent"))) << stage.toStdString();

    // Default faults have no delay, so the rest of the run goes at full speed.
    tally.simulator().setFaults({});
    waitFor([this] { return !controller->syncing(); }, "the run's end", 60s);
    settle();
    EXPECT_EQ(runsStarted(), runsBefore + 1) << "the presses during the run started nothing";
    EXPECT_FALSE(shown("runProgress"));
    EXPECT_EQ(button("syncButton")->text(), QStringLiteral("Tally to Kovra"));
    // The same five controls as above, so whatever the run held must be released again.
    for (const char* name :
         {"syncButton", "pullButton", "approvalsButton", "linkOldButton", "twoWaySwitch"}) {
        EXPECT_TRUE(named(name)->isEnabled()) << name;
    }
}

TEST_F(SyncCardTest, BeforeTheVoucherPassTheProgressBarMovesWithoutAnEnd) {
    signInAs();
    // One slow answer to the run's first step holds it for 1.5 seconds before any month has been
    // counted.
    service.setFault("/account/tally/run/start", kovrasim::Fault::slow(1500ms).only(1));
    runFromTheTimer();
    waitFor([this] { return controller->runProgress() && shown("runProgress"); }, "the run's progress");
    ASSERT_EQ(controller->runProgress()->monthsTotal, 0) << "the run is still opening on the service";
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar without a
    // percentage.
    EXPECT_EQ(named<QProgressBar>("runProgressBar")->maximum(), 0) << "indeterminate";
    EXPECT_FALSE(shown("runProgressMonths"));
    // The first check ties the label to the shared wording function, and the next one pins how
    // that wording starts at this stage.
    EXPECT_EQ(named<QLabel>("runProgressText")->text(), progressText(*controller->runProgress()));
    EXPECT_TRUE(
        named<QLabel>("runProgressText")->text().startsWith(QStringLiteral("Registering the company")));
    // The run is let go to its end, so that none is still going when the fixture is taken down.
    waitFor([this] { return !controller->syncing(); }, "the run's end", 60s);
    settle();
}

} // namespace
