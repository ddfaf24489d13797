#include "app/settings_store.h"

#include "common/log.h"
#include "common/product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>

namespace {

const QString memoryPath = QStringLiteral(":memory:");

// Qt names every SQLite connection of the process; each store needs its own name so that stores never
// share, or close, each other's connection.
QString nextConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quillset.settings.%1").arg(counter.fetch_add(1));
}

QString reason(const QSqlError& error) {
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

SettingsFailure unreadable(const QString& path, const QSqlError& error) {
    return SettingsFailure(QStringLiteral("The settings in %1 could not be read: %2")
                               .arg(QDir::toNativeSeparators(path), reason(error)));
}

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions othersBits = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// The store names the firm's companies and keeps what was sent of them: nobody but its user reads it. A
// folder the store makes is its user's alone; the file is made that way before SQLite opens it (SQLite
// gives its side files the file's own permissions), and one made otherwise loses what others may do with
// it, keeping what its user may.
void makeFolderFor(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent) || !QDir().mkdir(folder, ownerOnlyFolder)) {
        throw SettingsFailure(QStringLiteral("The settings folder %1 could not be created")
                                  .arg(QDir::toNativeSeparators(folder)));
    }
}

void keepToItsUser(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        if (file.open(QIODevice::WriteOnly,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)) {
            file.close();
        }
        return;
    }
    for (const QString& each : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QFile::Permissions permissions = QFile::permissions(each);
        if (QFileInfo::exists(each) && (permissions & othersBits) != 0) {
            QFile::setPermissions(each, permissions & ~othersBits);
        }
    }
}

// Qt binds a null text as SQL NULL; an empty text is still a text.
QVariant textValue(const QString& text) {
    return QVariant(text.isNull() ? QStringLiteral("") : text);
}

// Truth values are kept as the integers 0 and 1.
QVariant truthValue(bool truth) {
    return QVariant(static_cast<qlonglong>(truth ? 1 : 0));
}

bool isInteger(const QVariant& value) {
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int;
}

} // namespace

SettingsStore::SettingsStore(QString path, QSqlDatabase connection)
    : filePath(std::move(path))
    , database(std::move(connection)) {}

SettingsStore::~SettingsStore() {
    const QString name = database.connectionName();
    database.close();
    // Qt removes a connection only once no handle to it is left.
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QString SettingsStore::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("settings.sqlite"));
}

Task<std::unique_ptr<SettingsStore>> SettingsStore::open(QString path) {
    makeFolderFor(path);
    keepToItsUser(path);
    // A store that fails to open is dropped here, which closes its connection again.
    std::unique_ptr<SettingsStore> store(
        new SettingsStore(path, QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nextConnectionName())));
    store->openConnection();
    store->loadAll();
    qCInfo(lcApp).noquote() << "settings opened from" << QDir::toNativeSeparators(path) << "with"
                            << store->values.size() << "keys";
    co_return store;
}

std::unique_ptr<SettingsStore> SettingsStore::openForThisRunOnly() {
    std::unique_ptr<SettingsStore> store(new SettingsStore(
        memoryPath, QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nextConnectionName())));
    store->openConnection();
    return store;
}

void SettingsStore::openConnection() {
    database.setDatabaseName(filePath);
    // Writes run on the event loop: when another program holds the file's lock, a write gives up after a
    // moment and reports it, instead of freezing the window for Qt's default of five seconds.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=250"));
    if (!database.open()) {
        throw unreadable(filePath, database.lastError());
    }
    // WAL keeps a write to one key from rewriting anything else, and with synchronous=NORMAL a crash or a
    // power cut can cost at most the latest writes, never the consistency of the file.
    for (const QString& statement :
         {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
          QStringLiteral(
              "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")}) {
        QSqlQuery query(database);
        if (!query.exec(statement)) {
            throw unreadable(filePath, query.lastError());
        }
    }
}

void SettingsStore::loadAll() {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT key, value FROM settings"))) {
        throw unreadable(filePath, query.lastError());
    }
    while (query.next()) {
        values.insert(query.value(0).toString(), query.value(1));
    }
    // next() answers false both at the end and on a damaged page; only the error tells them apart.
    if (query.lastError().isValid()) {
        values.clear();
        throw unreadable(filePath, query.lastError());
    }
}

void SettingsStore::write(const QString& key, const QVariant& value) {
    // One statement outside any explicit transaction is one SQLite transaction: it is applied whole or
    // not at all.
    save(key, value);
    values.insert(key, value);
}

void SettingsStore::apply(const SettingsChanges& changes) {
    if (!database.transaction()) {
        throw SettingsFailure(
            QStringLiteral("The settings could not be saved: %1").arg(reason(database.lastError())));
    }
    try {
        for (const auto& [key, value] : changes.values) {
            save(key, value);
        }
    } catch (const SettingsFailure&) {
        database.rollback();
        throw;
    }
    if (!database.commit()) {
        const QString why = reason(database.lastError());
        database.rollback();
        qCWarning(lcApp).noquote() << "settings written together not saved:" << why;
        throw SettingsFailure(QStringLiteral("The settings could not be saved: %1").arg(why));
    }
    for (const auto& [key, value] : changes.values) {
        values.insert(key, value);
    }
}

