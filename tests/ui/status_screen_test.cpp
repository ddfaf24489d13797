/*
 * Signs in through the window and checks what the status screen then shows and does: the company
 * cards, the Tally address and its listing, the title bar, the log and the scrolling of the page.
 * Widgets are found by object name and compared with the controller and the settings store, so
 * screen and state are tested against each other. Extra companies and services must be in place
 * before the sign-in, because the listing that follows it fills the cards. Tests that look at the
 * screen during work slow the simulator first and settle afterwards.
 */
#include "status_screen_helpers.h"

#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace status_testing;

// --- the company picker ---

// Tally has the demo company active, last year's books of the same firm open beside it, and a company of
// another firm.
class CompanyPickerTest : public StatusScreenTest {
protected:
    void prepare() override {
        tally.simulator().addCompany(openCompany("Khanna & Co.", "guid-khanna", 2026));
        // The last argument is the year whose 1 April opens the books, so 2025 has to give "01 Apr
        // 2025 to 31 Mar 2026" on the card. With the demo company Tally now has three companies
        // open, and two of them belong to the firm.
        tally.simulator().addCompany(openCompany("Kovra Demo Traders (2025-26)", "guid-last-year", 2025));
    }
};

TEST_F(CompanyPickerTest, ShowsTheFirmsCompaniesInTallysOrderTheActiveOneMarkedAndOtherFirmsLeftOut) {
    signInAs();
    EXPECT_EQ(cardNames(), QStringList({QStringLiteral("Kovra Demo Traders"),
                                        QStringLiteral("Kovra Demo Traders (2025-26)")}));
    // The search covers the whole screen and not just the cards, so a mention of the other firm's
    // company elsewhere would fail too.
    EXPECT_FALSE(showsText(screen(), QStringLiteral("Khanna & Co.")));
    EXPECT_TRUE(visibleOf<StatusBanner>(part("companyPicker")).isEmpty());

    CompanyCard* active = cardOf(QStringLiteral("Kovra Demo Traders"));
    CompanyCard* lastYear = cardOf(QStringLiteral("Kovra Demo Traders (2025-26)"));
    // cardOf() returns null when no card has the name, and both pointers are dereferenced below,
    // so a missing card has to end the test here.
    ASSERT_NE(active, nullptr);
    ASSERT_NE(lastYear, nullptr);
    // The complete list of labels is compared: the active company has an "Active" label and a
    // suffix on its year line, and the other card must have neither.
    EXPECT_EQ(
        labelTexts(active),
        QStringList({QStringLiteral("Kovra Demo Traders"), QStringLiteral("Active"),
                     QStringLiteral("Financial year 2026-27  (01 Apr 2026 to 31 Mar 2027)  -  active in "
                                    "Tally")}));
    EXPECT_EQ(labelTexts(lastYear),
              QStringList({QStringLiteral("Kovra Demo Traders (2025-26)"),
                           QStringLiteral("Financial year 2025-26  (01 Apr 2025 to 31 Mar 2026)")}));

    // The listing after sign-in picked the company that Tally has active.
    EXPECT_TRUE(active->isChosen());
    EXPECT_FALSE(lastYear->isChosen());
    // isChosen() tells only the card's state. These four checks read pixels of the drawn card, six
    // pixels in from the right edge for the fill and the middle of the top row for the edge, so a
    // card that changed state without repainting would fail.
    EXPECT_EQ(fillOf(active), QColor(theme::lightBlue).rgb());
    EXPECT_EQ(fillOf(lastYear), QColor(theme::surface).rgb());
    EXPECT_EQ(edgeOf(active), QColor(theme::primaryBlue).rgb());
    EXPECT_EQ(edgeOf(lastYear), QColor(theme::border).rgb());
}

TEST_F(CompanyPickerTest, ChoosingACardSelectsThatCompanyAndMovesTheMark) {
    signInAs();
    // Taken before the click, so that a fresh lookup afterwards can be compared with it and show
    // that the card was not replaced.
    CompanyCard* lastYear = cardOf(QStringLiteral("Kovra Demo Traders (2025-26)"));
    ASSERT_NE(lastYear, nullptr);
    QTest::mouseClick(lastYear, Qt::LeftButton);
    waitFor([this] { return controller->companyGuid() == QStringLiteral("guid-last-year"); }, "the choice");
    // The guid and the name are both stored, so both must have moved to the new company.
    EXPECT_EQ(store->text(QStringLiteral("company")), QStringLiteral("guid-last-year"));
    EXPECT_EQ(store->text(QStringLiteral("companyName")), QStringLiteral("Kovra Demo Traders (2025-26)"));
    // The same cards, redrawn in place.
    EXPECT_EQ(cardOf(QStringLiteral("Kovra Demo Traders (2025-26)")), lastYear);
    EXPECT_TRUE(lastYear->isChosen());
    EXPECT_FALSE(cardOf(QStringLiteral("Kovra Demo Traders"))->isChosen());
    EXPECT_EQ(edgeOf(lastYear), QColor(theme::primaryBlue).rgb());
    EXPECT_EQ(edgeOf(cardOf(QStringLiteral("Kovra Demo Traders"))), QColor(theme::border).rgb());
}

