// The last run's part of the SYNC section: its banner, what went wrong in a real run, the details toggle
// and the report copied for the maker.

#include "sync_card_fixture.h"

#include "ui/last_run_view.h"
#include "ui/run_words.h"
#include "ui/status_banner.h"
#include "ui/sync_card.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using namespace ui_testing;

const std::string demoName = "Kovra Demo Traders";

class LastRunTest : public SyncCardTest {
protected:
    // The qualified call is needed: inside the class the plain name finds this one-argument
    // member, which hides the namespace function.
    void addOrphanGroups(int count) { ui_testing::addOrphanGroups(tally, demoName, count); }
    [[nodiscard]] QStringList problemTexts() const { return labelTexts(named("problemsList")); }
    // Looks below the widget named lastRunBanner for the StatusBanner, afresh on each call, so no
    // test holds a pointer from before a run.
    [[nodiscard]] StatusBanner* banner() const { return named("lastRunBanner")->findChild<StatusBanner*>(); }
};

TEST_F(LastRunTest, ASuccessfulRunShowsAGreenBannerAndNoProblems) {
    signInAs();
    syncThroughTheButton();
    // The summary is dereferenced at once, so a run must have ended first.
    const SyncSummary& summary = *controller->lastSummary();
    ASSERT_EQ(summary.status, RunStatus::success) << summary.text().toStdString();
    ASSERT_TRUE(shown("lastRunBanner"));
    // Time and summary wording come from the same helpers and controller state that the test
    // reads, so this checks how the banner joins them. The literal wording is pinned in the next
    // test.
    EXPECT_EQ(banner()->text(),
              QStringLiteral("Last sync %1: %2")
                  .arg(theme::shortTimeText(*controller->lastSyncAt()), run_words::summaryText(summary)));
    EXPECT_EQ(banner()->colour(), theme::successGreen);
    EXPECT_FALSE(showsText(statusScreen(), QStringLiteral("WHAT WENT WRONG")));
    EXPECT_FALSE(shown("problemsList"));
    EXPECT_EQ(button("detailsButton")->text(), QStringLiteral("Show details"));
    EXPECT_EQ(button("copyReportButton")->text(), QStringLiteral("Copy report"));
}

TEST_F(LastRunTest, ARunThatCannotStartIsRed) {
    signInAs();
    // The fault must be in place before the sync. It refuses the start of the run, so nothing is
    // counted: three zeros, and the stop itself is the one error.
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse("Runs are paused for maintenance"));
    syncThroughTheButton();
    EXPECT_EQ(banner()->colour(), theme::errorRed);
    // One error, not "1 errors", and the stop said as a sentence of its own, not in parentheses.
    EXPECT_EQ(banner()->text(),
              QStringLiteral("Last sync %1: failed: 0 groups, 0 ledgers, 0 vouchers, 1 error. Stopped while "
                             "registering the company: Runs are paused for maintenance.")
                  .arg(theme::shortTimeText(*controller->lastSyncAt())));
    EXPECT_TRUE(showsText(statusScreen(), QStringLiteral("WHAT WENT WRONG")));
    // The list's line has no full stop at its end, while the banner closes the same sentence with
    // one.
    EXPECT_EQ(problemTexts(),
              QStringList{"- Stopped while registering the company: Runs are paused for maintenance"});
}

struct ProblemCountCase {
    int orphans;
    // True when the list must end with a line for the problems it leaves out, that is from 16
    // orphans on.
    bool countsTheRest;
};

class ProblemListTest : public LastRunTest, public testing::WithParamInterface<ProblemCountCase> {};

