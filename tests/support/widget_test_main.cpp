#include "no_update_host.h"
#include "own_user_data.h"
#include "ui/theme.h"

#include <QApplication>

#include <gtest/gtest.h>

// The screen tests run on a real widget application with the program's theme, on Qt's offscreen platform
// unless the environment names another.
int main(int argc, char** argv) {
    testing_support::keepUpdateChecksOnThisMachine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const testing_support::OwnUserData data;
    QApplication application(argc, argv);
    theme::applyTheme(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