TEST_F(CompanyPickerTest, AChoiceDuringARunIsIgnoredWhileLoadCompaniesStaysUsable) {
    signInAs();
    // Only the first request is held, for 600 ms, and the rest of the run goes at full speed. The
    // presses and the checks up to settle() are meant to fall within that hold.
    startHeldRun(600);
    CompanyCard* lastYear = cardOf(QStringLiteral("Kovra Demo Traders (2025-26)"));
    ASSERT_NE(lastYear, nullptr);
    // Mouse and keyboard are two ways to choose a card, and a run has to block both.
    QTest::mouseClick(lastYear, Qt::LeftButton);
    QTest::keyClick(lastYear, Qt::Key_Space);
    EXPECT_NE(controller->companyGuid(), QStringLiteral("guid-last-year"));
    EXPECT_FALSE(lastYear->isChosen());
    EXPECT_TRUE(cardOf(QStringLiteral("Kovra Demo Traders"))->isChosen());
    EXPECT_TRUE(part<QAbstractButton>("loadCompaniesButton")->isEnabled());
    settle();
    // Looked at again after the run, so that a choice which was merely put off until the run ended
    // would fail as well.
    EXPECT_NE(store->text(QStringLiteral("company")), QStringLiteral("guid-last-year"));

    // Once the run is over the same press chooses.
    QTest::mouseClick(lastYear, Qt::LeftButton);
    waitFor([this] { return controller->companyGuid() == QStringLiteral("guid-last-year"); }, "the choice");
}

// Signed in for a firm that has no company open in Tally.
TEST_F(StatusScreenTest, NoCompanyOfTheFirmGivesTheAmberBannerAndNoCards) {
    // The demo company is still open in Tally here. It belongs to another firm, so filtering by
    // firm leaves no card at all.
    signInAs(QStringLiteral("khanna"), QStringLiteral("khanna"));
    EXPECT_TRUE(cards().isEmpty());
    const QList<StatusBanner*> banners = visibleOf<StatusBanner>(part("companyPicker"));
    // Fatal, because front() must not be called on an empty list. It also rules out a second
    // banner beside the expected one.
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners.front()->text(),
              QStringLiteral("No open Tally company matches your Kovra firm \"Khanna & Co.\"."));
    EXPECT_EQ(banners.front()->colour(), theme::warningAmber);
    EXPECT_FALSE(showsText(screen(), QStringLiteral("Kovra Demo Traders")));
}

// The role closes the SYNC section to staff, but the connection and the listing of companies stay
// open to them.
TEST_F(StatusScreenTest, AStaffUserStillSeesTheTallyConnectionAndThePicker) {
    signInAs(QStringLiteral("staff"), QStringLiteral("staff"));
    EXPECT_TRUE(part("tallyCard")->isVisible());
    EXPECT_TRUE(part("tallyAddressField")->isVisible());
    EXPECT_TRUE(part<QAbstractButton>("loadCompaniesButton")->isEnabled());
    EXPECT_EQ(cardNames(), QStringList({QStringLiteral("Kovra Demo Traders")}));
}

// --- TALLY CONNECTION ---

