// A window of the program on Windows' own platform (under wine on Linux, with an X display), in this
// process, which carries the program's resources as the program does: it gets the program's icon, not
// Windows' generic one, and the host places it where it belongs.

#include "host/host_window.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(HostWindow, HasTheProgramsIconAndOpensWhereTheHostPutsIt) {
    QMainWindow window;
    placeHostWindow(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const HWND handle = reinterpret_cast<HWND>(window.winId());

    const HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(handle, GCLP_HICON));
    EXPECT_NE(icon, nullptr);
    EXPECT_NE(icon, LoadIconW(nullptr, IDI_APPLICATION)) << "the window has Windows' generic icon";

    // The frame's corner is placed; the size is that of the window inside its frame.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(hostWindowX, hostWindowY));
    EXPECT_EQ(window.size(), QSize(hostWindowWidth, hostWindowHeight));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
