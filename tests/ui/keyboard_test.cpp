// Every action by keyboard: Enter and Escape in each dialog, where the keyboard starts and where it goes
// back to, a tab order without invisible stops, the company choice with the arrow keys, a focus mark on
// every control, and a whole round of sync, approval and write with no mouse at all.

#include "status_screen_helpers.h"
#include "sync_card_fixture.h"

#include "ui/company_card.h"
#include "ui/two_way_switch.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QTableWidget>

namespace {

using namespace ui_testing;

// The canned reply and the check for a linked request both use this path, so they cannot drift
// apart.
const std::string backfillPath = "/account/tally/link/backfill";

// Drives the window by keys sent to whichever widget holds the focus. press(), type() and tabTo()
// all find that widget through focused(), so a key that moves the focus also decides where the
// next one lands.
class KeyboardTest : public SyncCardTest {
protected:
    // Where the keyboard is in the window in front: the dialog open over the main window, or else the main
    // window. The offscreen platform moves its windows to the front as a desktop does, but it is slow to
    // tell the application which one is, so the test asks the windows themselves.
    [[nodiscard]] QWidget* focused() const {
        // An open modal dialog takes the keys before the main window. With no modal dialog the
        // pointer is null and the window is asked instead.
        QWidget* front = QApplication::activeModalWidget();
        // QWidget::focusWidget() is the window's own record of its focused child, so it answers
        // even while the application does not count the window as active. It is null when no child
        // has had the focus.
        return (front ? front : window.get())->focusWidget();
    }

    // A key pressed where the keyboard is, as a user presses it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // Read once before the key is sent, because the key itself may move the focus or close the
        // dialog. The assertion below ends only this helper; the test that called it goes on.
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "the keyboard is nowhere";
        QTest::keyClick(target, key, modifiers);
    }

    // The whole text goes to the widget that has the focus when typing starts, even if a character
    // were to move the focus.
    void type(const QString& text) const {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClicks(focused(), text);
    }

    // Tab until the keyboard is on the widget, as a user does; fails when a round of the window misses it.
    void tabTo(const QWidget* target) const {
        // Without this check a null target would equal a window with no focus, and the search
        // would pass without a single Tab.
        ASSERT_NE(target, nullptr);
        // No Tab is sent when the keyboard is already there. The limit of 80 ends the search when
        // the widget is not in the tab order, and the comparison after the loop then reports it.
        for (int presses = 0; presses < 80 && focused() != target; ++presses) {
            press(Qt::Key_Tab);
        }
        ASSERT_EQ(focused(), target) << "Tab never reached " << target->objectName().toStdString();
    }

