// The locks that keep two Quillsets apart: the system's lock on a file, held until its holder goes, and a
// company's lock named so that no GUID from outside can lead it out of its folder.

#include "app/file_lock.h"
#include "app/run_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

namespace {

// Gives each test its own temporary folder, which is removed with the lock files in it when the
// test ends.
class RunLockTest : public testing::Test {
protected:
    QTemporaryDir folder;

    // Turns a name relative to the folder into the absolute std::filesystem::path that FileLock
    // takes. The file need not exist.
    [[nodiscard]] std::filesystem::path file(const char* name) const {
        return QFileInfo(folder.filePath(QString::fromLatin1(name))).filesystemAbsoluteFilePath();
    }
};

TEST_F(RunLockTest, AFileIsLockedOnceUntilItsHolderLetsItGo) {
    // Neither "nested" nor "folder" exists yet, so taking the lock has to create both.
    std::optional<FileLock> holder = FileLock::tryTake(file("nested/folder/a.lock"));
    ASSERT_TRUE(holder) << "the folder is made when missing";
    EXPECT_FALSE(FileLock::tryTake(file("nested/folder/a.lock"))) << "a second holder in the same process";
    EXPECT_TRUE(FileLock::tryTake(file("nested/folder/b.lock"))) << "another file is another lock";

    // After the move holder still contains a moved-from FileLock. Resetting it runs that object's
    // destructor, which must not release the lock that moved now owns.
    std::optional<FileLock> moved = std::move(holder);
    holder.reset();
    EXPECT_FALSE(FileLock::tryTake(file("nested/folder/a.lock")))
        << "the lock goes with the object it moved to";
    moved.reset();
    EXPECT_TRUE(FileLock::tryTake(file("nested/folder/a.lock"))) << "let go";
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("nested/folder/a.lock"))))
        << "the file stays, so that nobody locks a file of the same name that another is about to lock";
}

// An empty result means that somebody else holds the lock, so a lock that cannot be created has to
// arrive as an exception instead.
TEST_F(RunLockTest, ALockThatCannotBeMadeIsAFailureNotABusyCompany) {
    // A plain file takes the name of the lock folder, so no folder can be made there.
    QFile blocker(folder.filePath(QStringLiteral("locks")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW((void)FileLock::tryTake(file("locks/a.lock")), std::system_error);
    try {
        // The same obstacle one layer up: RunLock reports it as LockFailure with a message for the
        // user, not as CompanyBusy.
        const RunLock lock(folder.filePath(QStringLiteral("locks")), QStringLiteral("guid"),
                           QStringLiteral("X"));
        ADD_FAILURE() << "a lock was taken in a folder that is a file";
    } catch (const LockFailure& failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("Quillset could not take its lock file ")))
            << failure.message().toStdString();
    }
}

TEST_F(RunLockTest, ACompanyIsHeldOnceAndOtherCompaniesAreFree) {
    const QString locks = folder.filePath(QStringLiteral("locks"));
    // Optional, so that the lock can be released in the middle of the test.
    std::optional<RunLock> demo;
    demo.emplace(locks, QStringLiteral("guid-demo"), QStringLiteral("Kovra Demo Traders"));
    try {
        const RunLock again(locks, QStringLiteral("guid-demo"), QStringLiteral("Kovra Demo Traders"));
        ADD_FAILURE() << "the company was held twice";
    } catch (const CompanyBusy& busy) {
        EXPECT_EQ(busy.message(),
                  QStringLiteral("Another Quillset is already working on Kovra Demo Traders"));
    }
    // The temporary lets its lock go at the end of the statement, while demo is still held.
    EXPECT_NO_THROW(RunLock(locks, QStringLiteral("guid-other"), QStringLiteral("Other Traders")));
    demo.reset();
    EXPECT_NO_THROW(RunLock(locks, QStringLiteral("guid-demo"), QStringLiteral("Kovra Demo Traders")));
}

TEST_F(RunLockTest, TheFileOfACompanyIsADigestOfItsGuidWhateverTheGuidHolds) {
    // Values that would be harmful or impossible as file names: steps to parent folders, a
    // reserved device name, nothing at all, wildcards and a line break, 4000 characters, and
    // letters outside ASCII.
    const QString guids[] = {
        QStringLiteral("3f2a9c1e-0b7d-4e55-9a10-6c2d8e4f7a01-0000beef"),
        QStringLiteral("../../../etc/passwd"),
        QStringLiteral("C:\\Windows\\System32\\config"),
        QStringLiteral("CON"),
        QStringLiteral(""),
        QStringLiteral("a\nb*?<>|\"%s"),
        QString(4000, QLatin1Char('g')),
        QString::fromUtf8("\xE0\xA4\x95\xE0\xA5\x8B\xE0\xA4\xB5\xE0\xA4\xB0\xE0\xA4\xBE"),
    };
    // A fixed prefix, 32 hexadecimal digits and the ending make 45 characters, whatever the length
    // of the GUID.
    static const QRegularExpression safe(QStringLiteral("^company-[0-9a-f]{32}\\.lock$"));
    QSet<QString> names;
    for (const QString& guid : guids) {
        const QString name = RunLock::fileName(guid);
        EXPECT_TRUE(safe.match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(RunLock::fileName(guid), name) << "the same company, the same file";
        names.insert(name);
        // Held until the end of this round. The file stays behind afterwards, which the count of
        // entries below relies on.
        const RunLock lock(folder.path(), guid, QStringLiteral("X"));
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    }
    EXPECT_EQ(names.size(), qsizetype(std::size(guids))) << "two companies shared a file";
    // Eight GUIDs must leave eight entries directly in the folder; a file that landed elsewhere
    // would make the count fall short.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
              qsizetype(std::size(guids)))
        << "a lock was made outside the folder";
}

} // namespace
