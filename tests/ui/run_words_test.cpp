// The end of a run as the window words it, by a table of summaries.

#include "ui/run_words.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Builds one row's summary. The four counts are all qint64, so a swapped pair would still compile:
// they go groups, ledgers, vouchers, errors, in the order the expected sentence gives them. A row
// for a run that did not stop leaves out the reason and the problems.
SyncSummary summary(RunStatus status, qint64 groups, qint64 ledgers, qint64 vouchers, qint64 errors,
                    std::optional<QString> reason = std::nullopt, QStringList problems = {}) {
    SyncSummary made;
    made.status = status;
    made.groups = groups;
    made.ledgers = ledgers;
    made.vouchers = vouchers;
    made.errors = errors;
    made.reason = std::move(reason);
    made.problems = std::move(problems);
    return made;
}

// The wording joins the reason with the "Stopped while ..." problem, if there is one. Where the
// step names one side, only that side is blamed: "Tally or Kovra did not answer in time" while
// reading "from Tally" becomes "Tally did not answer in time while reading ... from Tally."
TEST(RunWords, CountInTheSingularForOneAndSayTheStopAsASentence) {
    // Shared by three rows, so that only the step in the problem line can decide which side the
    // sentence names.
    const QString late = QStringLiteral("Tally or Kovra did not answer in time");
    // Rules the rows pin down: zero takes the plural; the stop is found among other problems,
    // second of three in the "Group X" row; a lone reason gets a capital first letter, and a full
    // stop only if it has none.
    const std::pair<SyncSummary, const char*> cases[] = {
        {summary(RunStatus::success, 30, 120, 4410, 0),
         "success: 30 groups, 120 ledgers, 4410 vouchers, 0 errors"},
        {summary(RunStatus::partial, 1, 1, 1, 1), "partial: 1 group, 1 ledger, 1 voucher, 1 error"},
        {summary(RunStatus::failed, 30, 0, 0, 1, late,
                 {QStringLiteral("Stopped while reading the entries of Aug 2026 from Tally: ") + late}),
         "failed: 30 groups, 0 ledgers, 0 vouchers, 1 error. Tally did not answer in time while reading the "
         "entries of Aug 2026 from Tally."},
        {summary(RunStatus::failed, 30, 0, 0, 1, late,
                 {QStringLiteral("Stopped while sending the ledgers to Kovra: ") + late}),
         "failed: 30 groups, 0 ledgers, 0 vouchers, 1 error. Kovra did not answer in time while sending the "
         "ledgers to Kovra."},
        // Both are asked while the entries of a month are sent: the reason stays as it was.
        {summary(RunStatus::failed, 30, 120, 900, 1, late,
                 {QStringLiteral("Stopped while sending the entries of Aug 2026: ") + late}),
         "failed: 30 groups, 120 ledgers, 900 vouchers, 1 error. Stopped while sending the entries of Aug "
         "2026: Tally or Kovra did not answer in time."},
        {summary(
             RunStatus::failed, 0, 0, 0, 1,
             QStringLiteral("the connection failed (The connection was refused)"),
             {QStringLiteral("Stopped while registering the company: the connection failed (The connection "
                             "was refused)")}),
         "failed: 0 groups, 0 ledgers, 0 vouchers, 1 error. Stopped while registering the company: the "
         "connection failed (The connection was refused)."},
        {summary(
             RunStatus::partial, 12, 40, 118, 4,
             QStringLiteral("Kovra Demo Traders is no longer open in Tally"),
             {QStringLiteral("Group X: no parent"),
              QStringLiteral("Stopped while reading the ledgers from Tally: Kovra Demo Traders is no longer "
                             "open in Tally"),
              QStringLiteral("Ledger Y: refused")}),
         "partial: 12 groups, 40 ledgers, 118 vouchers, 4 errors. Stopped while reading the ledgers from "
         "Tally: "
         "Kovra Demo Traders is no longer open in Tally."},
        // A stop before anything ran records no problem: the reason alone, as a sentence.
        {summary(RunStatus::failed, 0, 0, 0, 0,
                 QStringLiteral("Tally did not report the company's financial year")),
         "failed: 0 groups, 0 ledgers, 0 vouchers, 0 errors. Tally did not report the company's financial "
         "year."},
        {summary(RunStatus::failed, 0, 0, 0, 1, QStringLiteral("the service ended the run."), {}),
         "failed: 0 groups, 0 ledgers, 0 vouchers, 1 error. The service ended the run."},
    };
    for (const auto& [given, expected] : cases) {
        // EXPECT rather than ASSERT, so one wrong row does not hide those after it; the summary's
        // own text tells which row failed.
        EXPECT_EQ(run_words::summaryText(given), QString::fromUtf8(expected)) << given.text().toStdString();
    }
}

TEST(RunWords, AWriteThatStoppedSaysWhenAndWhy) {
    // An afternoon time in a given year, to show that the clock runs to 24 hours and the year is
    // left out: 2026-12-31 14:05 reads "31 Dec 14:05".
    const AppController::WriteStop stop{.at = QDateTime(QDate(2026, 12, 31), QTime(14, 5)),
                                        .reason = AppController::twoWayOffText};
    // The reason is spelled out here instead of taken from the constant, so a change to its
    // wording fails this test.
    EXPECT_EQ(run_words::writeStopText(stop),
              QStringLiteral("Kovra to Tally stopped at 31 Dec 14:05: Two-way sync is off for this firm"));
}

} // namespace
