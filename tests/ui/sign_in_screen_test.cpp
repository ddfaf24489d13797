/*
 * Drives the sign-in screen of a real window against a simulated service and a simulated Tally.
 * Each test types into fields found by object name and presses the button or Enter, then waits
 * until a banner shows or the controller reports the sign-in. What the screen shows is then held
 * against the controller's state and the requests the service has counted. Because answers arrive
 * through the event loop, settle() comes before the final checks.
 */
#include "ui_fixture.h"

#include "common/product.h"
#include "ui/status_banner.h"

#include <QToolButton>

namespace {

using namespace ui_testing;

class SignInScreenTest : public UiTest {
protected:
    [[nodiscard]] QLineEdit* field(const char* name) const {
        // Looked up on the current screen at each call, because a sign-in replaces the screen.
        // findChild gives null for a name that screen lacks, and callers use the result unchecked.
        return screen()->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QAbstractButton* signInButton() const {
        return screen()->findChild<QAbstractButton*>(QStringLiteral("signInButton"));
    }
    [[nodiscard]] QList<StatusBanner*> banners() const { return visibleOf<StatusBanner>(screen()); }
    void fillIn(const QString& user, const QString& password) {
        typeInto(field("usernameField"), user);
        typeInto(field("passwordField"), password);
    }
};

// A machine where the agent has never run: nothing stored at all.
class FirstStartTest : public SignInScreenTest {
protected:
    // Does not call UiTest::SetUp, so it must start both simulators itself before the window is
    // made. If Tally does not start, the ASSERT ends the set-up and the test body is not run.
    void SetUp() override {
        service.start(0);
        ASSERT_TRUE(tally.start(0));
        makeWindow();
    }
};

TEST_F(FirstStartTest, ShowsEmptyFieldsTheDefaultAddressUnderACollapsedServerRowAndNoBanner) {
    EXPECT_TRUE(showsText(screen(), QStringLiteral("Sign in as an Owner or Partner.")));
    EXPECT_EQ(field("usernameField")->text(), QString());
    EXPECT_EQ(field("passwordField")->text(), QString());
    EXPECT_EQ(field("passwordField")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(field("apiAddressField")->isVisible());
    EXPECT_EQ(field("apiAddressField")->text(), product::defaultServiceUrl);
    EXPECT_TRUE(banners().isEmpty());
    EXPECT_EQ(signInButton()->text(), QStringLiteral("Sign in"));

    // The address was already filled in while hidden; the toggle only brings it into view.
    click(screen()->findChild<QToolButton*>(QStringLiteral("serverToggle")));
    EXPECT_TRUE(field("apiAddressField")->isVisible());
}

TEST_F(SignInScreenTest, ARefusedSignInShowsTheServiceReasonAndEnablesTheButtonAgain) {
    fillIn(QStringLiteral("demo"), QStringLiteral("wrong"));
    click(signInButton());
    waitFor([this] { return !banners().isEmpty(); }, "the banner");
    settle();
    EXPECT_FALSE(controller->signedIn());
    // Must stop the test when it fails, since front() below needs a banner in the list.
    ASSERT_EQ(banners().size(), 1);
    EXPECT_EQ(banners().front()->text(), controller->message().value_or(QString()));
    // The comparison above would also hold if the banner and the controller's message were both
    // empty; this rules that out.
    EXPECT_FALSE(banners().front()->text().isEmpty());
    EXPECT_TRUE(signInButton()->isEnabled());
    EXPECT_EQ(signInButton()->text(), QStringLiteral("Sign in"));
    // What the user typed stays for the next try.
    EXPECT_EQ(field("usernameField")->text(), QStringLiteral("demo"));
    EXPECT_EQ(field("passwordField")->text(), QStringLiteral("wrong"));
}

TEST_F(SignInScreenTest, AnUnreachableServiceIsNamedInTheBanner) {
    // The address field starts hidden under the collapsed row, so the row is opened before
    // anything is typed there.
    click(screen()->findChild<QToolButton*>(QStringLiteral("serverToggle")));
    const QString typed = QStringLiteral("  ") + testing_support::refusedUrl() + QStringLiteral(" ");
    typeInto(field("apiAddressField"), typed);
    fillIn(QStringLiteral("demo"), QStringLiteral("demo"));
    click(signInButton());
    waitFor([this] { return !banners().isEmpty(); }, "the banner");
    settle();
    // The address is named as it was typed, spaces and all.
    EXPECT_EQ(banners().front()->text(),
              QStringLiteral("Could not reach %1 (The connection was refused)").arg(typed));
}

TEST_F(SignInScreenTest, DuringASignInTheButtonSaysSoAndCannotBePressed) {
    // Keeps the answer back for 800 ms, so the checks right after the click see the sign-in still
    // under way.
    service.setFault("/ca/login", kovrasim::Fault::slow(std::chrono::milliseconds(800)));
    fillIn(QStringLiteral("demo"), QStringLiteral("demo"));
    click(signInButton());
    // Checked without a wait: the button has to change within the click itself, or a quick second
    // press could get through.
    EXPECT_EQ(signInButton()->text(), QStringLiteral("Signing in..."));
    EXPECT_FALSE(signInButton()->isEnabled());
    click(signInButton());
    waitFor([this] { return controller->signedIn(); }, "the sign-in");
    settle();
    // One request although the button was clicked twice: the click on the disabled button sent
    // nothing.
    EXPECT_EQ(service.requestsTo("/ca/login").size(), 1u);
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
}

TEST_F(SignInScreenTest, EnterSignsInFromThePasswordFieldOnly) {
    fillIn(QStringLiteral("demo"), QStringLiteral("demo"));
    QTest::keyClick(field("usernameField"), Qt::Key_Return);
    // That nothing happens cannot be waited for, so a request gets 50 ms in which to show up.
    QTest::qWait(50);
    EXPECT_TRUE(service.requestsTo("/ca/login").empty());
    EXPECT_FALSE(controller->busy());

    QTest::keyClick(field("passwordField"), Qt::Key_Return);
    waitFor([this] { return controller->signedIn(); }, "the sign-in");
    settle();
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
}

TEST_F(SignInScreenTest, EnterInThePasswordFieldIsNotHeldBackByASignInUnderWay) {
    // Only the first answer is slowed, by 500 ms, so the second sign-in can finish before it. The
    // wait of 700 ms at the end is chosen to outlast that delay; lengthen both together.
    service.setFault("/ca/login", kovrasim::Fault::slow(std::chrono::milliseconds(500)).only(1));
    fillIn(QStringLiteral("demo"), QStringLiteral("demo"));
    QTest::keyClick(field("passwordField"), Qt::Key_Return);
    // Makes sure the second Enter really falls inside the first sign-in; otherwise the test would
    // prove nothing.
    ASSERT_TRUE(controller->busy());
    QTest::keyClick(field("passwordField"), Qt::Key_Return);
    waitFor([this] { return service.requestsTo("/ca/login").size() == 2; }, "the second sign-in");
    waitFor([this] { return controller->signedIn(); }, "the sign-in");
    settle();
    // The slow first answer is still on its way; the test ends only once it has come, so that it lands
    // on this test's controller and not after it is gone.
    QTest::qWait(700);
    settle();
}

TEST_F(SignInScreenTest, AMessageKeptThroughSignOutShowsAndAReturnStartsFromTheController) {
    signInAs();
    // Tally goes away, and the next listing says so.
    tally.stop();
    // Started without being awaited, as a listing begun by the window would be; settle() then
    // gives it time to fail and leave its message.
    startDetached(controller->loadCompanies(), QStringLiteral("listing"));
    settle();
    ASSERT_TRUE(controller->message());
    // Copied before signing out, so the banner is compared with the message from before and not
    // with whatever the controller holds afterwards.
    const QString kept = *controller->message();
    controller->signOut();
    ASSERT_EQ(banners().size(), 1);
    EXPECT_EQ(banners().front()->text(), kept);
    EXPECT_EQ(field("usernameField")->text(), QStringLiteral("demo"));
    // Unlike after a refused sign-in, the password is not kept; the user name and the service
    // address are.
    EXPECT_EQ(field("passwordField")->text(), QString());
    EXPECT_EQ(field("apiAddressField")->text(), serviceUrl());
}

} // namespace
