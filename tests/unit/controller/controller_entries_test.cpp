// The report the user copies for the maker, and the linking of entries synced before linking existed.

#include "controller_fixture.h"

#include <QRegularExpression>

using controller_testing::company;
using controller_testing::ControllerTest;
using testing_support::runTask;

namespace {

// The report's lines up to "Log:", which ends them.
QStringList headOf(const QString& report) {
    const QStringList lines = report.split(QLatin1Char('\n'));
    // Without a "Log:" line indexOf gives -1, so the length is 0 and the list comes back empty,
    // which the caller's size check then catches.
    return lines.mid(0, lines.indexOf(QStringLiteral("Log:")) + 1);
}

TEST_F(ControllerTest, TheReportBeforeAnyRunSaysSoAndEndsWithTheWholeLog) {
    EXPECT_EQ(controller->report(), QStringLiteral("Quillset 0.2.5\nCompany: -\nFirm: -\nLast sync: -\n"
                                                   "Result: none yet\n\nLog:"))
        << "signed out, with nothing in the log";

    // Set before signing in, because the listing that follows the sign-in is answered from this
    // script.
    tally->list({company("Kovra Demo Traders", "guid-demo")});
    signIn();
    // An empty log would make the expected text below end in a line break after "Log:", which the
    // report does not have, as the signed-out case shows.
    ASSERT_FALSE(controller->log().isEmpty());
    const QString expected = QStringLiteral("Quillset 0.2.5\nCompany: Kovra Demo Traders\nFirm: Kovra Demo "
                                            "Traders\nLast sync: -\nResult: none yet\n\nLog:\n") +
                             controller->log().join(QLatin1Char('\n'));
    EXPECT_EQ(controller->report(), expected);
    EXPECT_FALSE(controller->report().endsWith(QLatin1Char('\n')));
}

using ControllerReportAfterARun = controller_testing::RealTallyTest;

TEST_F(ControllerReportAfterARun, APartialRunListsItsResultAndProblemsBeforeTheLog) {
    // Every ledger is turned down, so the run finishes partial with one problem per ledger.
    service.setFault("/account/tally/ledger/upsert",
                     kovrasim::Fault::raw(200, R"({"status":1,"message":"","data":{"results":[]}})"));
    runTask(controller->syncNow(), std::chrono::minutes(2));
    ASSERT_TRUE(controller->lastSummary());
    const SyncSummary& summary = *controller->lastSummary();
    ASSERT_EQ(summary.status, RunStatus::partial);
    ASSERT_FALSE(summary.problems.isEmpty());

    const QStringList head = headOf(controller->report());
    // Makes sure that head.at(3) and head.at(4) exist; headOf gives an empty list when the report
    // has no "Log:" line.
    ASSERT_GE(head.size(), 9);
    EXPECT_EQ(head.mid(0, 3),
              (QStringList{"Quillset 0.2.5", "Company: Kovra Demo Traders", "Firm: Kovra Demo Traders"}));
    // A time with milliseconds and no zone: 2026-04-01T09:30:00.000 matches, but the same time
    // with a Z at its end does not, because the pattern is anchored at both ends.
    static const QRegularExpression localIso(
        QStringLiteral(R"(^Last sync: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)"));
    EXPECT_TRUE(localIso.match(head.at(3)).hasMatch()) << head.at(3).toStdString();
    EXPECT_EQ(head.at(4), QStringLiteral("Result: ") + summary.text());
    // Rebuilds everything from the sixth line to "Log:". With one problem that is five lines: a
    // blank, "Problems:", the problem after a dash, a blank and "Log:". Comparing the whole rest
    // also rules out extra lines between them.
    QStringList problems{QString(), QStringLiteral("Problems:")};
    for (const QString& problem : summary.problems) {
        problems.append(QStringLiteral("- ") + problem);
    }
    problems << QString() << QStringLiteral("Log:");
    EXPECT_EQ(head.mid(5), problems);
    EXPECT_TRUE(controller->report().endsWith(controller->log().last()));
}

TEST_F(ControllerReportAfterARun, OldEntriesAreCountedOrLinkedAndARefusalIsLogged) {
    // A copy, so the company stays at hand for each call below, whatever the controller does to
    // its own selection when it signs out.
    const TallyCompany chosen = *controller->selected();
    for (const BackfillMode mode : {BackfillMode::count, BackfillMode::apply}) {
        const std::optional<BackfillResult> result = runTask(controller->linkOldEntries(chosen, mode));
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->counts.is_object());
        const std::vector<kovrasim::RecordedRequest> asked =
            service.requestsTo("/account/tally/link/backfill");
        ASSERT_FALSE(asked.empty());
        // Both modes use the same path and differ in the body's apply field: false for count, true
        // for apply. The service keeps requests from earlier passes, so the last one belongs to
        // this mode.
        EXPECT_EQ(asked.back().json().at("apply"), mode == BackfillMode::apply);
    }

    service.setFault("/account/tally/link/backfill", kovrasim::Fault::refuse("Linking is paused"));
    // A refusal gives no result, and its text goes to the log behind a prefix, but the user stays
    // signed in. That is what sets it apart from the ended session below.
    EXPECT_FALSE(runTask(controller->linkOldEntries(chosen)));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Linking old entries: Linking is paused"));
    EXPECT_TRUE(controller->signedIn());

    service.setFault("/account/tally/link/backfill",
                     kovrasim::Fault::endSession(kovrasim::SessionEnd::Unauthorized));
    EXPECT_FALSE(runTask(controller->linkOldEntries(chosen)));
    EXPECT_FALSE(controller->signedIn()) << "an ended session signs out after the request";
    EXPECT_EQ(controller->message(), QStringLiteral("Your session has expired. Sign in again."));
}

} // namespace