    // The name that assistive tools read. A widget without an accessible interface yields an empty
    // string, which the callers count as having no name. Qt keeps ownership of the interface, so
    // it is not deleted here.
    [[nodiscard]] static QString accessibleName(QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
};

// --- dialogs ---

// A dialog as it is opened from the window, and what its deciding button does.
struct DialogCase {
    const char* name;
    const char* dialog;
    // Takes the base fixture because DialogKeysTest is declared only further down; the lambdas in
    // the suite cast it back.
    std::function<void(KeyboardTest&)> open;
    // Polled while waiting and then asked once more, so it must only look at the recorded state
    // and change nothing. It has to be false after Escape and true after Enter.
    std::function<bool(KeyboardTest&)> decided;
};

// Qt reports the main Return key and the Enter key of the keypad as different keys, so a dialog
// has to answer to both. The name becomes the end of the test's name.
struct DialogKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// The public methods are there for the lambdas of the suite below, which stand outside the class
// and cannot reach the protected members of the fixtures.
class DialogKeysTest : public KeyboardTest,
                       public testing::WithParamInterface<std::tuple<DialogCase, DialogKey>> {
public:
    void pressButton(const char* name) { click(button(name)); }
    void toggleTwoWay() { QTest::mouseClick(named<ToggleSwitch>("twoWaySwitch"), Qt::LeftButton); }
    [[nodiscard]] std::size_t requests(const std::string& path) const {
        return service.requestsTo(path).size();
    }
    [[nodiscard]] std::size_t runs() const { return runsStarted(); }
    [[nodiscard]] bool writeRan() const { return !service.requestsTo("/account/tally/stage/pull").empty(); }
    // Must be called before the button is pressed, so that the reply is in place when the dialog's
    // request arrives. It reports three candidates with no duplicate and no conflict.
    void offerThreeToLink() {
        const Json counts = {{"candidates", 3}, {"duplicate", 0}, {"conflict", 0}};
        const Json reply = {{"status", 1},
                            {"data", {{"rs0", Json::array({counts})}, {"rs1", Json::array()}}}};
        service.setFault(backfillPath, kovrasim::Fault::raw(200, reply.dump()).only(1));
    }
    // Only the latest request counts, and only if its body has "apply" set to true. A request
    // without that key reads as false, and the empty check comes first because back() needs an
    // element.
    [[nodiscard]] bool linked() const {
        const auto asked = service.requestsTo(backfillPath);
        return !asked.empty() && asked.back().json().value("apply", false);
    }
};

TEST_P(DialogKeysTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
    const auto& [dialogCase, key] = GetParam();
    signInAs();
    // Escape goes first because the counts only grow. After an Enter round runs() would already be
    // 1, and the Escape round would look as if it had decided something.
    for (const bool enter : {false, true}) {
        dialogCase.open(*this);
        QDialog* dialog = waitForDialog(dialogCase.dialog);
        ASSERT_NE(dialog, nullptr) << dialogCase.name;
        // The keyboard starts in the dialog, on its default button.
        auto* start = qobject_cast<QPushButton*>(focused());
        // The cast gives null when the keyboard is on something other than a push button, so this
        // covers both a missing focus and a wrong kind of widget.
        ASSERT_NE(start, nullptr) << dialogCase.name;
        // A default button elsewhere would pass the next check, so the button must also belong to
        // this very dialog.
        EXPECT_TRUE(dialog->isAncestorOf(start));
        EXPECT_TRUE(start->isDefault()) << start->text().toStdString();
        if (enter) {
            press(key.key, key.modifiers);
        } else {
            press(Qt::Key_Escape);
        }
        waitFor([] { return openDialog() == nullptr; }, "the dialog to close");
        if (enter) {
            // The work begins after the dialog has closed, so its trace has to be waited for.
            // After Escape there is no event to wait for.
            waitFor([&] { return dialogCase.decided(*this); }, "what the default button does");
        }
        settle();
        // One comparison covers both rounds: with Enter the action must have happened, with Escape
        // it must not. It stands after settle() so that an action wrongly started by Escape has a
        // chance to show.
        EXPECT_EQ(dialogCase.decided(*this), enter)
            << dialogCase.name << (enter ? " with Enter" : " with Escape");
    }
}

// Three dialogs combined with two keys give six tests. The casts to DialogKeysTest hold because
// the one test that calls these lambdas passes itself, and it is of that class.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogKeysTest,
    testing::Combine(
        testing::Values(
            DialogCase{
                "ConfirmTallyToKovra", "confirmSyncDialog",
                [](KeyboardTest& test) { static_cast<DialogKeysTest&>(test).pressButton("syncButton"); },
                [](KeyboardTest& test) { return static_cast<DialogKeysTest&>(test).runs() == 1; }},
            DialogCase{"SwitchTwoWaySync", "twoWayDialog",
                       [](KeyboardTest& test) { static_cast<DialogKeysTest&>(test).toggleTwoWay(); },
                       [](KeyboardTest& test) {
                           // Exactly one request is expected, so a switch that sent its setting
                           // twice would fail as well.
                           return static_cast<DialogKeysTest&>(test).requests("/account/tally/two-way/set") ==
                                  1;
                       }},
            DialogCase{"LinkOldEntries", "linkOldDialog",
                       [](KeyboardTest& test) {
                           auto& self = static_cast<DialogKeysTest&>(test);
                           // The reply is set up before the click, since the click may send the
                           // request at once.
                           self.offerThreeToLink();
                           self.pressButton("linkOldButton");
                       },
                       [](KeyboardTest& test) { return static_cast<DialogKeysTest&>(test).linked(); }}),
        testing::Values(DialogKey{"Return", Qt::Key_Return, Qt::NoModifier},
                        DialogKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier})),
    [](const testing::TestParamInfo<std::tuple<DialogCase, DialogKey>>& info) {
        // Joins the two names, for example LinkOldEntriesKeypadEnter. GoogleTest wants these names
        // unique and made of letters, digits and underscores, so a new case needs a name without
        // spaces.
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

TEST_F(KeyboardTest, AnOutcomeDialogClosesWithEnterAndAReasonIsTypedWhereTheKeyboardStarts) {
    signInAs();
    click(button("pullButton"));
    QDialog* written = waitForDialog("writeBackDialog");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(focused())->text(), QStringLiteral("Close"));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    waitFor([] { return openDialog() == nullptr; }, "the outcomes to close");
    settle();
    EXPECT_EQ(focused(), button("pullButton")) << "the keyboard is back on the button that opened it";

    // The reason for a rejection is typed where the keyboard starts, and Enter there rejects.
    const qint64 companyId = testing_support::runTask(controller->companyId(*controller->selected())).value();
    // The entry is put straight into the simulated service as pending, before the approvals are
    // opened, so that there is something to reject. Its id is kept for the comparison with the
    // request.
    const qint64 stageId =
        service.service().addToTally(companyId, "Receipt", Json{{"partyName", "Party"}}, "Pending");
    tabTo(button("approvalsButton"));
    press(Qt::Key_Return);
    QPushButton* reject = nullptr;
    waitFor(
        [&] {
            // Looked up anew on each poll, because the button may not exist until the entries have
            // been shown. The last value found is the one used after the wait.
            reject = screen()->findChild<QPushButton*>(QStringLiteral("rejectButton"));
            return reject && reject->isVisible() && reject->isEnabled();
        },
        "the entry to reject");
    tabTo(reject);
    press(Qt::Key_Space);
    QDialog* asked = waitForDialog("decisionDialog");
    ASSERT_NE(asked, nullptr);
    expectTextsWhole(asked);
    // Unlike the dialogs above, this one starts in a text field and not on a button, so the reason
    // can be typed without a Tab first.
    EXPECT_EQ(focused(), asked->findChild<QLineEdit*>(QStringLiteral("reasonField")));
    type(QStringLiteral("wrong party"));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    waitFor([this] { return !service.requestsTo("/account/tally/stage/decide").empty(); }, "the rejection");
    // The whole body is compared, so a missing or additional field fails too. The ids are a list,
    // here with the one entry.
    EXPECT_EQ(
        service.requestsTo("/account/tally/stage/decide").back().json(),
        Json(
            {{"companyId", companyId}, {"ids", {stageId}}, {"decision", "reject"}, {"note", "wrong party"}}));
    // The focus can be null for a moment after the dialog closes, so it is tested before the
    // screen is asked whether it contains it.
    waitFor([this] { return focused() && screen()->isAncestorOf(focused()); },
            "the keyboard on the list again");
}

