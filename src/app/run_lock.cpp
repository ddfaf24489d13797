/*
 * Derives a lock file name from the company's GUID and takes that lock while the RunLock is being
 * constructed, so a RunLock that exists holds its file. A lock held elsewhere and a system error
 * leave as different exceptions.
 */
#include "app/run_lock.h"

#include "common/product.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <system_error>

namespace {

FileLock lockOrThrow(const QString& path, const QString& companyName) {
    std::optional<FileLock> lock;
    try {
        lock = FileLock::tryTake(QFileInfo(path).filesystemAbsoluteFilePath());
    } catch (const std::system_error& refused) {
        throw LockFailure(
            QStringLiteral("Quillset could not take its lock file %1 (%2)")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(refused.code().message())));
    }
    if (!lock) {
        // No lock and no system error is read as another holder.
        throw CompanyBusy(companyName);
    }
    return std::move(*lock);
}

} // namespace

CompanyBusy::CompanyBusy(const QString& companyName)
    : Failure(QStringLiteral("Another Quillset is already working on %1").arg(companyName)) {}

QString RunLock::defaultFolder() {
    return QDir(product::sharedFolder()).filePath(QStringLiteral("locks"));
}

QString RunLock::fileName(const QString& companyGuid) {
    const QByteArray digest = QCryptographicHash::hash(companyGuid.toUtf8(), QCryptographicHash::Sha256);
    // The first 32 hex digits stand for 16 bytes of the digest. The same GUID must give the same
    // name in every process, or the locks would not exclude each other.
    return QStringLiteral("company-%1.lock").arg(QString::fromLatin1(digest.toHex().left(32)));
}

RunLock::RunLock(const QString& folder, const QString& companyGuid, const QString& companyName)
    : held(lockOrThrow(QDir(folder).filePath(fileName(companyGuid)), companyName)) {}