TEST_F(StatusScreenTest, TheTallyAddressEditReachesTheControllerAndTheSettingsAndSurvivesRedraws) {
    signInAs();
    auto* address = part<QLineEdit>("tallyAddressField");
    EXPECT_EQ(address->text(), tallyUrl());
    const QString nobody = testing_support::refusedUrl();
    // The spaces tell the two values apart: the controller and the store must get the trimmed
    // address, while the field keeps exactly what was typed.
    const QString typed = QStringLiteral(" ") + nobody + QStringLiteral(" ");
    typeInto(address, typed);
    EXPECT_EQ(controller->tallyUrl(), nobody);
    EXPECT_EQ(store->text(QStringLiteral("tallyUrl")), nobody);

    // Both calls make the screen refresh. A refresh that copied the controller's address back into
    // the field would drop the typed spaces, which the next check would notice.
    controller->addLog(QStringLiteral("a redraw"));
    Q_EMIT controller->messageChanged();
    EXPECT_EQ(address->text(), typed);

    // The next listing goes to the new address, and its failure shows in red under the field.
    click(part<QAbstractButton>("loadCompaniesButton"));
    settle();
    const QList<StatusBanner*> banners = visibleOf<StatusBanner>(part("tallyCard"));
    ASSERT_EQ(banners.size(), 1);
    // The message is optional and is dereferenced in the next line. Comparing with it, not with a
    // fixed sentence, leaves the wording of the failure to the controller.
    ASSERT_TRUE(controller->message());
    EXPECT_EQ(banners.front()->text(), *controller->message());
    EXPECT_EQ(banners.front()->colour(), theme::errorRed);
    EXPECT_EQ(address->text(), typed);
}

TEST_F(StatusScreenTest, LoadCompaniesIsDisabledWhileBusyAndListsAgain) {
    signInAs();
    // The sign-in has already listed companies. Without clearing those requests, the check below
    // that some were made would pass even if the button did nothing.
    tally.simulator().clearRequests();
    tallysim::Faults slow;
    // One request held for 400 ms keeps the listing going long enough to see the button disabled.
    slow.delayMs = 400;
    slow.times = 1;
    tally.simulator().setFaults(slow);
    auto* load = part<QAbstractButton>("loadCompaniesButton");
    click(load);
    EXPECT_TRUE(controller->busy());
    EXPECT_FALSE(load->isEnabled());
    settle();
    EXPECT_TRUE(load->isEnabled());
    EXPECT_FALSE(tally.simulator().requests().empty());
    // Only the end is compared, because each log line starts with its time.
    EXPECT_TRUE(controller->log().last().endsWith(QStringLiteral("Tally: 1 company(ies) found")));
}

// --- the title bar ---

struct TitleCase {
    // Serves as user name and password alike, since the seeded users that these cases sign in with
    // have the same text for both.
    const char* user;
    const char* account;
};

// Beside the demo seed's users, one whose sign-in reply names no firm.
kovrasim::Json seedWithFirmlessUser() {
    kovrasim::Json seed = kovrasim::demoSeed();
    // The record does have a firm, so the missing name comes from the form of the sign-in reply
    // and not from a user without a firm.
    seed["users"].push_back({{"userName", "solo"},
                             {"password", "solo"},
                             {"role", "Owner"},
                             {"firm", "Kovra Demo Traders"},
                             {"signIn", "bare"}});
    return seed;
}

// Runs each case against a service of its own, because the user without a firm name exists only in
// the seed made above.
class TitleBarTest : public StatusScreenTest, public testing::WithParamInterface<TitleCase> {
protected:
    // A member of the derived class is destroyed before the members of its base, so this service
    // goes while a controller held by the base could still be connected to it. TearDown()
    // therefore drops the controller first.
    kovrasim::Server firmless{seedWithFirmlessUser()};

    void SetUp() override {
        StatusScreenTest::SetUp();
        firmless.start(0);
        // The order matters: the service is started before its address is asked for, and the
        // address is stored before makeWindow() builds the window that signs in to it.
        store->setText(QStringLiteral("apiUrl"), QString::fromStdString(firmless.url()));
        makeWindow();
    }
    // The controller's open connection goes before this service stops, or the service would wait out its
    // keep-alive.
    void TearDown() override {
        StatusScreenTest::TearDown();
        controller.reset();
    }
};

TEST_P(TitleBarTest, NamesTheProductTheFirmAndTheUserAndSignsOut) {
    const QString user = QString::fromLatin1(GetParam().user);
    signInAs(user, user);
    // The version is part of the expected text, so this line has to change together with the
    // version number.
    EXPECT_EQ(part<QLabel>("titleBarTitle")->text(), QStringLiteral("Quillset  v0.2.5"));
    // The label reads "firm (user)". Without a firm it must be the bare user name, "solo", with no
    // empty part or brackets left over.
    EXPECT_EQ(part<QLabel>("accountLabel")->text(), QString::fromUtf8(GetParam().account));
    // The bar stays above the scrolling page.
    EXPECT_EQ(part("titleBar")->parentWidget(), screen());

    click(part<QAbstractButton>("signOutButton"));
    EXPECT_FALSE(controller->signedIn());
    EXPECT_EQ(screen()->objectName(), QStringLiteral("signInScreen"));
}

