#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The activity log that the user reads: lines of the local time "HH:mm:ss", two spaces and the text, the
// newest 300 kept, in memory only. It survives sign-out and is empty at every start.
class ActivityLog : public QObject {
    Q_OBJECT
public:
    static constexpr int limit = 300;

    using QObject::QObject;

    // Appends one line, the text made one line so that outside text cannot forge another, and drops the
    // oldest beyond the limit.
    void add(const QString& text);
    // Runs a write of the settings; when the store refuses it, the log says so and the caller goes on.
    void saveOrLog(const std::function<void()>& write);

    [[nodiscard]] const QStringList& lines() const { return kept; }
    // Every line ever added, the ones the log no longer holds included.
    [[nodiscard]] qint64 linesAdded() const { return added; }

Q_SIGNALS:
    void appended(const QString& line);

private:
    QStringList kept;
    qint64 added = 0;
};
