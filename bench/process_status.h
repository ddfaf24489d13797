#pragma once

// What the benchmarks read of a process from Linux's /proc: its memory figures.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace bench_support {

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"), as MB; "self" for this process; -1 when it cannot
// be read.
inline double statusMb(const QString& pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

} // namespace bench_support
