// Nothing the user starts fails without a word on the screen: an ended session signs out to the sign-in
// screen with its reason, a write that stops says why at once and in the SYNC section, a network failure
// shows in the red banner, and the log is there to read whenever it has lines.

#include "sync_card_fixture.h"

#include "ui/approvals_screen.h"
#include "ui/plain_label.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QPlainTextEdit>

namespace {

using namespace ui_testing;

const QString expired = QStringLiteral("Your session has expired. Sign in again.");

class SilentFailureTest : public SyncCardTest {
protected:
    // The red banners of the screen showing now.
    [[nodiscard]] QStringList redBanners() const {
        QStringList texts;
        for (const StatusBanner* banner : visibleOf<StatusBanner>(screen())) {
            if (banner->colour() == theme::errorRed) {
                texts.append(banner->text());
            }
        }
        return texts;
    }

    void waitForSignInScreen() {
        waitFor([this] { return screen()->objectName() == QLatin1String("signInScreen"); },
                "the sign-in screen");
        settle();
    }

    // Opens the approvals over the status screen, as its button does.
    ApprovalsScreen* openApprovals() {
        click(button("approvalsButton"));
        waitFor([this] { return screen()->objectName() == QLatin1String("approvalsScreen"); },
                "the approvals");
        settle();
        auto* approvals = static_cast<ApprovalsScreen*>(screen());
        waitFor(
            [approvals] {
                return approvals->findChild<QWidget*>(QStringLiteral("refreshButton"))->isEnabled();
            },
            "the first page");
        return approvals;
    }
};

// What the user does when the service has ended the session: presses a button of the SYNC section, or
// closes the approvals (when the counts are read again); and what the log then says.
struct EndedSessionCase {
    const char* name;
    const char* button; // null: the approvals are opened before the session ends, then closed
    const char* logLine;
};

class EndedSessionTest : public SilentFailureTest, public testing::WithParamInterface<EndedSessionCase> {};

TEST_P(EndedSessionTest, SignsOutToTheSignInScreenWithTheReasonInRed) {
    signInAs();
    if (GetParam().button) {
        service.expireSessions();
        click(button(GetParam().button));
    } else {
        ApprovalsScreen* approvals = openApprovals();
        service.expireSessions();
        Q_EMIT approvals->closed();
    }
    waitForSignInScreen();
    EXPECT_FALSE(controller->signedIn());
    EXPECT_EQ(redBanners(), QStringList{expired}) << GetParam().name;
    EXPECT_TRUE(logHas(QString::fromUtf8(GetParam().logLine))) << controller->log().join(u'\n').toStdString();
    EXPECT_EQ(screen()->findChild<QLineEdit*>(QStringLiteral("usernameField"))->text(),
              QStringLiteral("demo"));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EndedSessionTest,
    testing::Values(
        EndedSessionCase{"Approvals", "approvalsButton",
                         "Approvals: Your session has expired. Sign in again."},
        EndedSessionCase{"LinkOldEntries", "linkOldButton",
                         "Linking old entries: Your session has expired. Sign in again."},
        // The session ends as the write reads the two-way state: that, not the state, is what stopped it.
        EndedSessionCase{"KovraToTally", "pullButton",
                         "Get from Kovra stopped: Your session has expired. Sign in again."},
        EndedSessionCase{"TheWaitingCountsAfterTheApprovals", nullptr,
                         "Waiting counts: not read: Your session has expired. Sign in again."}),
    [](const testing::TestParamInfo<EndedSessionCase>& info) { return std::string(info.param.name); });

TEST_F(SilentFailureTest, KovraToTallyWithTwoWaySyncOffSaysWhyBeforeAndAfterThePress) {
    signInAs();
    ASSERT_FALSE(testing_support::runTask(controller->setTwoWay(false)));
    settle();
    const QString off = QStringLiteral("Two-way sync is off for this firm");
    EXPECT_EQ(button("pullButton")->toolTip(), off);
    EXPECT_EQ(button("pullButton")->accessibleDescription(), off);
    EXPECT_TRUE(button("pullButton")->isEnabled());

    click(button("pullButton"));
    waitFor([this] { return !shortMessage().isEmpty(); }, "the short message");
    settle();
    EXPECT_EQ(shortMessage(), QStringLiteral("Kovra to Tally stopped: ") + off);
    ASSERT_TRUE(shown("writeStopBanner"));
    const auto* banner = named("writeStopBanner")->findChild<StatusBanner*>();
    ASSERT_TRUE(controller->lastWriteStop());
    EXPECT_EQ(banner->text(), QStringLiteral("Kovra to Tally stopped at %1: %2")
                                  .arg(theme::shortTimeText(controller->lastWriteStop()->at), off));
    EXPECT_EQ(banner->colour(), theme::errorRed);
    EXPECT_TRUE(logHas(QStringLiteral("Get from Kovra stopped: ") + off));
    EXPECT_EQ(openDialog(), nullptr);

    // On again, the button says nothing against itself, and a write that ends well takes the banner away.
    ASSERT_FALSE(testing_support::runTask(controller->setTwoWay(true)));
    settle();
    EXPECT_TRUE(button("pullButton")->toolTip().isEmpty());
    click(button("pullButton"));
    QDialog* written = waitForDialog("writeBackDialog");
    ASSERT_NE(written, nullptr);
    EXPECT_FALSE(shown("writeStopBanner"));
    click(buttonLabelled(written, QStringLiteral("Close")));
    settle();
}

// A button whose call the network fails, and the words the log and the red banner then give.
struct NetworkFailureCase {
    const char* name;
    const char* button;
    const char* prefix;
};

class NetworkFailureTest : public SilentFailureTest,
                           public testing::WithParamInterface<NetworkFailureCase> {};

TEST_P(NetworkFailureTest, IsLoggedAndShownInTheRedBanner) {
    signInAs();
    // The line drops before the reply's body: no answer of the service, a failure of the network.
    service.setFault("/account/tally/company/register", kovrasim::Fault::breakOff());
    const QString prefix = QString::fromUtf8(GetParam().prefix);
    click(button(GetParam().button));
    waitFor(
        [&] {
            return std::any_of(controller->log().begin(), controller->log().end(),
                               [&](const QString& line) { return line.mid(10).startsWith(prefix); });
        },
        "the log line");
    settle();
    const QStringList red = visibleOf<StatusBanner>(named("tallyCard")).isEmpty()
                                ? QStringList()
                                : QStringList{visibleOf<StatusBanner>(named("tallyCard")).front()->text()};
    ASSERT_EQ(red.size(), 1);
    EXPECT_TRUE(red.front().startsWith(prefix)) << red.front().toStdString();
    EXPECT_GT(red.front().size(), prefix.size()) << "the failure is named";
    EXPECT_TRUE(logHas(red.front())) << "the banner says what the log says";
    EXPECT_EQ(screen(), statusScreen());
    EXPECT_TRUE(controller->signedIn());
    EXPECT_EQ(openDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, NetworkFailureTest,
    testing::Values(NetworkFailureCase{"Approvals", "approvalsButton", "Approvals: "},
                    NetworkFailureCase{"LinkOldEntries", "linkOldButton", "Linking old entries: "}),
    [](const testing::TestParamInfo<NetworkFailureCase>& info) { return std::string(info.param.name); });

TEST_F(SilentFailureTest, TheLogCanBeReadAsSoonAsItHasLinesForEveryUser) {
    for (const char* user : {"demo", "staff"}) {
        signInAs(QString::fromUtf8(user), QString::fromUtf8(user));
        ASSERT_FALSE(controller->log().isEmpty());
        ASSERT_FALSE(controller->lastSummary()) << "no run yet";
        ASSERT_TRUE(shown("detailsButton")) << user;
        EXPECT_TRUE(shown("copyReportButton")) << user;
        click(button("detailsButton"));
        auto* log = named<QPlainTextEdit>("logView");
        ASSERT_TRUE(log->isVisible()) << user;
        EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("Tally: 1 company(ies) found"))) << user;
        controller->signOut();
    }
}

} // namespace
