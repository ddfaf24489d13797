/*
 * Checks that settings written to a SQLite file come back unchanged, and that trouble with the
 * file surfaces as a SettingsFailure instead of lost or half-written values. Tests of persistence
 * write through one store, close it and open the path again, so that the values are read from the
 * file and not from the connection that wrote them. AppSettings and SyncStateStore are built over
 * an open SettingsStore, and the later tests read the same values through them and through the raw
 * keys beneath. Crashes, read-only files and a full disk are produced for real, with a killed
 * child process, file permissions and process limits.
 */
#include "app/settings_store.h"
#include "app/sync_state_store.h"
#include "common/product.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <variant>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

using testing_support::runTask;

namespace {

// Runs the opening task to its end, so a failure to open reaches the caller as an exception. The
// store closes when the returned pointer goes, at the end of the statement if nobody keeps it.
std::unique_ptr<SettingsStore> openStore(const QString& path) {
    return runTask(SettingsStore::open(path));
}

// Uses EXPECT because ASSERT needs a function that returns void. A file that cannot be opened is
// recorded as a failure and reads as empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Replaces the whole content, as WriteOnly truncates. The bytes are flushed when the QFile goes
// out of scope. A failed ASSERT leaves only this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built from folder, so it must be declared after it. The file itself appears only when a test
    // opens a store there.
    QString path = folder.filePath(QStringLiteral("settings.sqlite"));
};

using Value = std::variant<QString, qint64, bool>;

// One key with a value whose type is part of the case: the alternative in the variant picks the
// setter and the getter.
struct StoredCase {
    const char* key;
    Value value;
};

void store(SettingsStore& settings, const StoredCase& entry) {
    const QString key = QString::fromLatin1(entry.key);
    if (const auto* text = std::get_if<QString>(&entry.value)) {
        settings.setText(key, *text);
    } else if (const auto* number = std::get_if<qint64>(&entry.value)) {
        settings.setInteger(key, *number);
    } else {
        // Text and integer are ruled out by now, so std::get cannot throw here.
        settings.setTruth(key, std::get<bool>(entry.value));
    }
}

// The counterpart of store. It compares with a filled optional, so a missing key fails even where
// the expected value is empty text, 0 or false.
void expectStored(const SettingsStore& settings, const StoredCase& entry) {
    const QString key = QString::fromLatin1(entry.key);
    if (const auto* text = std::get_if<QString>(&entry.value)) {
        EXPECT_EQ(settings.text(key), std::optional<QString>(*text)) << entry.key;
    } else if (const auto* number = std::get_if<qint64>(&entry.value)) {
        EXPECT_EQ(settings.integer(key), std::optional<qint64>(*number)) << entry.key;
    } else {
        EXPECT_EQ(settings.truth(key), std::optional<bool>(std::get<bool>(entry.value))) << entry.key;
    }
}

// Edge values for each type: empty text must come back as text and not as missing, quotes and a
// semicolon must not reach the SQL as code, and the text in "lines" goes on after a NUL character,
// where a C string would stop. The integers include both ends of the 64-bit range.
const StoredCase storedCases[] = {
    {"apiUrl", QStringLiteral("https://kovra.example/api/")},
    {"empty", QString()},
    {"unicode", QStringLiteral("Šrī Gaṇeśa Traders 株式会社 \U0001F600")},
    {"quotes", QStringLiteral("it's \"quoted\"; DROP TABLE settings; --")},
    {"lines", QStringLiteral("one\ntwo\r\nthree\t\0four")},
    {"interval", qint64{0}},
    {"negative", qint64{-42}},
    {"largest", std::numeric_limits<qint64>::max()},
    {"smallest", std::numeric_limits<qint64>::min()},
    {"flagOn", true},
    {"flagOff", false},
};

