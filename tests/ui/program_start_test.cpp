// The program the user starts, as a process of its own on the offscreen platform: it opens its settings in
// the per-user data folder and shows its window, and it keeps running until it is asked to end. It is one
// window per user: a second start brings the first one's window to the front and ends, also after a first
// start that was killed left its socket behind.

#include "program_process.h"

#include "app/single_instance.h"
#include "ui/bring_forward.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui_testing::ProgramProcess;

const QString shown = QStringLiteral("the main window is shown: The Kovra - Quillset");
const QString broughtForward = QStringLiteral("a later start brought the main window to the front");
const QString handedOver = QStringLiteral("Quillset is already running; its window was brought to the front");

class ProgramStart : public testing::Test {
protected:
    QTemporaryDir home;
    QString data = home.filePath(QStringLiteral("data"));

    // Starts the program a second time and expects it to hand over to the running one and end with 0
    // without opening anything of its own.
    void expectHandedOverTo(ProgramProcess& running) {
        ProgramProcess later(data);
        ASSERT_TRUE(later.start());
        EXPECT_EQ(later.exitCode(), 0) << later.output().toStdString();
        EXPECT_TRUE(later.output().contains(handedOver)) << later.output().toStdString();
        EXPECT_FALSE(later.output().contains(QStringLiteral("settings opened")))
            << later.output().toStdString();
        EXPECT_FALSE(later.output().contains(shown)) << later.output().toStdString();
        EXPECT_TRUE(running.waitForOutput(broughtForward)) << running.output().toStdString();
        EXPECT_EQ(running.process().state(), QProcess::Running) << "the running one ended";
    }
};

TEST_F(ProgramStart, OpensItsSettingsInTheUsersDataFolderAndShowsTheWindow) {
    ProgramProcess program(data);
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(program.waitForOutput(shown)) << program.output().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/The Kovra/Quillset/settings.sqlite"))))
        << program.output().toStdString();
    EXPECT_EQ(program.process().state(), QProcess::Running) << "the program ended by itself";
}

// Started at the user's sign-in, where the desktop has no notification area (as the offscreen platform has
// none), the window still opens, minimised, so that the program is never out of reach.
TEST_F(ProgramStart, StartedMinimisedWithoutANotificationAreaTheWindowStaysWithinReach) {
    ProgramProcess program(data);
    ASSERT_TRUE(program.start({QStringLiteral("--minimised")}));
    EXPECT_TRUE(program.waitForOutput(QStringLiteral("started minimised: there is no notification area")))
        << program.output().toStdString();
    EXPECT_TRUE(program.waitForOutput(shown)) << program.output().toStdString();
    EXPECT_EQ(program.process().state(), QProcess::Running);
}

TEST_F(ProgramStart, TheWindowOpensWithinTheScreensRoomAtAnyScale) {
    // A 1440 by 900 screen at scale 2 has 720 by 450 for windows: the window's 1280 by 720 must give way.
    const QString screens = home.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1440, "height": 900,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    struct Case {
        const char* scale;
        const char* expected;
    };
    const Case cases[] = {
        {"2", "the main window opens at 720x450 in a room of 720x450"},
        {"1", "the main window opens at 1280x720 in a room of 1440x900"},
    };
    for (const Case& each : cases) {
        ProgramProcess program(home.filePath(QStringLiteral("data-%1").arg(QLatin1String(each.scale))));
        QProcessEnvironment environment = program.process().processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + screens);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(each.scale));
        program.process().setProcessEnvironment(environment);
        ASSERT_TRUE(program.start());
        EXPECT_TRUE(program.waitForOutput(QString::fromLatin1(each.expected)))
            << program.output().toStdString();
    }
}

TEST_F(ProgramStart, ASecondStartBringsTheFirstToTheFrontAndEnds) {
    ProgramProcess first(data);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForOutput(shown)) << first.output().toStdString();
    expectHandedOverTo(first);
    // Every later start hands over in the same way.
    expectHandedOverTo(first);
}

TEST_F(ProgramStart, AStartAfterAKilledFirstOneHasTheWindowItself) {
    ProgramProcess killed(data);
    ASSERT_TRUE(killed.start());
    ASSERT_TRUE(killed.waitForOutput(shown)) << killed.output().toStdString();
    killed.process().kill();
    ASSERT_TRUE(killed.process().waitForFinished(10000));
    const QString socket =
        SingleInstance::serverName(QDir(data).filePath(QStringLiteral("The Kovra/Quillset/locks")));
    ASSERT_TRUE(QFileInfo::exists(socket))
        << "the killed start left no socket behind: " << socket.toStdString();

    ProgramProcess next(data);
    ASSERT_TRUE(next.start());
    EXPECT_TRUE(next.waitForOutput(shown)) << next.output().toStdString();
    EXPECT_EQ(next.process().state(), QProcess::Running) << next.output().toStdString();
    expectHandedOverTo(next);
}

// The window as the first start shows it when a later one asks: in front, restored from the task bar,
// and still maximised when it was.
TEST(BringForward, ShowsTheWindowRestoredWithTheStateItHadBeforeItWasMinimised) {
    struct Case {
        const char* name;
        Qt::WindowStates before;
        bool shownBefore;
        Qt::WindowStates after;
    };
    const Case cases[] = {
        {"minimised", Qt::WindowMinimized, true, Qt::WindowNoState},
        {"minimised from maximised", Qt::WindowMinimized | Qt::WindowMaximized, true, Qt::WindowMaximized},
        {"behind others", Qt::WindowNoState, true, Qt::WindowNoState},
        {"not shown yet", Qt::WindowNoState, false, Qt::WindowNoState},
    };
    for (const Case& each : cases) {
        QMainWindow window;
        window.setWindowState(each.before);
        window.setVisible(each.shownBefore);
        bringForward(window);
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, each.after) << each.name;
        EXPECT_TRUE(window.isVisible()) << each.name;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << each.name;
    }
}

} // namespace
