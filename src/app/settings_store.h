#pragma once

#include "common/failures.h"
#include "common/task.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

// The settings store itself failed: its file cannot be created, read or written (a full disk, a read-only or
// damaged file). The message names what failed in words the user can act on.
class SettingsFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "SettingsFailure"; }
};

// Values to be written together, in one unit (SettingsStore::apply).
class SettingsChanges {
public:
    void setText(const QString& key, const QString& value);
    void setTruth(const QString& key, bool value);

    [[nodiscard]] bool isEmpty() const { return values.isEmpty(); }

private:
    friend class SettingsStore;
    QList<std::pair<QString, QVariant>> values;
};

// The per-user store of settings: text, integer and truth values under text keys, kept in one SQLite file.
//
// Every value is read into memory when the store opens, so reading never touches the disk and never fails.
// Every write is one SQLite transaction, of one row or of the rows written together by apply, so a crash at
// any moment leaves each key, and each set of keys written together, at its old or its new value, and
// writing a small key costs the same however large the other values are. A write that fails throws
// SettingsFailure and leaves its keys at their old values, on disk and in memory; the other keys are
// untouched.
//
// The store is for settings the user would expect back after a restart. The password and the session token
// are never given to it.
//
// A store belongs to the thread that opened it (its SQLite connection does); each store has its own
// connection, so several stores may be open in one process.
class SettingsStore {
public:
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The user's own store, in the per-user application data folder.
    [[nodiscard]] static QString defaultPath();

    // Opens the store at the path, creating the file and its folder when they are missing. Throws
    // SettingsFailure when the file cannot be created or is not a readable settings file; the file is then
    // left exactly as it was. The file is read on the calling thread, which the store then belongs to;
    // six memories of several MB load in well under a second, before any window is shown.
    [[nodiscard]] static Task<std::unique_ptr<SettingsStore>> open(QString path = defaultPath());

    // A store that keeps values for this run only, for when the user's store cannot be opened: the agent
    // still starts and can say why its settings are not kept.
    [[nodiscard]] static std::unique_ptr<SettingsStore> openForThisRunOnly();

    // The store's file; ":memory:" for a store of this run only.
    [[nodiscard]] const QString& path() const { return filePath; }

    // Each answers absent when the key is missing or holds a value of another type. Truth values are kept
    // as the integers 0 and 1, so integer and truth read each other's values.
    [[nodiscard]] std::optional<QString> text(const QString& key) const;
    [[nodiscard]] std::optional<qint64> integer(const QString& key) const;
    [[nodiscard]] std::optional<bool> truth(const QString& key) const;

    [[nodiscard]] QString text(const QString& key, const QString& fallback) const;
    [[nodiscard]] qint64 integer(const QString& key, qint64 fallback) const;
    [[nodiscard]] bool truth(const QString& key, bool fallback) const;

    // Each throws SettingsFailure when the value could not be saved.
    void setText(const QString& key, const QString& value);
    void setInteger(const QString& key, qint64 value);
    void setTruth(const QString& key, bool value);

    // Writes every value of the changes in one SQLite transaction: all of them are saved, or none. Throws
    // SettingsFailure when one could not be saved; every key of the changes is then at its earlier value,
    // on disk and in memory.
    void apply(const SettingsChanges& changes);

private:
    SettingsStore(QString path, QSqlDatabase database);

    void openConnection();
    void loadAll();
    void write(const QString& key, const QVariant& value);
    // Saves one value on disk, inside the transaction under way if there is one; the values in memory
    // are the caller's to bring up to date.
    void save(const QString& key, const QVariant& value);

    QString filePath;
    QSqlDatabase database;
    QHash<QString, QVariant> values;
};

// The key of a setting kept per company: the prefix, "_" and the company's Tally GUID.
[[nodiscard]] QString perCompanyKey(const QString& prefix, const QString& companyGuid);

// The user's preferences and choices that the agent keeps, each under its key and with its value when
// missing. What the runs keep of a company (the stagers' memories, the marks a run earns) is the sync
// state, kept apart in SyncStateStore.
class AppSettings {
public:
    static constexpr qint64 defaultInterval = 30;
    static const QString defaultTallyUrl;

    explicit AppSettings(SettingsStore& settingsStore)
        : store(settingsStore) {}

    [[nodiscard]] QString apiUrl() const;
    void setApiUrl(const QString& url);
    [[nodiscard]] QString tallyUrl() const;
    void setTallyUrl(const QString& url);
    [[nodiscard]] QString username() const;
    void setUsername(const QString& name);

    // Minutes between automatic syncs; a stored value other than 0, 2, 5, 10 or 30 reads as 30 but stays
    // stored until the user picks an interval.
    [[nodiscard]] qint64 interval() const;
    void setInterval(qint64 minutes);

    [[nodiscard]] std::optional<QString> company() const;
    void setCompany(const QString& guid);
    [[nodiscard]] std::optional<QString> companyName() const;
    void setCompanyName(const QString& name);

    // Whether the agent tells, in the system's notifications, what needs the user while it works in the
    // background; on unless the user turned them off.
    [[nodiscard]] bool notificationsOn() const;
    void setNotificationsOn(bool on);
    // Whether the program starts when the user signs in to the system; off unless the user turned it on.
    [[nodiscard]] bool startAtSignIn() const;
    void setStartAtSignIn(bool on);
    // Whether the user has been told once that a closed window keeps the agent working.
    [[nodiscard]] bool backgroundTold() const;
    void markBackgroundTold();

    [[nodiscard]] std::optional<QString> branch(const QString& companyGuid) const;
    void setBranch(const QString& companyGuid, const QString& branchId);

private:
    SettingsStore& store;
};
