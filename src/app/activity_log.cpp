/*
 * Stamps and keeps the lines of the activity log, and turns a refused settings write into such a
 * line.
 */
#include "app/activity_log.h"

#include "app/settings_store.h"
#include "common/text.h"

#include <QTime>

void ActivityLog::add(const QString& text) {
    const QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
                         text::oneLine(text);
    kept.append(line);
    ++added;
    while (kept.size() > limit) {
        kept.removeFirst();
    }
    // Told after the trimming, so a watcher that reads lines() finds this one last and the limit
    // kept.
    Q_EMIT appended(line);
}

void ActivityLog::saveOrLog(const std::function<void()>& write) {
    try {
        write();
    } catch (const SettingsFailure& failure) {
        add(QStringLiteral("Settings not saved: %1").arg(failure.message()));
    }
}
