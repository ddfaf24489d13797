/*
 * Exercises the coroutine Task type and the ways to run one: runTask waits for the end and returns
 * the result or rethrows the failure, startDetached lets a task run with nobody awaiting it and
 * logs its failure, and offThread moves a callable to another thread. Two small coroutines supply
 * a late answer and a late failure. The last test checks the text and details that the failure
 * types carry.
 */
#include "common/failures.h"
#include "common/log.h"
#include "common/task.h"
#include "run_task.h"

#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

// Waiting 5 ms on a timer sends control back to the event loop, so the result is never ready at
// the first call. The timer lives in the coroutine frame and therefore lasts across the co_await.
Task<int> answerLater(int value) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await timer;
    co_return value;
}

// Throws only after being resumed, so the failure has to travel through the task and not up the
// stack of whoever started it.
Task<> failLater() {
    co_await answerLater(1);
    throw FormatFailure(QStringLiteral("broken"));
}

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture
// anything.
QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The category filter keeps unrelated warnings out of the list, whose exact size is checked.
    if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("quillset.task")) {
        capturedWarnings.append(message);
    }
}

TEST(Task, RunTaskReturnsTheResultAndRethrowsTheFailure) {
    EXPECT_EQ(runTask(answerLater(7)), 7);
    EXPECT_THROW(runTask(failLater()), FormatFailure);
}

TEST(Task, ADetachedTaskRunsToItsEndAndItsFailureIsLogged) {
    capturedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    startDetached(failLater(), QStringLiteral("the nightly check"));
    runTask(answerLater(0)); // give the detached task time to fail
    runTask(answerLater(0));
    // Restored before the first ASSERT, which would leave the test early with the handler still
    // installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(capturedWarnings.size(), 1);
    EXPECT_TRUE(capturedWarnings.front().contains(QStringLiteral("the nightly check")));
    EXPECT_TRUE(capturedWarnings.front().contains(QStringLiteral("broken")));
}

TEST(Task, OffThreadWorkRunsElsewhereAndHandsBackItsFailure) {
    QThread* const mainThread = QThread::currentThread();
    const bool elsewhere =
        runTask(offThread([mainThread] { return QThread::currentThread() != mainThread; }));
    EXPECT_TRUE(elsewhere);
    try {
        runTask(offThread([]() -> int { throw ParseFailure(QStringLiteral("not XML")); }));
        FAIL() << "the failure was lost";
    } catch (const ParseFailure& failure) {
        // Catching the exact type and reading its text shows that neither is lost on the way
        // between threads.
        EXPECT_EQ(failure.message(), QStringLiteral("not XML"));
    }
}

// A month's reply goes from one step off the main thread to the next; were it still shared with the first
// step's result, the next would have to copy it (tens of megabytes) before cleaning it where it stands.
Task<bool> handedOverAlone() {
    QByteArray reply = co_await offThread([] { return QByteArray(1 << 20, 'x'); });
    // True only while no other QByteArray shares the buffer, so a copy left behind in the finished
    // step would turn it false.
    co_return reply.isDetached();
}

TEST(Task, OffThreadWorkHandsItsResultOverUnshared) {
    EXPECT_TRUE(runTask(handedOverAlone()));
}

TEST(Failures, CarryTheirTextAndTypeName) {
    const ApiException expired(QStringLiteral("Your session has expired. Sign in again."), true);
    EXPECT_TRUE(expired.sessionEnded());
    EXPECT_STREQ(expired.typeName(), "ApiException");
    EXPECT_STREQ(expired.what(), "Your session has expired. Sign in again.");
    const CompanyShut shut(QStringLiteral("Kovra Demo Traders"));
    EXPECT_EQ(shut.message(), QStringLiteral("Kovra Demo Traders is no longer open in Tally"));
    const StatusFailure status(404, QStringLiteral("Tally replied HTTP 404"));
    EXPECT_EQ(status.status(), 404);
}

} // namespace