INSTANTIATE_TEST_SUITE_P(Users, TitleBarTest,
                         testing::Values(TitleCase{"demo", "Kovra Demo Traders (demo)"},
                                         TitleCase{"khanna", "Khanna & Co. (khanna)"},
                                         TitleCase{"solo", "solo"}));

TEST_F(StatusScreenTest, SignOutIsThereDuringARun) {
    signInAs();
    startHeldRun(400);
    auto* signOut = part<QAbstractButton>("signOutButton");
    EXPECT_TRUE(signOut->isEnabled());
    // Lets the held run finish before the fixture is taken down.
    settle();
}

// --- LOG ---

TEST_F(StatusScreenTest, TheLogShowsEveryLineOpensAtTheNewestAndKeepsAReadersPlace) {
    signInAs();
    // Forty lines at 12 pixels of font size need at least 480 pixels, well over the view's 260, so
    // there is something to scroll.
    for (int line = 1; line <= 40; ++line) {
        controller->addLog(QStringLiteral("line %1").arg(line));
    }
    EXPECT_FALSE(part("logCard")->isVisible());
    toggleDetails();
    auto* view = part<QPlainTextEdit>("logView");
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->toPlainText(), controller->log().join(u'\n'));
    EXPECT_EQ(view->height(), 260);
    // QFontInfo reports the font really in use. The view's own font() would repeat the requested
    // family even if Qt had substituted another.
    EXPECT_EQ(QFontInfo(view->font()).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(view->font().pixelSize(), 12);
    QScrollBar* bar = view->verticalScrollBar();
    // Gives the event loop time to lay out the view that was just shown, as the scroll range is
    // not settled before that.
    QTest::qWait(20);
    // With no range, value and maximum would both be 0 and the checks for "at the newest line"
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // At the newest line, new lines keep it in view.
    controller->addLog(QStringLiteral("line 41"));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view->toPlainText(), controller->log().join(u'\n'));

    // A reader among the older lines stays there.
    bar->setValue(0);
    controller->addLog(QStringLiteral("line 42"));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(view->toPlainText().endsWith(QStringLiteral("line 41\n") + controller->log().last()));

    toggleDetails();
    EXPECT_FALSE(part("logCard")->isVisible());
    // Added while the log is hidden: it must be there on reopening, and the view must open at the
    // newest line again although the reader had left it at the top.
    controller->addLog(QStringLiteral("line 43"));
    toggleDetails();
    EXPECT_EQ(view->toPlainText(), controller->log().join(u'\n'));
    QTest::qWait(20);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(StatusScreenTest, ThePageScrollsNoFurtherThanItsLastSection) {
    signInAs();
    addOrphanGroups(tally, "Kovra Demo Traders", 20);
    startDetached(controller->syncNow(), QStringLiteral("run"));
    // Both conditions are needed: the summary shows that the run got to its result, and syncing()
    // that the controller is done with it.
    waitFor([this] { return controller->lastSummary().has_value() && !controller->syncing(); }, "the run",
            60s);
    settle();
    auto* page = screen()->findChild<QScrollArea*>(QStringLiteral("pageScroll"));
    ASSERT_NE(page, nullptr);
    // The details start hidden and toggleDetails() flips them, so the hidden case has to come
    // first and the flip must happen just once.
    for (const bool details : {false, true}) {
        if (details) {
            toggleDetails();
        }
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(560, 420), QSize(360, 300)}) {
            window->resize(size);
            QCoreApplication::processEvents();
            const QWidget* canvas = page->widget();
            int lastBottom = 0;
            for (const QWidget* section : {part("updateCard"), part("tallyCard"), part("companyPicker"),
                                           part("syncCard"), part("backgroundCard"), part("logCard")}) {
                if (section->isVisible()) {
                    // A section's bottom is mapped into the page's coordinates, so the result does
                    // not depend on the scroll position. Hidden sections are skipped, as they take
                    // no space.
                    lastBottom =
                        std::max(lastBottom, section->mapTo(canvas, QPoint(0, section->height())).y());
                }
            }
            // The page ends a margin below its last section, or fills the window when that is shorter.
            EXPECT_LE(canvas->height(), std::max(page->viewport()->height(), lastBottom + 24))
                << size.width() << "x" << size.height() << (details ? " with the log" : "");
            // The lower bound: no section is cut off. With a last bottom of 900 and a viewport of
            // 300, the page may be 900 to 924 high; with 500 and 700, it may be up to 700.
            EXPECT_GE(canvas->height(), lastBottom) << size.width() << "x" << size.height();
        }
    }
}

} // namespace