TEST_F(SettingsStoreTest, EveryTypeOfValueComesBackAfterReopening) {
    {
        auto settings = openStore(path);
        for (const StoredCase& entry : storedCases) {
            store(*settings, entry);
        }
        // A first check on the connection that wrote the values. The block then closes it, so the
        // second check depends on the file.
        for (const StoredCase& entry : storedCases) {
            expectStored(*settings, entry);
        }
    }
    const auto reopened = openStore(path);
    for (const StoredCase& entry : storedCases) {
        expectStored(*reopened, entry);
    }
}

// Without a second argument the getters return an empty optional for a missing key; with one they
// return that argument. A value of another type counts as missing and is not converted.
TEST_F(SettingsStoreTest, MissingKeysAndValuesOfAnotherTypeReadAsTheirFallback) {
    auto settings = openStore(path);
    settings->setText(QStringLiteral("words"), QStringLiteral("30"));
    settings->setInteger(QStringLiteral("number"), 5);

    EXPECT_EQ(settings->text(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(settings->integer(QStringLiteral("missing"), 7), 7);
    EXPECT_TRUE(settings->truth(QStringLiteral("missing"), true));
    EXPECT_EQ(settings->text(QStringLiteral("missing"), QStringLiteral("fallback")),
              QStringLiteral("fallback"));
    // A text that looks like a number is still a text.
    EXPECT_EQ(settings->integer(QStringLiteral("words")), std::nullopt);
    // Nor does a non-empty text count as true.
    EXPECT_EQ(settings->truth(QStringLiteral("words")), std::nullopt);
    // The same in the other direction: the number 5 is not handed out as "5".
    EXPECT_EQ(settings->text(QStringLiteral("number")), std::nullopt);
}

TEST_F(SettingsStoreTest, AKeyRewrittenManyTimesKeepsItsLastValue) {
    {
        auto settings = openStore(path);
        settings->setText(QStringLiteral("neighbour"), QStringLiteral("stays"));
        // Two keys written 2000 times each; the last round is 1999, which is what must be found
        // after reopening.
        for (qint64 round = 0; round < 2000; ++round) {
            settings->setInteger(QStringLiteral("interval"), round);
            settings->setText(QStringLiteral("tallyUrl"), QStringLiteral("http://tally:%1").arg(round));
        }
    }
    const auto reopened = openStore(path);
    EXPECT_EQ(reopened->integer(QStringLiteral("interval")), 1999);
    EXPECT_EQ(reopened->text(QStringLiteral("tallyUrl")), QStringLiteral("http://tally:1999"));
    EXPECT_EQ(reopened->text(QStringLiteral("neighbour")), QStringLiteral("stays"));
}

TEST_F(SettingsStoreTest, SixLargeMemoriesAndASmallKeyWrittenAfterThemAllSurvive) {
    const QString guid = QStringLiteral("a1b2c3d4-0000-4000-8000-00000000abcd");
    QList<QString> memories;
    {
        auto settings = openStore(path);
        AppSettings app(*settings);
        SyncStateStore syncState(*settings);
        // The cast takes the numbers 0 to 5 as the six kinds of memory.
        for (int kind = 0; kind < 6; ++kind) {
            QString json = QStringLiteral(R"({"cutoff":500000,"old":[)");
            for (int id = 0; id < 420000; ++id) {
                // Adding the kind shifts the numbers, so the six texts differ and a mix-up between
                // kinds would show: kind 0 starts with 0,7,14 and kind 3 with 3,10,17.
                json += QString::number(id * 7 + kind) + QLatin1Char(',');
            }
            // The loop leaves a comma at the end, and the 1 after it keeps the list valid JSON.
            json += QStringLiteral(R"(1],"sent":{}})");
            memories.append(json);
            syncState.setMemory(static_cast<MemoryKind>(kind), guid, json);
        }
        // A small write after the large ones, to show that it neither gets lost nor disturbs them.
        app.setInterval(10);
    }
    // Guards the test itself. The 420,000 numbers have up to seven digits plus a comma, about 3.2
    // million characters for each kind.
    ASSERT_GT(memories.front().size(), 3'000'000);
    const auto reopened = openStore(path);
    AppSettings app(*reopened);
    const SyncStateStore syncState(*reopened);
    for (int kind = 0; kind < 6; ++kind) {
        EXPECT_EQ(syncState.memory(static_cast<MemoryKind>(kind), guid), memories[kind]) << kind;
    }
    EXPECT_EQ(app.interval(), 10);
}

// Two stores in one process use the same key, so a connection shared between them would show as
// one value replacing the other.
TEST_F(SettingsStoreTest, StoresOpenAtOnceKeepTheirOwnValues) {
    const QString otherPath = folder.filePath(QStringLiteral("other.sqlite"));
    auto first = openStore(path);
    {
        auto second = openStore(otherPath);
        first->setText(QStringLiteral("username"), QStringLiteral("first"));
        second->setText(QStringLiteral("username"), QStringLiteral("second"));
        EXPECT_EQ(first->text(QStringLiteral("username")), QStringLiteral("first"));
        EXPECT_EQ(second->text(QStringLiteral("username")), QStringLiteral("second"));
    }
    // Closing the second store must leave the first one's connection alone.
    first->setText(QStringLiteral("username"), QStringLiteral("first again"));
    // Closed before the path is opened again, so the next line reads what reached the file.
    first.reset();
    EXPECT_EQ(openStore(path)->text(QStringLiteral("username")), QStringLiteral("first again"));
    EXPECT_EQ(openStore(otherPath)->text(QStringLiteral("username")), QStringLiteral("second"));
}

TEST_F(SettingsStoreTest, MakesItsFolderWhenMissing) {
    const QString nested = folder.filePath(QStringLiteral("Quillset/profile/settings.sqlite"));
    // Two folders are missing on the way to the file. The temporary store closes at the end of the
    // statement, and the next line opens a new one.
    openStore(nested)->setTruth(QStringLiteral("seen"), true);
    EXPECT_EQ(openStore(nested)->truth(QStringLiteral("seen")), true);
}

// The store names the firm's companies: on a shared PC no other user may read it.
TEST_F(SettingsStoreTest, NobodyButItsUserMayReadTheStoreItsSideFilesOrTheFolderItMade) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows keeps the per-user data folder to its user by the folder's access list";
#endif
    // The bits for the group and for everybody else. A mode passes when none of them is left after
    // masking.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Does not exist yet, so the store makes it and answers for its permissions. The temporary
    // folder above it was there before.
    const QString made = folder.filePath(QStringLiteral("The Kovra/Quillset"));
    const QString path = made + QStringLiteral("/settings.sqlite");
    const QFile::Permissions before = QFile::permissions(folder.path());
    {
        auto settings = openStore(path);
        settings->setText(QStringLiteral("companyName"), QStringLiteral("Kovra Demo Traders"));
        // Looked at while the store is open, because SQLite removes the -wal and -shm files when
        // the last connection closes cleanly.
        for (const QString& each : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            ASSERT_TRUE(QFileInfo::exists(each)) << each.toStdString();
            EXPECT_EQ(QFile::permissions(each) & others, QFile::Permissions()) << each.toStdString();
            // The owner must keep access; a file closed to everybody would pass the line above.
            EXPECT_TRUE(QFile::permissions(each) & QFile::WriteOwner) << each.toStdString();
        }
        EXPECT_EQ(QFile::permissions(made) & others, QFile::Permissions());
        // Without the execute bit the owner could not enter the folder.
        EXPECT_TRUE(QFile::permissions(made) & QFile::ExeOwner);
    }
    EXPECT_EQ(QFile::permissions(folder.path()), before) << "a folder it did not make is left as it was";

    const QString shared = folder.filePath(QStringLiteral("shared.sqlite"));
    openStore(shared)->setTruth(QStringLiteral("seen"), true);
    // Opens an existing store to reading by everybody, mode 0644. The next opening has to narrow
    // it again, not only set the mode of files it creates.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
    EXPECT_EQ(openStore(shared)->truth(QStringLiteral("seen")), true);
    EXPECT_EQ(QFile::permissions(shared) & others, QFile::Permissions());
}

// A second store of this kind is opened while the first is still alive and must not see its value:
// each has its own contents and no path to share.
TEST(SettingsStoreForThisRunOnly, KeepsValuesUntilItCloses) {
    auto settings = SettingsStore::openForThisRunOnly();
    settings->setText(QStringLiteral("username"), QStringLiteral("ravi"));
    EXPECT_EQ(settings->text(QStringLiteral("username")), QStringLiteral("ravi"));
    EXPECT_EQ(SettingsStore::openForThisRunOnly()->text(QStringLiteral("username")), std::nullopt);
}

// Only computes the path and opens nothing, so the real settings of whoever runs the tests stay
// untouched.
TEST(SettingsStoreDefaultPath, IsASettingsFileInThePerUserDataFolder) {
    const QString path = SettingsStore::defaultPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/settings.sqlite"))) << path.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
}

// A separate process writes, because only a kill from outside stops it without any cleanup. The
// five rounds use the same file, so each writer starts from what the killed one before it left.
TEST_F(SettingsStoreTest, AWriterKilledAtAnyMomentLeavesEveryKeyWhole) {
    // Kill the writer after a different time each round, so the kill lands in different parts of a write.
    for (const int pause : {0, 7, 23, 61, 130}) {
        QProcess writer;
        // QUILLSET_CRASH_WRITER has to be defined by the build as a string literal, the path of
        // the writer program.
        writer.start(QStringLiteral(QUILLSET_CRASH_WRITER), {path});
        ASSERT_TRUE(writer.waitForStarted(10'000)) << writer.errorString().toStdString();
        // The writer says "ready" on standard output once it has written every key. On Windows
        // waitForReadyRead also wakes for standard error, where the writer's log goes, so the word itself
        // is waited for.
        QByteArray said;
        while (!said.contains("ready") && writer.waitForReadyRead(30'000)) {
            // The word may arrive in pieces, so the output is gathered and searched as a whole.
            said += writer.readAllStandardOutput();
        }
        // From the second round on, the store holds a round number from the writer before. Killed
        // ahead of its first full pass, the new writer could leave memory 1 beside an old round
        // such as 40, and the comparison below would fail without any damage.
        ASSERT_TRUE(said.contains("ready")) << "the writer never got going";
        QThread::msleep(pause);
        writer.kill();
        // The process must be gone before the store is opened, or it could still be writing.
        ASSERT_TRUE(writer.waitForFinished(10'000));
        // Shows that the kill ended the writer, and not an error of its own.
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);

        const auto reopened = openStore(path);
        const std::optional<qint64> round = reopened->integer(QStringLiteral("round"));
        const std::optional<QString> memory = reopened->text(QStringLiteral("memory"));
        ASSERT_TRUE(round.has_value()) << pause;
        ASSERT_TRUE(memory.has_value()) << pause;
        // The memory is written just before the round: it holds that round or the next one, and whole.
        const QString stamp = memory->left(memory->indexOf(QLatin1Char('>')) + 1);
        // Without a closing bracket indexOf gives -1 and left(0) an empty stamp, which fails here
        // and not in the arithmetic below.
        ASSERT_TRUE(stamp.startsWith(QLatin1Char('<'))) << pause;
        EXPECT_TRUE(memory->endsWith(stamp)) << pause;
        // What lies between the two stamps. With the stamp <12> the text has 200,008 characters,
        // and 4 are cut from each end.
        EXPECT_EQ(memory->mid(stamp.size(), memory->size() - 2 * stamp.size()),
                  QString(200'000, QLatin1Char('m')))
            << pause;
        // Drops the brackets: <12> has four characters, and the two after the first are 12.
        const qint64 memoryRound = stamp.mid(1, stamp.size() - 2).toLongLong();
        // A kill between the two writes leaves memory 13 beside round 12; any other distance means
        // that a finished write was lost or came out of order.
        EXPECT_TRUE(memoryRound == *round || memoryRound == *round + 1)
            << pause << ": " << memoryRound << " after " << *round;
        EXPECT_EQ(reopened->text(QStringLiteral("neighbour")), QStringLiteral("written once")) << pause;
    }
}

// Opening failures: each is a SettingsFailure whose message names the file, and the file is left as it was.
TEST_F(SettingsStoreTest, AStoreThatCannotBeOpenedFailsWithAMessage) {
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "a file where a folder should be");
    const QString aFolder = folder.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(aFolder));
    const QString garbage = folder.filePath(QStringLiteral("garbage.sqlite"));
    // 11,200 bytes of text. An empty file would not do, since SQLite takes it for a new database.
    const QByteArray garbageBytes = QByteArray("this is not a settings file ").repeated(400);
    writeFile(garbage, garbageBytes);

    struct Case {
        const char* name;
        QString path;
        // A part of the message that tells this cause from the others.
        QString expected;
    };
    const Case cases[] = {
        {"folder cannot be made", blocker + QStringLiteral("/settings.sqlite"),
         QStringLiteral("could not be created")},
        {"path is a folder", aFolder, QStringLiteral("could not be read")},
        {"not a database", garbage, QStringLiteral("file is not a database")},
    };
    for (const Case& entry : cases) {
        try {
            // The result is not wanted: reaching the next line at all is the failure.
            static_cast<void>(openStore(entry.path));
            ADD_FAILURE() << entry.name << ": opened";
        } catch (const SettingsFailure& failure) {
            EXPECT_TRUE(failure.message().contains(entry.expected))
                << entry.name << ": " << failure.message().toStdString();
        }
    }
    // The refused files must keep their bytes, so that nobody's data is replaced by a fresh store.
    EXPECT_EQ(fileBytes(garbage), garbageBytes);
    EXPECT_EQ(fileBytes(blocker), QByteArray("a file where a folder should be"));
}

TEST_F(SettingsStoreTest, ADamagedStoreIsReportedAndNotOverwritten) {
    {
        auto settings = openStore(path);
        // 200 values of 300 characters are some 60,000 bytes, enough to fill more than the eight
        // pages of 4096 bytes that the check below asks for.
        for (int index = 0; index < 200; ++index) {
            settings->setText(QStringLiteral("key%1").arg(index), QString(300, QLatin1Char('x')));
        }
    }
    // Read after the store has closed, when the values have moved from the side file into the main
    // one.
    QByteArray damaged = fileBytes(path);
    ASSERT_GT(damaged.size(), 8 * 4096);
    // Wreck every page after the first: the header still says SQLite, but no table can be read.
    for (qsizetype offset = 4096; offset < damaged.size(); ++offset) {
        damaged[offset] = static_cast<char>(0xA5);
    }
    writeFile(path, damaged);
    // The damage has to show on opening, not at some later read.
    EXPECT_THROW(static_cast<void>(openStore(path)), SettingsFailure);
    EXPECT_EQ(fileBytes(path), damaged);
}

// Makes a file unwritable for the life of the object, also for root (which ignores permissions).
class UnwritableFile {
public:
    // Does not report failure itself: the caller has to ask holds() whether the protection took.
    explicit UnwritableFile(QString path)
        : path(std::move(path)) {
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
        QFile::setPermissions(this->path, readOnly);
#ifdef __linux__
        if (::geteuid() == 0) {
            // Permissions do not stop root, so the probe below would succeed. The file gets the
            // immutable flag instead, which binds root too.
            immutable = setImmutable(true);
            return;
        }
#endif
        // Finds out by trying whether writing is refused. ReadWrite does not truncate, so the
        // content survives even if the opening succeeds.
        QFile probe(this->path);
        unwritable = !probe.open(QIODevice::ReadWrite);
    }
    // The flag has to go first: an immutable file accepts no change of permissions, and it could
    // not be deleted with the temporary folder either.
    ~UnwritableFile() {
#ifdef __linux__
        if (immutable) {
            setImmutable(false);
        }
#endif
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Not copyable, because the destructor of a copy would lift the protection while the original
    // still counts on it.
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    [[nodiscard]] bool holds() const {
        return immutable || unwritable;
    }

private:
#ifdef __linux__
    // Changes one bit and keeps the file's other flags by reading them first. Returns true only if
    // both the reading and the writing of the flags worked; a file system without such flags gives
    // false.
    bool setImmutable(bool on) const {
        // Read-only is enough for these calls, and an immutable file could not be opened for
        // writing when the flag is to be cleared.
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (descriptor < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // If the flags could not be read, nothing is written back, so a made-up set never replaces
        // the real one.
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(descriptor);
        return done;
    }
#endif

    QString path;
    // Set only if the flag was really applied, so the destructor clears nothing that was not set
    // here.
    bool immutable = false;
    bool unwritable = false;
};

TEST_F(SettingsStoreTest, AReadOnlyStoreKeepsItsValuesAndRefusesWritesWithAMessage) {
    {
        auto settings = openStore(path);
        settings->setText(QStringLiteral("username"), QStringLiteral("asha"));
        settings->setInteger(QStringLiteral("interval"), 5);
    }
    // Taken after the store has closed, as the state that the refused write must not change.
    const QByteArray before = fileBytes(path);
    {
        // Declared before the store, so it is destroyed after it: the file is still protected
        // while the store closes.
        const UnwritableFile lock(path);
        // Skipping leaves the test early, but the destructor still gives the file back its
        // permissions.
        if (!lock.holds()) {
            GTEST_SKIP() << "this system cannot make the file read-only for this user";
        }
        auto settings = openStore(path);
        EXPECT_EQ(settings->text(QStringLiteral("username")), QStringLiteral("asha"));
        try {
            settings->setInteger(QStringLiteral("interval"), 10);
            ADD_FAILURE() << "a write to a read-only store succeeded";
        } catch (const SettingsFailure& failure) {
            EXPECT_TRUE(
                failure.message().startsWith(QStringLiteral("The setting \"interval\" could not be saved: ")))
                << failure.message().toStdString();
        }
        // The refused value must not linger in the open store either: it still reads 5 and not 10.
        EXPECT_EQ(settings->integer(QStringLiteral("interval")), 5);
        EXPECT_EQ(settings->text(QStringLiteral("username")), QStringLiteral("asha"));
    }
    EXPECT_EQ(fileBytes(path), before);
    const auto reopened = openStore(path);
    EXPECT_EQ(reopened->integer(QStringLiteral("interval")), 5);
    EXPECT_EQ(reopened->text(QStringLiteral("username")), QStringLiteral("asha"));
}

#ifdef __linux__
// Lets no file of this process grow past a size, as a full disk would, for the life of the object.
class FileSizeCeiling {
public:
    explicit FileSizeCeiling(rlim_t bytes) {
        // Has to come before the limit. Left alone, SIGXFSZ ends the process on the first write
        // past the limit; ignored, it lets the write fail with an error that the store can report.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit ceiling = previous;
        // Lowers the soft limit only. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        ceiling.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &ceiling);
    }
    // Undoes the steps in reverse order, so no write can meet the limit after the signal has its
    // old effect back.
    ~FileSizeCeiling() {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeCeiling(const FileSizeCeiling&) = delete;
    FileSizeCeiling& operator=(const FileSizeCeiling&) = delete;

private:
    // The limits and the signal handler found at construction, put back by the destructor.
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(SettingsStoreTest, AFullDiskRefusesTheWriteAndKeepsTheOtherKeys) {
    auto settings = openStore(path);
    AppSettings app(*settings);
    SyncStateStore syncState(*settings);
    app.setUsername(QStringLiteral("asha"));
    syncState.setMemory(MemoryKind::Sales, QStringLiteral("g1"), QStringLiteral("{\"sent\":{}}"));
    {
        // 262,144 bytes, far too few for the million digits written below. It holds for the whole
        // process, so the block is kept short.
        const FileSizeCeiling full(256 * 1024);
        try {
            // Writes to the key that already has a value, so the failure must also leave that old
            // value in place.
            syncState.setMemory(MemoryKind::Sales, QStringLiteral("g1"),
                                QString(1'000'000, QLatin1Char('7')));
            ADD_FAILURE() << "a write past the end of the disk succeeded";
        } catch (const SettingsFailure& failure) {
            EXPECT_TRUE(
                failure.message().startsWith(QStringLiteral("The setting \"sales_g1\" could not be saved: ")))
                << failure.message().toStdString();
        }
        // Still under the limit: reading works and gives the value from before the failed write.
        EXPECT_EQ(syncState.memory(MemoryKind::Sales, QStringLiteral("g1")), QStringLiteral("{\"sent\":{}}"));
    }
    // Once there is room again the store goes on working.
    app.setInterval(2);
    // Closes the store, so app and syncState, which were built over it, must not be used from here
    // on.
    settings.reset();
    const auto reopened = openStore(path);
    const AppSettings after(*reopened);
    EXPECT_EQ(SyncStateStore(*reopened).memory(MemoryKind::Sales, QStringLiteral("g1")),
              QStringLiteral("{\"sent\":{}}"));
    EXPECT_EQ(after.username(), QStringLiteral("asha"));
    EXPECT_EQ(after.interval(), 2);
}
#endif

// The settings the agent keeps: their keys and their values when missing.
TEST(AppSettings, AnEmptyStoreGivesEveryDefault) {
    auto settings = SettingsStore::openForThisRunOnly();
    const AppSettings app(*settings);
    const SyncStateStore syncState(*settings);
    const QString guid = QStringLiteral("guid-1");
    EXPECT_EQ(app.apiUrl(), product::defaultServiceUrl);
    EXPECT_TRUE(app.apiUrl().startsWith(QStringLiteral("https://")));
    EXPECT_EQ(app.tallyUrl(), QStringLiteral("http://localhost:9000"));
    // A missing username reads as empty text, while a missing company, company name or branch
    // reads as no value at all.
    EXPECT_EQ(app.username(), QString());
    EXPECT_EQ(app.interval(), 30);
    EXPECT_EQ(app.company(), std::nullopt);
    EXPECT_EQ(app.companyName(), std::nullopt);
    EXPECT_EQ(app.branch(guid), std::nullopt);
    // A memory never written reads as an empty JSON object, so the reader always gets text it can
    // parse.
    EXPECT_EQ(syncState.memory(MemoryKind::Sales, guid), QStringLiteral("{}"));
    EXPECT_FALSE(syncState.cancelledRechecked(guid));
    EXPECT_FALSE(syncState.clientsSent(guid));
    EXPECT_FALSE(syncState.vendorContactsSent(guid));
}

TEST(AppSettings, OnlyTheFiveIntervalsAreTakenAndOthersStayStored) {
    // Stored value first, then the value read. Zero is an interval of its own and does not fall
    // back, while 7, -1 and 60 read as 30.
    const std::pair<qint64, qint64> cases[] = {{0, 0},   {2, 2},  {5, 5},   {10, 10},
                                               {30, 30}, {7, 30}, {-1, 30}, {60, 30}};
    for (const auto& [stored, read] : cases) {
        auto settings = SettingsStore::openForThisRunOnly();
        AppSettings(*settings).setInterval(stored);
        EXPECT_EQ(AppSettings(*settings).interval(), read) << stored;
        // The check happens on reading, so the raw store still holds what was written, for example
        // 7.
        EXPECT_EQ(settings->integer(QStringLiteral("interval")), stored);
    }
    auto settings = SettingsStore::openForThisRunOnly();
    // A text under the key counts as missing for an integer, so the default comes back and not 5.
    settings->setText(QStringLiteral("interval"), QStringLiteral("5"));
    EXPECT_EQ(AppSettings(*settings).interval(), 30);
}

// Spells the keys out. They are what existing settings files contain, so a renamed key would make
// stored values read as missing.
TEST(AppSettings, WritesUnderTheAgentsKeys) {
    auto settings = SettingsStore::openForThisRunOnly();
    AppSettings app(*settings);
    SyncStateStore syncState(*settings);
    const QString guid = QStringLiteral("6f1e-guid");
    app.setApiUrl(QStringLiteral("https://service.example"));
    app.setTallyUrl(QStringLiteral("http://192.168.1.5:9000"));
    app.setUsername(QStringLiteral("partner@firm"));
    app.setInterval(5);
    app.setCompany(guid);
    app.setCompanyName(QStringLiteral("Acme Traders"));
    app.setBranch(guid, QStringLiteral("17"));
    syncState.markCancelledRechecked(guid);
    syncState.markClientsSent(guid);
    syncState.markVendorContactsSent(guid);

    // The branch is kept per company: its key is the prefix, an underscore and the GUID.
    const std::pair<const char*, QString> texts[] = {
        {"apiUrl", QStringLiteral("https://service.example")},
        {"tallyUrl", QStringLiteral("http://192.168.1.5:9000")},
        {"username", QStringLiteral("partner@firm")},
        {"company", guid},
        {"companyName", QStringLiteral("Acme Traders")},
        {"branch_6f1e-guid", QStringLiteral("17")},
    };
    for (const auto& [key, value] : texts) {
        EXPECT_EQ(settings->text(QString::fromLatin1(key)), value) << key;
    }
    EXPECT_EQ(settings->integer(QStringLiteral("interval")), 5);
    for (const char* key :
         {"cancelledRechecked_6f1e-guid", "clientsSent_6f1e-guid", "vendorContactsSent_6f1e-guid"}) {
        EXPECT_EQ(settings->truth(QString::fromLatin1(key)), true) << key;
    }
    EXPECT_EQ(app.apiUrl(), QStringLiteral("https://service.example"));
    EXPECT_EQ(app.branch(guid), QStringLiteral("17"));
    // Another GUID leads to another key, so nothing carries over from one company to the next.
    EXPECT_EQ(app.branch(QStringLiteral("another")), std::nullopt);
    EXPECT_TRUE(syncState.clientsSent(guid));
    EXPECT_FALSE(syncState.clientsSent(QStringLiteral("another")));
}

TEST(AppSettings, EachMemoryHasItsOwnKeyPerCompany) {
    const std::pair<MemoryKind, const char*> kinds[] = {
        {MemoryKind::Receipts, "receipts_g1"}, {MemoryKind::Payments, "payments_g1"},
        {MemoryKind::Contras, "contras_g1"},   {MemoryKind::Journals, "journals_g1"},
        {MemoryKind::Sales, "sales_g1"},       {MemoryKind::Purchases, "purchases_g1"},
    };
    auto settings = SettingsStore::openForThisRunOnly();
    SyncStateStore app(*settings);
    for (const auto& [kind, key] : kinds) {
        // Each text contains its own key, so two kinds that shared a key would be noticed in the
        // second loop.
        const QString json =
            QStringLiteral(R"({"cutoff":null,"old":null,"sent":{"%1":1}})").arg(QLatin1String(key));
        app.setMemory(kind, QStringLiteral("g1"), json);
        EXPECT_EQ(SyncStateStore::memoryKey(kind, QStringLiteral("g1")), QString::fromLatin1(key));
    }
    // A separate loop after the last write, so that a later kind overwriting an earlier one is
    // caught.
    for (const auto& [kind, key] : kinds) {
        EXPECT_EQ(settings->text(QString::fromLatin1(key)),
                  QStringLiteral(R"({"cutoff":null,"old":null,"sent":{"%1":1}})").arg(QLatin1String(key)));
        EXPECT_EQ(app.memory(kind, QStringLiteral("g2")), QStringLiteral("{}"));
    }
}

} // namespace
