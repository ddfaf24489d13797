// The program the user starts, as a process of its own on Windows' own platform (under wine on Linux, with
// an X display): it opens its settings and shows its window with the program's title; started from the
// Run key with --minimised, it opens in the notification area and shows no window.

#include "program_process.h"

#include <QString>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct Found {
    DWORD process = 0;
    HWND window = nullptr;
};

// The visible top-level window of the process, if it has one.
HWND visibleWindowOf(DWORD process) {
    Found found{.process = process};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            Found& wanted = *reinterpret_cast<Found*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == wanted.process && IsWindowVisible(window) &&
                GetWindow(window, GW_OWNER) == nullptr) {
                wanted.window = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.window;
}

QString titleOf(HWND window) {
    wchar_t title[256] = {};
    const int length = GetWindowTextW(window, title, 256);
    return QString::fromWCharArray(title, length);
}

TEST(ProgramStart, OpensItsSettingsAndShowsItsWindow) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    // Without a console Qt writes its log to the debugger; the test reads it from the program's output.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    QProcess program;
    const QString output = ui_testing::startUntilShown(program, environment);
    ASSERT_TRUE(output.contains(QStringLiteral("the main window is shown: The Kovra - Quillset")))
        << output.toStdString();
    const HWND window = visibleWindowOf(static_cast<DWORD>(program.processId()));
    ASSERT_NE(window, nullptr) << output.toStdString();

    EXPECT_EQ(titleOf(window), QStringLiteral("The Kovra - Quillset"));
    EXPECT_TRUE(output.contains(QStringLiteral("settings opened from"))) << output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended by itself";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

TEST(ProgramStart, StartedAtSignInItOpensInTheNotificationAreaWithoutAWindow) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    QProcess program;
    const QString output = ui_testing::startUntil(program, environment, {QStringLiteral("--minimised")},
                                                  QStringLiteral("the main window is made"));
    EXPECT_TRUE(output.contains(QStringLiteral("started in the notification area"))) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("the main window is made: The Kovra - Quillset")))
        << output.toStdString();
    EXPECT_EQ(visibleWindowOf(static_cast<DWORD>(program.processId())), nullptr) << "a window is shown";
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended by itself";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