// --- where the keyboard starts and goes back to ---

TEST_F(KeyboardTest, TheSignInScreenStartsOnTheFirstFieldToFill) {
    EXPECT_EQ(focused(), screen()->findChild<QLineEdit*>(QStringLiteral("usernameField")))
        << "nothing stored";
    signInAs();
    EXPECT_EQ(focused(), named<QLineEdit>("tallyAddressField")) << "the status screen starts on its field";
    // No wait follows, so the sign-in screen and its focus must be in place when signOut()
    // returns.
    controller->signOut();
    // The user name is known after sign-out: the keyboard waits in the password.
    EXPECT_EQ(focused(), screen()->findChild<QLineEdit*>(QStringLiteral("passwordField")));
    // Only the password is typed; the sign-in succeeds only if the user name is still filled in.
    type(QStringLiteral("demo"));
    press(Qt::Key_Return);
    waitFor([this] { return controller->signedIn(); }, "the sign-in by keyboard");
    settle();
}

// Records each focus change during the run, since a brief stop on the interval box would not show
// in the final focus. The record also holds the Tab stops on the way to the sync button, so the
// test relies on the interval box not lying between them.
TEST_F(KeyboardTest, ARunHandsTheKeyboardBackToItsButtonAndNeverToTheIntervals) {
    signInAs();
    QList<QWidget*> visited;
    const QMetaObject::Connection watch = QObject::connect(
        qApp, &QApplication::focusChanged, [&visited](QWidget*, QWidget* now) { visited.append(now); });
    // Slows the run down so that it is still going when the focus is looked at midway. The delay
    // is taken away again right after that.
    slowTally(100ms);
    tabTo(button("syncButton"));
    press(Qt::Key_Space);
    QDialog* confirm = waitForDialog("confirmSyncDialog");
    ASSERT_NE(confirm, nullptr);
    press(Qt::Key_Return);
    waitFor([this] { return controller->syncing(); }, "the run");
    EXPECT_NE(focused(), named("intervalBox"));
    tally.simulator().setFaults({});
    // Both conditions are needed: without a summary, the moment before a run would also count as
    // finished.
    waitFor([this] { return controller->lastSummary().has_value() && !controller->syncing(); },
            "the run's end", 60s);
    settle();
    // The lambda writes to a local list, so it is disconnected before that list goes out of scope.
    QObject::disconnect(watch);
    EXPECT_EQ(focused(), button("syncButton"));
    EXPECT_FALSE(visited.contains(named("intervalBox"))) << "an arrow key then would change the interval";
    // An arrow key where the keyboard now is changes nothing.
    press(Qt::Key_Down);
    // An arrow key on the interval box would have stepped the value away from 30.
    EXPECT_EQ(controller->interval(), 30);
}

