#pragma once

// quillset-cli run as a process of its own, and what it told.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cli_testing {

using Json = nlohmann::json;

struct Outcome {
    int status = -1;
    QString output;
    // Standard output read as JSON lines; a line that is not JSON reads as discarded.
    QList<Json> lines;
    QString errors;
};

// Starts quillset-cli with the arguments and hands it the input; it runs on without being waited for.
inline void startCli(QProcess& process, const QStringList& arguments, const QByteArray& input = {}) {
    process.start(QStringLiteral(QUILLSET_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
}

// Waits for a started quillset-cli to end and reads what it told.
inline Outcome outcomeOf(QProcess& process) {
    // A process that the event loop has already seen end is not waited for again.
    EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000))
        << process.arguments().join(' ').toStdString();
    Outcome outcome;
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& line : outcome.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        outcome.lines.append(Json::parse(line.toStdString(), nullptr, false));
    }
    return outcome;
}

inline Outcome runCli(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    startCli(process, arguments, input);
    return outcomeOf(process);
}

} // namespace cli_testing