void SettingsStore::save(const QString& key, const QVariant& value) {
    QSqlQuery query(database);
    query.prepare(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO "
                                 "UPDATE SET value = excluded.value"));
    query.addBindValue(key);
    query.addBindValue(value);
    if (!query.exec()) {
        const QString why = reason(query.lastError());
        qCWarning(lcApp).noquote() << "setting" << key << "not saved:" << why;
        throw SettingsFailure(QStringLiteral("The setting \"%1\" could not be saved: %2").arg(key, why));
    }
}

std::optional<QString> SettingsStore::text(const QString& key) const {
    const auto found = values.constFind(key);
    if (found == values.constEnd() || found->metaType().id() != QMetaType::QString) {
        return std::nullopt;
    }
    return found->toString();
}

std::optional<qint64> SettingsStore::integer(const QString& key) const {
    const auto found = values.constFind(key);
    if (found == values.constEnd() || !isInteger(*found)) {
        return std::nullopt;
    }
    return found->toLongLong();
}

std::optional<bool> SettingsStore::truth(const QString& key) const {
    const std::optional<qint64> stored = integer(key);
    if (!stored) {
        return std::nullopt;
    }
    return *stored != 0;
}

QString SettingsStore::text(const QString& key, const QString& fallback) const {
    return text(key).value_or(fallback);
}

qint64 SettingsStore::integer(const QString& key, qint64 fallback) const {
    return integer(key).value_or(fallback);
}

bool SettingsStore::truth(const QString& key, bool fallback) const {
    return truth(key).value_or(fallback);
}

void SettingsStore::setText(const QString& key, const QString& value) {
    write(key, textValue(value));
}

void SettingsStore::setInteger(const QString& key, qint64 value) {
    write(key, QVariant(static_cast<qlonglong>(value)));
}

void SettingsStore::setTruth(const QString& key, bool value) {
    write(key, truthValue(value));
}

void SettingsChanges::setText(const QString& key, const QString& value) {
    values.append({key, textValue(value)});
}

void SettingsChanges::setTruth(const QString& key, bool value) {
    values.append({key, truthValue(value)});
}

namespace {

const QString apiUrlKey = QStringLiteral("apiUrl");
const QString tallyUrlKey = QStringLiteral("tallyUrl");
const QString usernameKey = QStringLiteral("username");
const QString intervalKey = QStringLiteral("interval");
const QString companyKey = QStringLiteral("company");
const QString companyNameKey = QStringLiteral("companyName");
const QString notificationsKey = QStringLiteral("notifications");
const QString startAtSignInKey = QStringLiteral("startAtSignIn");
const QString backgroundToldKey = QStringLiteral("backgroundTold");

} // namespace

QString perCompanyKey(const QString& prefix, const QString& companyGuid) {
    return prefix + QLatin1Char('_') + companyGuid;
}

const QString AppSettings::defaultTallyUrl = QStringLiteral("http://localhost:9000");

QString AppSettings::apiUrl() const {
    return store.text(apiUrlKey, product::defaultServiceUrl);
}

void AppSettings::setApiUrl(const QString& url) {
    store.setText(apiUrlKey, url);
}

QString AppSettings::tallyUrl() const {
    return store.text(tallyUrlKey, defaultTallyUrl);
}

void AppSettings::setTallyUrl(const QString& url) {
    store.setText(tallyUrlKey, url);
}

QString AppSettings::username() const {
    return store.text(usernameKey, QString());
}

void AppSettings::setUsername(const QString& name) {
    store.setText(usernameKey, name);
}

qint64 AppSettings::interval() const {
    const qint64 stored = store.integer(intervalKey, defaultInterval);
    for (const qint64 allowed : {0, 2, 5, 10, 30}) {
        if (stored == allowed) {
            return stored;
        }
    }
    return defaultInterval;
}

void AppSettings::setInterval(qint64 minutes) {
    store.setInteger(intervalKey, minutes);
}

std::optional<QString> AppSettings::company() const {
    return store.text(companyKey);
}

void AppSettings::setCompany(const QString& guid) {
    store.setText(companyKey, guid);
}

std::optional<QString> AppSettings::companyName() const {
    return store.text(companyNameKey);
}

void AppSettings::setCompanyName(const QString& name) {
    store.setText(companyNameKey, name);
}

bool AppSettings::notificationsOn() const {
    return store.truth(notificationsKey, true);
}

void AppSettings::setNotificationsOn(bool on) {
    store.setTruth(notificationsKey, on);
}

bool AppSettings::startAtSignIn() const {
    return store.truth(startAtSignInKey, false);
}

void AppSettings::setStartAtSignIn(bool on) {
    store.setTruth(startAtSignInKey, on);
}

bool AppSettings::backgroundTold() const {
    return store.truth(backgroundToldKey, false);
}

void AppSettings::markBackgroundTold() {
    store.setTruth(backgroundToldKey, true);
}

std::optional<QString> AppSettings::branch(const QString& companyGuid) const {
    return store.text(perCompanyKey(QStringLiteral("branch"), companyGuid));
}

void AppSettings::setBranch(const QString& companyGuid, const QString& branchId) {
    store.setText(perCompanyKey(QStringLiteral("branch"), companyGuid), branchId);
}
