#pragma once

#include "common/failures.h"
#include "common/product.h"
#include "common/task.h"

#include <QByteArray>
#include <QDir>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// A release newer than the running one, as the download area's descriptor announced it. The installer's
// address is always https and on the descriptor's host, and sha256 is always 64 lower-case characters.
struct Update {
    QString version;
    QString notes;
    QUrl url;
    QString sha256;

    // Whether the bytes are the installer that the descriptor announced.
    [[nodiscard]] bool matches(const QByteArray& bytes) const;

    friend bool operator==(const Update&, const Update&) = default;
};

// Preparing or starting a verified installer failed: the temporary folder, the file or the process.
class InstallFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "InstallFailure"; }
};

// Where the check asks and how long it waits. Tests point it at a loopback server they trust.
struct UpdateSource {
    static constexpr std::chrono::milliseconds defaultLimit{15000};
    // A descriptor is a few hundred bytes; anything near this is not one.
    static constexpr qint64 defaultMaxBytes = qint64(1) << 20;

    QUrl descriptorUrl = product::updateDescriptorUrl();
    std::chrono::milliseconds limit = defaultLimit;
    qint64 maxBytes = defaultMaxBytes;
    // Absent: the system's certificate authorities.
    std::optional<QSslConfiguration> tls;
};

// What installing needs from the operating system, replaceable so that tests neither start a process nor
// end themselves.
struct InstallerHost {
    // Starts the program with no arguments without waiting for it; answers why it could not, or absent.
    std::function<std::optional<QString>(const QString& program)> startDetached;
    // Ends this program with the exit code.
    std::function<void(int exitCode)> endProgram;
};

[[nodiscard]] InstallerHost systemInstallerHost();

struct InstallOptions {
    // An installer on a slow line may take long; the limit only keeps a stalled download from holding the
    // agent busy for good.
    static constexpr std::chrono::milliseconds defaultLimit{std::chrono::hours(2)};
    // The installer is held in memory until its digest has matched, so a download past this is cut off.
    static constexpr qint64 defaultMaxBytes = qint64(1) << 30;

    InstallerHost host = systemInstallerHost();
    std::chrono::milliseconds limit = defaultLimit;
    qint64 maxBytes = defaultMaxBytes;
    std::optional<QSslConfiguration> tls;
    // Where the installer's own new folder is made: the system's temporary folder, or a test's.
    QString downloadFolder = QDir::tempPath();
};

// Fetches the descriptor and answers the newer release it announces. Never fails: an unreachable, slow or
// unreadable download area, or a descriptor that is not acceptable, answers absent.
[[nodiscard]] Task<std::optional<Update>> checkForUpdate(UpdateSource source = {});

// Reads a descriptor fetched from descriptorUrl; absent unless it names a newer version, an https installer
// on the descriptor's own host and a digest of 64 characters.
[[nodiscard]] std::optional<Update> parse(const QByteArray& body, const QUrl& descriptorUrl);

// Whether the version is above the running one, comparing the first three dotted numbers.
[[nodiscard]] bool newer(const QString& version);

// Downloads the installer, checks its digest, saves it as "setup.exe" in a new temporary folder and starts
// it. Nothing is written before the digest has matched. Throws DownloadFailure ("Download failed
// (<status>)"), FormatFailure ("The downloaded file does not match its hash"), InstallFailure, or the HTTP
// client's TimeoutFailure, OversizeFailure or NetworkFailure.
[[nodiscard]] Task<> runUpdate(Update update, InstallOptions options = {});

// Ends the program after a successful runUpdate so that the installer can replace it.
void endForInstaller(const InstallerHost& host);
