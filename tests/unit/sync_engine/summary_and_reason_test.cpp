// The sentences a run ends with: the plain reason of a stop and the summary's one line.
#include "engine_fixture.h"

#include "common/failures.h"
#include "sync/run_reporter.h"
#include "sync/sync_summary.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Two kinds of table-driven checks of the words a run leaves for its reader. The first throws one
// failure per row and compares what plainReason makes of it; the others build a SyncSummary by
// hand and compare its two one-line forms, countsText and text. No engine runs here, so a row
// depends on nothing but its own input. The rows share no state and may be added or reordered
// freely.
struct ReasonCase {
    const char* name;
    // A callable that throws, rather than a stored exception, so that the failure keeps its own
    // type on the way to the catch below.
    std::function<void()> raise;
    QString reason;
};

TEST(PlainReason, SaysInPlainWordsWhatStoppedTheRun) {
    const ReasonCase cases[] = {
        {"time-out", [] { throw TimeoutFailure(QStringLiteral("Operation timed out after 15000 ms")); },
         QStringLiteral("Tally or Kovra did not answer in time")},
        {"unreadable XML", [] { throw ParseFailure(QStringLiteral("unexpected end of data at offset 40")); },
         QStringLiteral("a reply could not be read (unexpected end of data at offset 40)")},
        {"data of the wrong shape", [] { throw FormatFailure(QStringLiteral("no data object")); },
         QStringLiteral("a reply could not be read (no data object)")},
        {"refused connection", [] { throw NetworkFailure(QStringLiteral("The connection was refused")); },
         QStringLiteral("the connection failed (The connection was refused)")},
        {"service refusal", [] { throw ApiException(QStringLiteral("The run is closed")); },
         QStringLiteral("The run is closed")},
        {"ended session",
         [] { throw ApiException(QStringLiteral("Your session has expired. Sign in again."), true); },
         QStringLiteral("Your session has expired. Sign in again.")},
        {"Tally status", [] { throw StatusFailure(500, QStringLiteral("Tally replied HTTP 500")); },
         QStringLiteral("Tally replied HTTP 500")},
        {"anything else", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
    };
    for (const ReasonCase& each : cases) {
        try {
            each.raise();
            // Reached when raise returns normally; without it a row that throws nothing would pass
            // unnoticed.
            ADD_FAILURE() << each.name << " raised nothing";
        } catch (const std::exception& failure) {
            // The catch is by reference to the base class, so plainReason has to tell the kinds
            // apart by their dynamic type. A time-out loses its own message, parse and format
            // failures share one wording around theirs, and a plain runtime_error comes through as
            // it is.
            EXPECT_EQ(plainReason(failure), each.reason) << each.name;
        }
    }
}

struct TextCase {
    SyncSummary summary;
    QString text;
};

// The window says a count of one in the singular; the text form above keeps the one plural form.
TEST(SyncSummaryText, TheWindowsCountsSayOneInTheSingular) {
    // The failed row carries a reason, "gone", that is missing from the expected text: countsText
    // leaves the reason out, while text puts it in brackets.
    const std::pair<SyncSummary, const char*> cases[] = {
        {{.status = RunStatus::success, .groups = 1, .ledgers = 1, .vouchers = 1},
         "success: 1 group, 1 ledger, 1 voucher, 0 errors"},
        {{.status = RunStatus::failed, .errors = 1, .reason = QStringLiteral("gone")},
         "failed: 0 groups, 0 ledgers, 0 vouchers, 1 error"},
        {{.status = RunStatus::partial, .groups = 12, .ledgers = 40, .vouchers = 118, .errors = 3},
         "partial: 12 groups, 40 ledgers, 118 vouchers, 3 errors"},
    };
    for (const auto& [summary, counts] : cases) {
        EXPECT_EQ(summary.countsText(), QString::fromUtf8(counts));
    }
}

TEST(SyncSummaryText, NamesTheStatusAndCountsAndTheReasonOfAStop) {
    // The last row guards the reason against being read as a format: a text built by chained
    // QString::arg calls would take the %1 inside it for a placeholder.
    const TextCase cases[] = {
        {{.status = RunStatus::partial, .groups = 12, .ledgers = 40, .vouchers = 118, .errors = 3},
         QStringLiteral("partial: 12 groups, 40 ledgers, 118 vouchers, 3 errors")},
        {{.status = RunStatus::success},
         QStringLiteral("success: 0 groups, 0 ledgers, 0 vouchers, 0 errors")},
        {{.status = RunStatus::failed,
          .groups = 30,
          .errors = 1,
          .reason = QStringLiteral("Tally or Kovra did not answer in time")},
         QStringLiteral(
             "failed: 30 groups, 0 ledgers, 0 vouchers, 1 errors (Tally or Kovra did not answer in time)")},
        {{.status = RunStatus::partial, .errors = 1, .reason = QStringLiteral("100% of \"%1\" is gone")},
         QStringLiteral("partial: 0 groups, 0 ledgers, 0 vouchers, 1 errors (100% of \"%1\" is gone)")},
    };
    for (const TextCase& each : cases) {
        EXPECT_EQ(each.summary.text(), each.text);
    }
}

} // namespace
