/*
 * Drives the main window against a simulated service and checks which screen is in front as the
 * session begins, expires or is signed out. The window tests share one pattern: act on the
 * controller or the service, then identify the front screen by its object name. The remaining
 * tests need no window. They check the theme's fonts, colours and date texts, and how server
 * values become display text, which depends on the local time zone.
 */
#include "ui_fixture.h"

#include "ui/server_time.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

namespace {

using namespace ui_testing;

class ShellTest : public UiTest {};

TEST_F(ShellTest, OpensOnTheSignInScreenAndFollowsTheSignInState) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("The Kovra - Quillset"));
    EXPECT_EQ(screen()->objectName(), QStringLiteral("signInScreen"));

    signInAs();
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));

    // Signing out needs nothing more than the notification: the next redraw is the sign-in screen.
    controller->signOut();
    EXPECT_EQ(screen()->objectName(), QStringLiteral("signInScreen"));
    // With nothing pushed, the screen in front is the main screen itself; a pushed one would make
    // these two differ.
    EXPECT_EQ(window->mainScreen(), screen());
}

TEST_F(ShellTest, ASessionThatEndsWhileTheStatusScreenShowsLandsOnTheSignInScreenWithTheReason) {
    signInAs();
    // Only the service forgets the session here. The client still counts as signed in until its
    // next request is refused.
    service.expireSessions();
    // The minute poll is the first to find out.
    startDetached(controller->poll(), QStringLiteral("poll"));
    waitFor([this] { return screen()->objectName() == QStringLiteral("signInScreen"); },
            "the sign-in screen");
    settle();
    EXPECT_TRUE(showsText(screen(), QStringLiteral("Your session has expired. Sign in again.")))
        << labelTexts(screen()).join(u'|').toStdString();
    // The user name comes back so that only the password has to be typed again.
    EXPECT_EQ(screen()->findChild<QLineEdit*>(QStringLiteral("usernameField"))->text(),
              QStringLiteral("demo"));
    EXPECT_TRUE(screen()->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text().isEmpty());
}

TEST_F(ShellTest, APushedScreenGoesWithSignOut) {
    signInAs();
    auto* pushed = new QWidget;
    // QPointer turns null when the widget is destroyed, so it can be tested after the raw pointer
    // has gone stale.
    QPointer<QWidget> watch = pushed;
    window->push(pushed);
    EXPECT_EQ(screen(), pushed);
    controller->signOut();
    // Runs any deleteLater() still queued, since no event loop has turned since the sign-out and
    // the widget could otherwise still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(screen()->objectName(), QStringLiteral("signInScreen"));
}

