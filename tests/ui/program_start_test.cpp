// The program the user starts, as a process of its own on the offscreen platform: it opens its settings in
// the per-user data folder and shows its window, and it keeps running until it is asked to end.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProgramStart, OpensItsSettingsInTheUsersDataFolderAndShowsTheWindow) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillset.*=true"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUILLSET_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));

    QString output;
    for (int wait = 0; wait < 100 && !output.contains(QStringLiteral("the main window is shown")); ++wait) {
        program.waitForReadyRead(100);
        output += QString::fromUtf8(program.readAll());
    }
    EXPECT_TRUE(output.contains(QStringLiteral("the main window is shown: The Kovra - Quillset")))
        << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/The Kovra/Quillset/settings.sqlite"))))
        << output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended by itself";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
