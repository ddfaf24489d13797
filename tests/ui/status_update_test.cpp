/*
 * Checks the update offer on the status screen, from its appearance after sign-in to installing,
 * failing or putting it off. A local download area supplies the version, notes, digest and
 * installer, and records what was started instead of running it. Changes to the offer have to be
 * made before sign-in, since the tests wait for the card straight after it. The outcome is read
 * from the banners, the buttons and the recorded program ends.
 */
#include "status_screen_helpers.h"

#include "download_area.h"
#include "ui/status_banner.h"

namespace {

using namespace status_testing;

// The status screen over a controller that the download area offers 9.0.0 to; the program ends only
// through the controller's endProgram, which the fixture records.
class UpdateSectionTest : public StatusScreenTest {
protected:
    testing_support::DownloadArea area;

    void SetUp() override {
        StatusScreenTest::SetUp();
        ASSERT_TRUE(area.server.valid());
        // Needs the controller from the base set-up, and has to come before any sign-in so that
        // the offer is read from this area.
        controller->setUpdateSource(area.source());
        controller->setInstallOptions(area.installOptions());
    }

    [[nodiscard]] QAbstractButton* updateNow() const { return part<QAbstractButton>("updateNowButton"); }
    void signInWithOffer() {
        signInAs();
        waitFor([this] { return part("updateCard")->isVisible(); }, "the offer");
    }
};

TEST_F(UpdateSectionTest, OffersTheVersionWithItsNotesAtTheTopOfTheColumn) {
    signInWithOffer();
    EXPECT_EQ(labelTexts(part("updateCard")),
              QStringList({QStringLiteral("UPDATE"), QStringLiteral("Version 9.0.0 is available"),
                           QStringLiteral("Faster sync")}));
    EXPECT_TRUE(updateNow()->isEnabled());

    // Opens the details so that the log card is visible and laid out, and its position can be
    // compared with the others.
    toggleDetails();
    QList<int> tops;
    for (const char* section : {"updateCard", "tallyCard", "companyPicker", "syncCard", "logCard"}) {
        // Maps each section's top left corner into the screen's coordinates, since positions
        // relative to different parents could not be compared.
        tops.append(part(section)->mapTo(screen(), QPoint(0, 0)).y());
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << testing::PrintToString(tops);
    // The first section may start right where the bar ends: with a bar 48 pixels high, 48 passes
    // and 47 fails.
    EXPECT_GT(tops.front(), part("titleBar")->height() - 1);
}

TEST_F(UpdateSectionTest, WithoutNotesOnlyTheVersionShows) {
    area.notes.clear();
    signInWithOffer();
    EXPECT_EQ(labelTexts(part("updateCard")),
              QStringList({QStringLiteral("UPDATE"), QStringLiteral("Version 9.0.0 is available")}));
}

TEST_F(UpdateSectionTest, UpdateNowInstallsAndEndsTheProgramWithZero) {
    signInWithOffer();
    click(updateNow());
    waitFor([this] { return !programEnds.isEmpty(); }, "the end of the program");
    // Comparing the whole list also shows that the end was asked for just once.
    EXPECT_EQ(programEnds, QList<int>({0}));
    ASSERT_EQ(area.started.size(), 1);
    EXPECT_TRUE(area.started.first().endsWith(QStringLiteral("setup.exe")))
        << area.started.first().toStdString();
    // busy stays set for the end, so nothing else can start.
    EXPECT_FALSE(updateNow()->isEnabled());
    EXPECT_FALSE(part<QAbstractButton>("loadCompaniesButton")->isEnabled());
}

TEST_F(UpdateSectionTest, AFailedInstallationSaysWhyUnderTallyConnectionAndEndsNothing) {
    // A digest of the usual 64 hex digits that differs from the file's, so the mismatch is found
    // only after the download.
    area.offeredDigest = QString(64, QLatin1Char('b'));
    signInWithOffer();
    click(updateNow());
    waitFor([this] { return !visibleOf<StatusBanner>(part("tallyCard")).isEmpty(); }, "the reason");
    settle();
    EXPECT_EQ(visibleOf<StatusBanner>(part("tallyCard")).front()->text(),
              QStringLiteral("Update not installed: The downloaded file does not match its hash"));
    EXPECT_TRUE(programEnds.isEmpty());
    // The comparison comes before the start, so a file that does not match is not run.
    EXPECT_TRUE(area.started.isEmpty());
    EXPECT_TRUE(updateNow()->isEnabled());
}

TEST_F(UpdateSectionTest, LaterHidesTheOffer) {
    signInWithOffer();
    click(part<QAbstractButton>("laterButton"));
    EXPECT_FALSE(controller->availableUpdate());
    EXPECT_FALSE(part("updateCard")->isVisible());
    EXPECT_FALSE(showsText(screen(), QStringLiteral("Version 9.0.0 is available")));
    EXPECT_TRUE(programEnds.isEmpty());
}

TEST_F(UpdateSectionTest, UpdateNowWaitsWhileAListingOrARunGoesOnAndLaterDoesNot) {
    signInWithOffer();
    tallysim::Faults slow;
    slow.delayMs = 400;
    slow.times = 1;
    // This fault covers one request and is used up by the listing, so startHeldRun() below sets
    // its own for the sync run.
    tally.simulator().setFaults(slow);
    click(part<QAbstractButton>("loadCompaniesButton"));
    EXPECT_FALSE(updateNow()->isEnabled());
    EXPECT_TRUE(part<QAbstractButton>("laterButton")->isEnabled());
    settle();
    EXPECT_TRUE(updateNow()->isEnabled());

    startHeldRun(400);
    EXPECT_FALSE(updateNow()->isEnabled());
    EXPECT_TRUE(part<QAbstractButton>("laterButton")->isEnabled());
    settle();
    EXPECT_TRUE(updateNow()->isEnabled());
    // The offer was only looked at here, so neither the listing nor the run may have started an
    // installation.
    EXPECT_TRUE(area.started.isEmpty());
}

} // namespace
