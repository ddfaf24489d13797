#pragma once

// What the benchmarks that run the simulators as child processes share: their size options, starting and
// stopping a child, a free loopback port, and the CPU and memory figures of a process read from Linux's
// /proc.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace bench_support {

// Reads "--name N" pairs into the named whole numbers, each from 1 to 1,000,000; false for anything else.
inline bool readSizes(int argc, char** argv, std::initializer_list<std::pair<std::string_view, int*>> sizes) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        char* end = nullptr;
        const long value = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || value <= 0 || value > 1000000) {
            return false;
        }
        const auto named = std::find_if(sizes.begin(), sizes.end(),
                                        [argument](const auto& size) { return size.first == argument; });
        if (named == sizes.end()) {
            return false;
        }
        *named->second = static_cast<int>(value);
    }
    return true;
}

// Resets the process's peak RSS to its current RSS, so that VmHWM read later is the peak of one run.
inline void resetPeak(const QString& pid) {
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

// utime + stime of a process from /proc/<pid>/stat, in seconds; -1 when it cannot be read.
inline double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields are counted from after its close.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the whole line (utime, stime) are the 12th and 13th after the name.
    if (fields.size() < 13) {
        return -1;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

inline double selfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A port that was free a moment ago; the child binds it right after.
inline int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

// One simulator as a child process, stopped when this goes.
class Child {
public:
    Child(QString label, QString program, QStringList arguments)
        : name(std::move(label)) {
        process.setProgram(std::move(program));
        process.setArguments(std::move(arguments));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts the program and waits for its "listening on" line; false with the reason printed otherwise.
    bool start(std::chrono::milliseconds limit) {
        process.start();
        if (!process.waitForStarted(10000)) {
            std::fprintf(stderr, "%s did not start: %s\n", qPrintable(name),
                         qPrintable(process.errorString()));
            return false;
        }
        QByteArray output;
        const QDeadlineTimer deadline(limit);
        while (!output.contains("listening on")) {
            if (process.state() == QProcess::NotRunning) {
                std::fprintf(stderr, "%s ended before it listened (exit %d)\n", qPrintable(name),
                             process.exitCode());
                return false;
            }
            if (deadline.hasExpired()) {
                std::fprintf(stderr, "%s did not listen within %lld s\n", qPrintable(name),
                             static_cast<long long>(limit.count() / 1000));
                return false;
            }
            process.waitForReadyRead(200);
            output += process.readAllStandardOutput();
        }
        return true;
    }

    [[nodiscard]] bool running() const { return process.state() == QProcess::Running; }
    [[nodiscard]] qint64 pid() const { return process.processId(); }
    [[nodiscard]] QString pidText() const { return QString::number(pid()); }

private:
    QString name;
    QProcess process;
};

} // namespace bench_support