TEST_P(ProblemListTest, ShowsFifteenProblemsAtMostAndCountsTheRest) {
    // The groups must exist before the sync, as the run is what reports them.
    addOrphanGroups(GetParam().orphans);
    signInAs();
    syncThroughTheButton();
    const SyncSummary& summary = *controller->lastSummary();
    // Each orphan group must give exactly one problem, since the expected remainder below is
    // worked out from the number of orphans.
    ASSERT_EQ(summary.problems.size(), GetParam().orphans) << summary.problems.join(u'\n').toStdString();
    EXPECT_EQ(banner()->colour(), theme::warningAmber) << "a run with errors is partial";
    ASSERT_TRUE(shown("problemsList"));
    QStringList expected;
    // mid() stops at the end of a shorter list: 1 problem gives 1 line, while 18 give 15 lines and
    // then "and 3 more".
    for (const QString& problem : summary.problems.mid(0, 15)) {
        expected.append(QStringLiteral("- ") + problem);
    }
    if (GetParam().countsTheRest) {
        expected.append(QStringLiteral("and %1 more. Press \"Copy report\" to see all of them.")
                            .arg(GetParam().orphans - 15));
    }
    EXPECT_EQ(problemTexts(), expected);
    EXPECT_TRUE(problemTexts().front().startsWith(
        QStringLiteral("- Cannot tell the nature of group \"Orphan group 1\"")));
}

INSTANTIATE_TEST_SUITE_P(Counts, ProblemListTest,
                         testing::Values(ProblemCountCase{1, false}, ProblemCountCase{15, false},
                                         ProblemCountCase{16, true}, ProblemCountCase{18, true}),
                         [](const testing::TestParamInfo<ProblemCountCase>& info) {
                             // The count becomes the test's name, and names must be unique within
                             // the suite, so two cases can't share a count.
                             return std::to_string(info.param.orphans);
                         });

TEST_F(LastRunTest, CopyReportPutsTheWholeReportOnTheClipboardAndSaysSo) {
    // One more than the screen lists, so the last problem can be found in the report but not in
    // the list.
    addOrphanGroups(16);
    signInAs();
    syncThroughTheButton();
    // Emptied first, so that text left by an earlier copy can't pass for the report.
    QGuiApplication::clipboard()->clear();
    click(button("copyReportButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), controller->report());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(controller->lastSummary()->problems.last()))
        << "the report holds the problems the screen leaves out";
    EXPECT_EQ(shortMessage(), QStringLiteral("Report copied. Paste it in a message to us."));
}

TEST_F(LastRunTest, ShowDetailsFlipsToHideDetailsAndBack) {
    signInAs();
    syncThroughTheButton();
    auto* card = statusScreen()->findChild<SyncCard*>();
    ASSERT_NE(card, nullptr);
    int toggles = 0;
    // The lambda refers to a local counter, so the clicks have to happen within this test. Both
    // directions must emit the signal, once per click.
    QObject::connect(card, &SyncCard::detailsToggled, [&toggles] { ++toggles; });
    click(button("detailsButton"));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(button("detailsButton")->text(), QStringLiteral("Hide details"));
    click(button("detailsButton"));
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(button("detailsButton")->text(), QStringLiteral("Show details"));
}

struct LinesCase {
    int problems;
    int shown;
    // Empty when nothing is left out, which is not the same as an empty string: the comparison
    // below tells them apart.
    std::optional<QString> more;
};

class ProblemLinesCases : public testing::TestWithParam<LinesCase> {};

TEST_P(ProblemLinesCases, KeepTheFirstFifteenInOrder) {
    QStringList problems;
    for (int index = 0; index < GetParam().problems; ++index) {
        problems.append(QStringLiteral("problem %1").arg(index + 1));
    }
    // Calls the rule directly, without a run or a widget, so that 0 and 200 problems are cheap to
    // try.
    const status_rules::ProblemLines lines = status_rules::problemLines(problems);
    ASSERT_EQ(lines.shown.size(), GetParam().shown);
    // The numbers in the texts follow the input order, so a reordered or skipped problem fails
    // here: index 14 must read "- problem 15", also when 200 went in.
    for (int index = 0; index < lines.shown.size(); ++index) {
        EXPECT_EQ(lines.shown.at(index), QStringLiteral("- problem %1").arg(index + 1));
    }
    EXPECT_EQ(lines.more, GetParam().more);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ProblemLinesCases,
    testing::Values(
        LinesCase{0, 0, std::nullopt}, LinesCase{15, 15, std::nullopt},
        LinesCase{16, 15, QStringLiteral("and 1 more. Press \"Copy report\" to see all of them.")},
        LinesCase{200, 15, QStringLiteral("and 185 more. Press \"Copy report\" to see all of them.")}));

} // namespace