// --- the tab order, names and marks ---

// Two companies of the firm open in Tally, so that there is a choice to make.
class TwoCompaniesTest : public KeyboardTest {
protected:
    // The two companies need different GUIDs, because the tests tell the cards apart by them.
    void prepare() override {
        tally.simulator().addCompany(
            status_testing::openCompany("Kovra Demo Traders (2025-26)", "guid-demo-2025", 2025));
    }

    [[nodiscard]] QList<CompanyCard*> cards() const { return visibleOf<CompanyCard>(statusScreen()); }
};

TEST_F(TwoCompaniesTest, EveryTabStopIsAVisibleNamedControlAndTheCompaniesAreAmongThem) {
    signInAs();
    ASSERT_EQ(cards().size(), 2);
    QWidget* first = focused();
    ASSERT_NE(first, nullptr);
    QList<QWidget*> stops;
    // The loop tests its condition after the first Tab, as the keyboard starts on the very widget
    // that ends the round. The limit of 100 stops it when the focus is caught somewhere and never
    // returns.
    do {
        stops.append(focused());
        press(Qt::Key_Tab);
    } while (focused() != first && stops.size() < 100);
    ASSERT_LT(stops.size(), 100) << "Tab goes round";
    for (QWidget* stop : stops) {
        const std::string what =
            stop->metaObject()->className() + std::string(" ") + stop->objectName().toStdString();
        EXPECT_TRUE(stop->isVisible() && stop->isEnabled()) << what;
        EXPECT_FALSE(qobject_cast<QScrollArea*>(stop)) << what << ": a page is no stop";
        EXPECT_FALSE(qobject_cast<CompanyCard*>(stop)) << what << ": the card itself is no stop";
        EXPECT_FALSE(accessibleName(stop).isEmpty()) << what << " has no accessible name";
    }
    for (CompanyCard* card : cards()) {
        // The card is represented in the tab order by its radio, which must therefore carry the
        // company's name for a listener to tell the cards apart.
        EXPECT_TRUE(stops.contains(card->radio())) << card->guid().toStdString();
        EXPECT_EQ(accessibleName(card->radio()),
                  card->findChild<QLabel*>(QStringLiteral("companyName"))->text());
    }
    EXPECT_EQ(accessibleName(named("twoWaySwitch")), QStringLiteral("Two-way sync"));
}

