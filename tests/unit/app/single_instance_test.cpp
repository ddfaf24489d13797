// One window per user, in one process: a later start hands over to the first one and makes it come
// forward, also when a killed start left its socket's name behind; a first one that holds the window but
// does not answer, and a stranger on the socket, are told apart from a later start.

#include "app/file_lock.h"
#include "app/single_instance.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

class SingleInstanceTest : public testing::Test {
protected:
    QTemporaryDir folder;
    int showings = 0;

    // A later start in a thread of its own, as in a process of its own: it waits for the first one's
    // answer, which this thread's event loop gives. Answers how it ended and whether its hook ran.
    std::pair<SingleInstance::Start, bool> laterStart(std::chrono::milliseconds patience = 20s) {
        std::atomic<bool> hooked = false;
        QFuture<SingleInstance::Start> later = QtConcurrent::run([this, &hooked, patience] {
            SingleInstance start(folder.path());
            return start.claim([&hooked] { hooked = true; }, patience);
        });
        EXPECT_TRUE(waitUntil([&later] { return later.isFinished(); }, patience + 10s));
        later.waitForFinished();
        return {later.result(), hooked.load()};
    }
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverToTheFirstAlsoWhereAKilledStartLeftItsName) {
    const QString name = SingleInstance::serverName(folder.path());
    ASSERT_TRUE(QFileInfo(name).absolutePath().startsWith(folder.path())) << "the name is the user's own";
    struct Case {
        const char* name;
        // What is at the name before the first start: nothing, or what a killed one left there.
        bool leftBehind;
    };
    for (const Case each : {Case{"a clean start", false}, Case{"after a killed start", true}}) {
        if (each.leftBehind) {
            QFile left(name);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly)) << each.name;
        }
        showings = 0;
        SingleInstance first(folder.path());
        first.setShowRequested([this] { ++showings; });
        ASSERT_EQ(first.claim(), SingleInstance::Start::first) << each.name;

        const auto [ended, hooked] = laterStart();
        EXPECT_EQ(ended, SingleInstance::Start::handedOver) << each.name;
        EXPECT_TRUE(hooked) << each.name << ": the host was not told before the hand-over";
        EXPECT_EQ(showings, 1) << each.name;
    }
}

TEST_F(SingleInstanceTest, AFirstStartThatHoldsTheWindowButDoesNotAnswerIsToldAfterThePatience) {
    // The window's lock held by a first start that never listens, as a hung one.
    const std::optional<FileLock> hung = FileLock::tryTake(
        QFileInfo(QDir(folder.path()).filePath(QStringLiteral("window.lock"))).filesystemAbsoluteFilePath());
    ASSERT_TRUE(hung);
    const auto [ended, hooked] = laterStart(300ms);
    EXPECT_EQ(ended, SingleInstance::Start::unanswered);
    EXPECT_FALSE(hooked) << "there was nobody to hand over to";
}

TEST_F(SingleInstanceTest, OnlyTheOneRequestBringsTheWindowForward) {
    SingleInstance first(folder.path());
    first.setShowRequested([this] { ++showings; });
    ASSERT_EQ(first.claim(), SingleInstance::Start::first);
    for (const QByteArray& stranger : {QByteArrayLiteral("hello\n"), QByteArrayLiteral("show"),
                                       QByteArray("show me everything you have\n")}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverName(folder.path()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(stranger + QByteArray(stranger.endsWith('\n') ? 0 : 64, 'x'));
        EXPECT_TRUE(waitUntil([&socket] { return socket.state() == QLocalSocket::UnconnectedState; }, 10s))
            << stranger.toStdString() << ": the window kept a stranger's connection";
        EXPECT_TRUE(socket.readAll().isEmpty()) << stranger.toStdString();
    }
    EXPECT_EQ(showings, 0);
}

} // namespace
