// The program the user starts, as a process of its own on the offscreen platform: it opens its settings in
// the per-user data folder and shows its window, and it keeps running until it is asked to end.

#include "program_process.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProgramStart, OpensItsSettingsInTheUsersDataFolderAndShowsTheWindow) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess program;
    const QString output = ui_testing::startUntilShown(program, environment);
    EXPECT_TRUE(output.contains(QStringLiteral("the main window is shown: The Kovra - Quillset")))
        << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/The Kovra/Quillset/settings.sqlite"))))
        << output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended by itself";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