TEST(Theme, TheBundledFamiliesAreThereWithoutInstalledFonts) {
    EXPECT_TRUE(QFontDatabase::families().contains(theme::textFamily));
    // QFontInfo reports the font really used, where QFont would only repeat the requested name and
    // hide a substitution.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), theme::textFamily);
    const QStringList weights = QFontDatabase::styles(theme::textFamily);
    EXPECT_TRUE(weights.contains(QStringLiteral("Bold"))) << weights.join(u',').toStdString();
    EXPECT_TRUE(weights.contains(QStringLiteral("Medium"))) << weights.join(u',').toStdString();
    // The log's family is asked for by the theme's name and found in the bundled file.
    EXPECT_EQ(QFontInfo(QFont(theme::monoFamily)).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_TRUE(QFontInfo(QFont(theme::monoFamily)).fixedPitch());
}

TEST(Theme, BannerColoursAreTheColourAtATenthAndItsTextAQuarterTowardsBlack) {
    const QColor fill = theme::withOpacity(theme::errorRed, 0.10);
    EXPECT_EQ(fill.rgb(), QColor(0xE1, 0x1D, 0x48).rgb());
    // A tenth of 255 is 25.5, which rounds up to 26.
    EXPECT_EQ(fill.alpha(), 26);
    // A quarter towards black keeps three quarters of each channel, rounded: 225 gives 168.75 and
    // so 169 (0xA9), 29 gives 22 (0x16), 72 gives 54 (0x36).
    EXPECT_EQ(theme::towardsBlack(theme::errorRed, 0.25), QColor(0xA9, 0x16, 0x36));
    EXPECT_EQ(theme::towardsBlack(theme::successGreen, 0.25), QColor(0x11, 0x7A, 0x38));
}

TEST(DateTexts, AreEnglishWhateverTheSystemLanguage) {
    // Holds the current default locale. The default is process-wide, so it has to be put back at
    // the end or later tests would run in German.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(theme::dayText(QDate(2024, 3, 1)), QStringLiteral("01 Mar 2024"));
    EXPECT_EQ(theme::dayText(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(theme::shortTimeText(QDateTime(QDate(2024, 12, 5), QTime(9, 30))),
              QStringLiteral("05 Dec 09:30"));
    // May and December are spelled differently in German (Mai, Dez), so a text built with the
    // default locale would fail here.
    EXPECT_EQ(theme::dayAndTimeText(QDateTime(QDate(2024, 5, 1), QTime(17, 4))),
              QStringLiteral("01 May 2024 17:04"));
    QLocale::setDefault(before);
}

struct ServerTimeCase {
    const char* name;
    Json value;
    QString expected;
};

// Expected texts go through the machine's own time zone, so the table holds wherever the tests
// run.
QString localDayAndTime(qint64 milliseconds) {
    return theme::dayAndTimeText(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toLocalTime());
}

QString localDay(qint64 milliseconds) {
    return theme::dayText(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toLocalTime().date());
}

// A number, or text of digits alone, counts as a millisecond stamp from 100000000000 upwards.
// 1711929600000 is midnight UTC on 1 April 2024 and shows as a date only, while 1711958400000 is
// 08:00 UTC that day and keeps its time. A sign, a fraction or a leading space is enough to pass
// the value through unchanged.
TEST(ServerTime, ShowsStampsAsDatesAndPassesEverythingElseThrough) {
    const ServerTimeCase cases[] = {
        {"a whole day as a number", Json(1711929600000), localDay(1711929600000)},
        {"a whole day as text", Json("1711929600000"), localDay(1711929600000)},
        {"a time of day", Json(1711958400000), localDayAndTime(1711958400000)},
        {"just below the threshold", Json(99999999999), QStringLiteral("99999999999")},
        {"the threshold itself", Json(100000000000), localDayAndTime(100000000000)},
        {"a date written as text", Json("2024-04-01"), QStringLiteral("2024-04-01")},
        {"a document number", Json("INV-12"), QStringLiteral("INV-12")},
        {"a small amount", Json("12.50"), QStringLiteral("12.50")},
        {"a negative number", Json(-1711929600000), QStringLiteral("-1711929600000")},
        {"a fraction of a stamp", Json(1711929600000.5), QStringLiteral("1711929600000.5")},
        {"digits around spaces", Json(" 1711929600000"), QStringLiteral(" 1711929600000")},
        {"absent", Json(nullptr), QStringLiteral("-")},
        {"empty text", Json(""), QString()},
    };
    for (const ServerTimeCase& item : cases) {
        EXPECT_EQ(serverTime(item.value), item.expected) << item.name;
    }
    // An absent optional gives the same dash as a JSON null, unlike empty text, which stays empty.
    EXPECT_EQ(serverTime(std::optional<QString>()), QStringLiteral("-"));
}

TEST(ServerTime, AWholeDayIsItsOwnDateWhereTheLocalDateAgrees) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1711929600000, Qt::UTC).toLocalTime();
    // West of UTC that midnight still falls on 31 March, so the fixed date below would not apply.
    if (local.date() != QDate(2024, 4, 1)) {
        GTEST_SKIP() << "the local time zone puts that instant on another day";
    }
    EXPECT_EQ(serverTime(Json(1711929600000)), QStringLiteral("01 Apr 2024"));
}

} // namespace
