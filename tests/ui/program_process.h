#pragma once

#include <QProcess>
#include <QString>

namespace ui_testing {

// Starts the program with the environment and its diagnostic log on, and reads what it writes until it
// says that its main window is shown, for at most 30 seconds. Answers what it wrote.
inline QString startUntilShown(QProcess& program, QProcessEnvironment environment) {
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillset.*=true"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUILLSET_PROGRAM), QStringList());
    QString output;
    if (!program.waitForStarted(10000)) {
        return output;
    }
    for (int wait = 0; wait < 300 && !output.contains(QStringLiteral("the main window is shown")); ++wait) {
        program.waitForReadyRead(100);
        output += QString::fromUtf8(program.readAll());
    }
    return output;
}

} // namespace ui_testing