TEST_F(TwoCompaniesTest, TheArrowKeysChooseAnotherCompany) {
    signInAs();
    const QList<CompanyCard*> shown = cards();
    ASSERT_EQ(shown.size(), 2);
    // With no company chosen this is empty and matches neither GUID, so the second card would be
    // taken as the start.
    const QString chosenFirst = controller->companyGuid().value_or(QString());
    CompanyCard* from = shown[0]->guid() == chosenFirst ? shown[0] : shown[1];
    CompanyCard* to = from == shown[0] ? shown[1] : shown[0];
    tabTo(from->radio());
    // The key depends on which card is chosen: Down from the first, Up from the second. This
    // relies on cards() listing them in the order they have on the screen.
    press(from == shown[0] ? Qt::Key_Down : Qt::Key_Up);
    waitFor([&] { return controller->companyGuid() == to->guid(); }, "the other company");
    settle();
    EXPECT_EQ(focused(), to->radio()) << "the keyboard moves with the choice";
    EXPECT_TRUE(to->isChosen());
    press(Qt::Key_Space);
    settle();
    EXPECT_EQ(controller->companyGuid(), to->guid()) << "Space keeps the choice";
    // While a run goes on, the choice waits, as it does for the mouse.
    startDetached(controller->syncNow(), QStringLiteral("held run"));
    // The opposite arrow would lead back to the first choice. The check follows at once, while the
    // run is still going, because afterwards the key would be allowed to work.
    press(from == shown[0] ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(controller->companyGuid(), to->guid());
    waitFor([this] { return !controller->syncing(); }, "the run's end", 60s);
    settle();
}

TEST_F(KeyboardTest, EveryTabStopOfTheSignInScreenTheApprovalsAndTheDialogsHasAName) {
    // Tab round the window, or the dialog in front of it, from where the keyboard is; answers the stops.
    const auto round = [this] {
        QList<QWidget*> stops;
        QWidget* first = focused();
        do {
            stops.append(focused());
            press(Qt::Key_Tab);
        } while (focused() != first && stops.size() < 100);
        return stops;
    };
    const auto expectNamed = [this](const QList<QWidget*>& stops, const char* where) {
        // Without a stop the loop below would check nothing and pass.
        ASSERT_FALSE(stops.isEmpty()) << where;
        for (QWidget* stop : stops) {
            EXPECT_FALSE(accessibleName(stop).isEmpty()) << where << ": " << stop->metaObject()->className()
                                                         << " " << stop->objectName().toStdString();
        }
    };
    click(screen()->findChild<QAbstractButton*>(QStringLiteral("serverToggle")));
    expectNamed(round(), "sign-in");
    signInAs();
    const qint64 companyId = testing_support::runTask(controller->companyId(*controller->selected())).value();
    service.service().addToTally(companyId, "Receipt", Json{{"partyName", "Party"}}, "Pending");
    click(button("approvalsButton"));
    waitFor([this] { return screen()->findChild<QPushButton*>(QStringLiteral("rejectButton")) != nullptr; },
            "the approvals");
    settle();
    // Tab passes over disabled controls, so the ticks are set before the round to have the screen
    // in the state where entries can be decided.
    click(screen()->findChild<QPushButton*>(QStringLiteral("tickAllButton")));
    expectNamed(round(), "approvals");
    click(screen()->findChild<QPushButton*>(QStringLiteral("rejectButton")));
    expectNamed(round(), "the reject dialog");
    // The round ends on the stop where it began, inside the dialog, so Escape reaches the dialog
    // and clears the way for the next click.
    press(Qt::Key_Escape);
    click(screen()->findChild<QPushButton*>(QStringLiteral("backButton")));
    waitFor([this] { return screen() == statusScreen(); }, "the status screen");
    settle();
    click(button("linkOldButton"));
    ASSERT_NE(waitForDialog("linkOldDialog"), nullptr);
    expectNamed(round(), "the link dialog");
    press(Qt::Key_Escape);
    settle();
}

TEST_F(KeyboardTest, EveryKindOfControlShowsWhereTheKeyboardIs) {
    signInAs();
    for (const char* name : {"syncButton", "pullButton", "linkOldButton", "twoWaySwitch", "detailsButton",
                             "intervalBox", "companyChoice"}) {
        QWidget* control = named(name);
        ASSERT_NE(control, nullptr) << name;
        // The card draws the ring around its radio.
        QWidget* drawn = qobject_cast<CompanyChoice*>(control) ? control->parentWidget() : control;
        // Moves the keyboard off the control first, so that the first picture is surely taken
        // without the focus, also when the previous control was its neighbour.
        tabTo(named("tallyAddressField"));
        const QImage without = drawn->grab().toImage();
        tabTo(control);
        const QImage with = drawn->grab().toImage();
        // The images are compared pixel by pixel, so any visible difference is enough; the test
        // does not say what the mark looks like.
        EXPECT_NE(without, with) << name << " looks the same with the keyboard on it";
    }
}

// --- a whole round ---

TEST_F(KeyboardTest, ARoundOfSyncApprovalAndWriteNeedsNoMouse) {
    ASSERT_EQ(focused(), screen()->findChild<QLineEdit*>(QStringLiteral("usernameField")));
    type(QStringLiteral("demo"));
    press(Qt::Key_Tab);
    type(QStringLiteral("demo"));
    press(Qt::Key_Return);
    waitFor(
        [this] {
            // The button is tested for null before its visibility, since it may not exist until
            // the status screen has been built.
            return controller->signedIn() && button("syncButton") && button("syncButton")->isVisible();
        },
        "the status screen");
    settle();

    tabTo(button("syncButton"));
    press(Qt::Key_Return);
    ASSERT_NE(waitForDialog("confirmSyncDialog"), nullptr);
    press(Qt::Key_Return);
    waitFor([this] { return controller->lastSummary().has_value() && !controller->syncing(); }, "the run",
            60s);
    settle();
    ASSERT_EQ(focused(), button("syncButton"));

    tabTo(button("approvalsButton"));
    press(Qt::Key_Return);
    waitFor([this] { return screen()->objectName() == QLatin1String("approvalsScreen"); }, "the approvals");
    QPushButton* approve = nullptr;
    waitFor(
        [&] {
            approve = screen()->findChild<QPushButton*>(QStringLiteral("approveButton"));
            return approve && approve->isVisible() && approve->isEnabled();
        },
        "an entry to approve");
    // Counted beforehand so that the wait below looks for exactly one more decision, for example
    // from 0 to 1, whatever was sent earlier.
    const std::size_t decisions = service.requestsTo("/account/tally/stage/decide").size();
    tabTo(approve);
    press(Qt::Key_Return);
    QDialog* approving = waitForDialog("decisionDialog");
    ASSERT_NE(approving, nullptr);
    expectTextsWhole(approving);
    press(Qt::Key_Return);
    waitFor([&] { return service.requestsTo("/account/tally/stage/decide").size() == decisions + 1; },
            "the decision");
    waitFor([this] { return focused() && screen()->isAncestorOf(focused()); },
            "the keyboard on the list again");

    tabTo(screen()->findChild<QPushButton*>(QStringLiteral("backButton")));
    press(Qt::Key_Return);
    // The screen and the focus are awaited together, because the focus may arrive a little after
    // the screen has changed.
    waitFor([this] { return screen() == statusScreen() && focused() == button("approvalsButton"); },
            "the keyboard back on Approvals");
    settle();

    tabTo(button("pullButton"));
    press(Qt::Key_Return);
    QDialog* written = waitForDialog("writeBackDialog");
    ASSERT_NE(written, nullptr);
    auto* table = written->findChild<QTableWidget*>(QStringLiteral("writeBackTable"));
    ASSERT_NE(table, nullptr);
    // At least one row shows that the write had an entry to report, so the round did not end with
    // an empty table.
    EXPECT_GT(table->rowCount(), 0);
    press(Qt::Key_Return);
    waitFor([] { return openDialog() == nullptr; }, "the outcomes to close");
    settle();
    EXPECT_EQ(focused(), button("pullButton"));
}

} // namespace
