#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>

namespace ui_testing {

// The program that the user starts, as a process of its own on the offscreen platform, with the given
// per-user data folder and its diagnostic log on.
class ProgramProcess {
public:
    explicit ProgramProcess(const QString& dataFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder);
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillset.*=true"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~ProgramProcess() {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            program.waitForFinished(10000);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    [[nodiscard]] bool start(const QStringList& arguments = {}) {
        program.start(QStringLiteral(QUILLSET_PROGRAM), arguments);
        return program.waitForStarted(10000);
    }

    // Reads what the program writes until the text has come; false when the program ended or the limit
    // passed first.
    [[nodiscard]] bool waitForOutput(const QString& text,
                                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const QDeadlineTimer deadline(limit);
        while (!seen.contains(text) && !deadline.hasExpired()) {
            if (!program.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                break;
            }
            seen += QString::fromUtf8(program.readAll());
        }
        seen += QString::fromUtf8(program.readAll());
        return seen.contains(text);
    }

    // Waits for the program to end by itself and answers its exit code; -1 when it crashed or still runs.
    [[nodiscard]] int exitCode() {
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(20000)) {
            return -1;
        }
        seen += QString::fromUtf8(program.readAll());
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    [[nodiscard]] const QString& output() const { return seen; }
    [[nodiscard]] QProcess& process() { return program; }

private:
    QProcess program;
    QString seen;
};

// Starts the program with the environment, the arguments and its diagnostic log on, and reads what it
// writes until it has written the text, for at most 30 seconds. Answers what it wrote.
inline QString startUntil(QProcess& program, QProcessEnvironment environment, const QStringList& arguments,
                          const QString& text) {
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillset.*=true"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUILLSET_PROGRAM), arguments);
    QString output;
    if (!program.waitForStarted(10000)) {
        return output;
    }
    for (int wait = 0; wait < 300 && !output.contains(text); ++wait) {
        program.waitForReadyRead(100);
        output += QString::fromUtf8(program.readAll());
    }
    return output;
}

// The same until it says that its main window is shown.
inline QString startUntilShown(QProcess& program, QProcessEnvironment environment) {
    return startUntil(program, std::move(environment), {}, QStringLiteral("the main window is shown"));
}

} // namespace ui_testing
