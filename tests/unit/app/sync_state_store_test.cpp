// What the runs keep of a company between them: the six stager memories by their kind and the marks, in
// the settings file an older agent wrote, and a run's changes written as one unit.

#include "app/settings_store.h"
#include "app/sync_state_store.h"
#include "run_task.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <memory>

namespace {

const QString stateGuid = QStringLiteral("0f6e5d4c-guid");

// Runs statements on the settings file through a connection of its own, as another program would.
void onTheFile(const QString& path, const std::function<void(QSqlDatabase&)>& work) {
    // The name comes from the address of the work argument, so a call made while another is still
    // running registers a connection of its own and does not replace the other's.
    const QString name = QStringLiteral("sync-state-test-%1").arg(reinterpret_cast<quintptr>(&work));
    {
        // The handle lives in an inner block because Qt wants no QSqlDatabase object left on a
        // connection when removeDatabase drops its name; the closing brace destroys it first.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        work(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Returns void because ASSERT_TRUE leaves a function with a plain return. A refused statement is
// recorded with its text and the driver's reason, and control goes back to the caller, which
// carries on.
void runStatement(QSqlDatabase& database, const QString& statement) {
    QSqlQuery query(database);
    ASSERT_TRUE(query.exec(statement))
        << statement.toStdString() << ": " << query.lastError().text().toStdString();
}

// Every row of the file, read without the store.
std::map<QString, QVariant> rowsOf(const QString& path) {
    // A map sorts by key, so two snapshots compare equal whatever order SQLite returned the rows
    // in.
    std::map<QString, QVariant> rows;
    onTheFile(path, [&rows](QSqlDatabase& database) {
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT key, value FROM settings")));
        while (query.next()) {
            rows.emplace(query.value(0).toString(), query.value(1));
        }
    });
    return rows;
}

// Puts the kind's own name into the text, so a memory that is read back from another kind's key
// shows up as a difference: "sales" gives {"cutoff":7,"old":[1,2],"sent":{"sales":3}}.
QString memoryText(const char* name) {
    return QStringLiteral(R"({"cutoff":7,"old":[1,2],"sent":{"%1":3}})").arg(QLatin1String(name));
}

class SyncStateStoreTest : public testing::Test {
protected:
    QTemporaryDir folder;
    // Built from folder, which has to stay declared above it since members are initialised in
    // declaration order. Not const, because a test with several rows points it at a new file for
    // each.
    QString path = folder.filePath(QStringLiteral("settings.sqlite"));

    // Reads path at the time of the call, so it follows a test that has changed it. The caller
    // owns the store and lets go of it by ending the pointer's scope.
    [[nodiscard]] std::unique_ptr<SettingsStore> open() const {
        return testing_support::runTask(SettingsStore::open(path));
    }
};

TEST_F(SyncStateStoreTest, AFileAnOlderAgentWroteOpensWithItsMemoriesMarksAndPreferences) {
    // The file as the agent has always written it: one table, one row per key, marks as integers.
    onTheFile(path, [](QSqlDatabase& database) {
        // The table is made by plain SQL and not by the store, so the store has to accept a layout
        // it did not create here.
        runStatement(database,
                     QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)"));
        // The prefixes are spelled out and not taken from memoryKindName: a renamed kind would
        // otherwise change the file and the expectation together and pass.
        const std::pair<const char*, const char*> texts[] = {
            {"receipts", "receipts"}, {"payments", "payments"}, {"contras", "contras"},
            {"journals", "journals"}, {"sales", "sales"},       {"purchases", "purchases"},
        };
        for (const auto& [prefix, name] : texts) {
            QSqlQuery query(database);
            query.prepare(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"));
            query.addBindValue(QString::fromLatin1(prefix) + QLatin1Char('_') + stateGuid);
            query.addBindValue(memoryText(name));
            ASSERT_TRUE(query.exec());
        }
        // The marks cover three cases: this one is stored as 1, the next as 0, and
        // cancelledRechecked has no row at all. The last two must both read as false.
        runStatement(database,
                     QStringLiteral("INSERT INTO settings VALUES ('clientsSent_%1', 1)").arg(stateGuid));
        runStatement(
            database,
            QStringLiteral("INSERT INTO settings VALUES ('vendorContactsSent_%1', 0)").arg(stateGuid));
        runStatement(database, QStringLiteral("INSERT INTO settings VALUES ('username', 'asha')"));
        runStatement(database, QStringLiteral("INSERT INTO settings VALUES ('interval', 10)"));
    });
    // Taken before the store first touches the file, to be compared with the rows left at the end.
    const std::map<QString, QVariant> before = rowsOf(path);

    const std::unique_ptr<SettingsStore> settings = open();
    const SyncStateStore syncState(*settings);
    // Preferences and sync state go through one store and one table; a preference's key carries no
    // company guid.
    const AppSettings preferences(*settings);
    const PerKind<QString> memories = syncState.memories(stateGuid);
    for (const MemoryKind kind : memoryKinds) {
        // The Latin-1 bytes are a temporary that lives to the end of the full expression, long
        // enough for memoryText to copy the name out of the pointer.
        EXPECT_EQ(memories[kind], memoryText(memoryKindName(kind).toLatin1().constData()))
            << memoryKindName(kind).toStdString();
    }
    EXPECT_TRUE(syncState.clientsSent(stateGuid));
    EXPECT_FALSE(syncState.vendorContactsSent(stateGuid));
    EXPECT_FALSE(syncState.cancelledRechecked(stateGuid));
    EXPECT_EQ(preferences.username(), QStringLiteral("asha"));
    EXPECT_EQ(preferences.interval(), 10);
    EXPECT_EQ(rowsOf(path), before) << "opening and reading change nothing in the file";
}

TEST_F(SyncStateStoreTest, ARunsMemoriesAndMarksAreWrittenUnderTheKeysTheFileAlwaysHad) {
    RunRecord record;
    for (const MemoryKind kind : memoryKinds) {
        record.memories[kind] = memoryText(memoryKindName(kind).toLatin1().constData());
    }
    // cancelledRechecked is left unset on purpose: the file must then hold eight rows, six
    // memories and two marks, with none for the third mark.
    record.clientsSent = true;
    record.vendorContactsSent = true;
    {
        // The block ends the store before the file is read by another connection and opened again,
        // so what follows is read from the file and not from this object.
        const std::unique_ptr<SettingsStore> settings = open();
        SyncStateStore(*settings).saveRun(stateGuid, record);
    }
    std::map<QString, QVariant> expected;
    for (const char* prefix : {"receipts", "payments", "contras", "journals", "sales", "purchases"}) {
        expected.emplace(QString::fromLatin1(prefix) + QLatin1Char('_') + stateGuid, memoryText(prefix));
    }
    // The value is compared by its text below, so the mark has to read "1" whatever integer type
    // the driver hands back.
    expected.emplace(QStringLiteral("clientsSent_") + stateGuid, qlonglong(1));
    expected.emplace(QStringLiteral("vendorContactsSent_") + stateGuid, qlonglong(1));
    const std::map<QString, QVariant> rows = rowsOf(path);
    // With equal sizes, finding each expected key below also proves that there is no unexpected
    // one.
    ASSERT_EQ(rows.size(), expected.size()) << "a mark not earned is not written";
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(rows.count(key), 1U) << key.toStdString();
        EXPECT_EQ(rows.at(key).toString(), value.toString()) << key.toStdString();
    }
    const std::unique_ptr<SettingsStore> reopened = open();
    const SyncStateStore syncState(*reopened);
    for (const MemoryKind kind : memoryKinds) {
        EXPECT_EQ(syncState.memory(kind, stateGuid), record.memories[kind])
            << memoryKindName(kind).toStdString();
    }
    EXPECT_TRUE(syncState.clientsSent(stateGuid));
    EXPECT_TRUE(syncState.vendorContactsSent(stateGuid));
    EXPECT_FALSE(syncState.cancelledRechecked(stateGuid));
}

TEST_F(SyncStateStoreTest, ARunsChangesThatFailPartWayLeaveEveryKeyAtItsEarlierValue) {
    // The store refuses one key of the unit, first, in the middle or last, as a full disk or a damaged
    // page refuses one write and not the one before it.
    const char* refusedKeys[] = {"receipts_", "sales_", "purchases_", "cancelledRechecked_"};
    for (const char* refused : refusedKeys) {
        SCOPED_TRACE(refused);
        // A folder per row, since the triggers are stored in the database file and would otherwise
        // pile up. It is declared before the store, so the store is destroyed first and the folder
        // goes after it.
        QTemporaryDir rowFolder;
        path = rowFolder.filePath(QStringLiteral("settings.sqlite"));
        // The earlier run earns no mark, so the file starts with six rows that all hold "{}". Any
        // other value found later was written by the failed run.
        RunRecord earlier;
        for (const MemoryKind kind : memoryKinds) {
            earlier.memories[kind] = QStringLiteral("{}");
        }
        {
            const std::unique_ptr<SettingsStore> settings = open();
            SyncStateStore(*settings).saveRun(stateGuid, earlier);
        }
        // The refusal covers both events because the memory keys already have rows while
        // cancelledRechecked_ has none, and the store may write by inserting or by updating.
        // RAISE(ABORT) undoes just the refused statement and leaves the transaction open, so
        // writes made before it vanish only if the store itself rolls back.
        onTheFile(path, [refused](QSqlDatabase& database) {
            for (const char* event : {"INSERT", "UPDATE"}) {
                runStatement(
                    database,
                    QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON settings WHEN NEW.key = '%2%3' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                        .arg(QLatin1String(event), QLatin1String(refused), stateGuid));
            }
        });
        const std::unique_ptr<SettingsStore> settings = open();
        SyncStateStore syncState(*settings);
        RunRecord later;
        for (const MemoryKind kind : memoryKinds) {
            later.memories[kind] = memoryText(memoryKindName(kind).toLatin1().constData());
        }
        later.clientsSent = true;
        later.cancelledRechecked = true;
        later.vendorContactsSent = true;
        EXPECT_THROW(syncState.saveRun(stateGuid, later), SettingsFailure);
        // Asked of the very store whose save failed, so values it might still hold from the failed
        // unit would show here.
        for (const MemoryKind kind : memoryKinds) {
            EXPECT_EQ(syncState.memory(kind, stateGuid), QStringLiteral("{}"))
                << memoryKindName(kind).toStdString();
        }
        EXPECT_FALSE(syncState.clientsSent(stateGuid));
        EXPECT_FALSE(syncState.cancelledRechecked(stateGuid));
        // The same check through a second connection, which sees committed rows only. A mark that
        // slipped through would read "1".
        for (const auto& [key, value] : rowsOf(path)) {
            EXPECT_TRUE(value.toString() == QStringLiteral("{}")) << key.toStdString() << " was written";
        }
        // The store goes on working: a write outside the refused key is taken.
        syncState.markVendorContactsSent(stateGuid);
        // No row of the table refuses this key, so the write succeeds unless the failed save left
        // the store unusable.
        EXPECT_TRUE(syncState.vendorContactsSent(stateGuid));
    }
}

TEST(MemoryKinds, EachKindHasItsPlaceItsNameAndItsOwnKey) {
    const std::pair<MemoryKind, const char*> kinds[] = {
        {MemoryKind::Receipts, "receipts"}, {MemoryKind::Payments, "payments"},
        {MemoryKind::Contras, "contras"},   {MemoryKind::Journals, "journals"},
        {MemoryKind::Sales, "sales"},       {MemoryKind::Purchases, "purchases"},
    };
    // The loop below indexes both lists together, so their lengths must agree before it starts.
    ASSERT_EQ(memoryKinds.size(), std::size(kinds));
    PerKind<QString> byKind;
    for (std::size_t index = 0; index < memoryKinds.size(); ++index) {
        const auto& [kind, name] = kinds[index];
        EXPECT_EQ(memoryKinds[index], kind) << "loaded and saved in this order: " << name;
        EXPECT_EQ(memoryKindName(kind), QString::fromLatin1(name));
        byKind[kind] = QString::fromLatin1(name);
    }
    // A second pass after all six places are filled: had two kinds shared a place, the later name
    // would have overwritten the earlier one, which a check inside the first loop would miss.
    for (const auto& [kind, name] : kinds) {
        EXPECT_EQ(byKind[kind], QString::fromLatin1(name)) << "one place per kind";
    }

    auto settings = SettingsStore::openForThisRunOnly();
    // The keys are put together by hand as name, underscore and guid, and read back through
    // memories(), which ties each kind to its own key.
    for (const auto& [kind, name] : kinds) {
        settings->setText(QString::fromLatin1(name) + QStringLiteral("_") + stateGuid, memoryText(name));
    }
    const PerKind<QString> read = SyncStateStore(*settings).memories(stateGuid);
    for (const auto& [kind, name] : kinds) {
        EXPECT_EQ(read[kind], memoryText(name)) << name;
    }
    // A company without any row gets the empty memory, even though the store holds rows for
    // another guid.
    EXPECT_EQ(SyncStateStore(*settings).memories(QStringLiteral("another"))[MemoryKind::Sales],
              SyncStateStore::emptyMemory);
}

} // namespace
