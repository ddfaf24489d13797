/*
 * Finds a newer release through a descriptor fetched over HTTPS, then downloads and launches its
 * installer. A check turns a failure into an absent answer, while an installation throws, so that
 * its caller can say why. The Update that parse accepts carries the digest with which the
 * downloaded bytes are compared in memory, and only a match lets them reach the disk. Ending the
 * program is a separate last step, for the caller to take once the installer has started.
 */
#include "app/update_check.h"

#include "api/kovra_json.h"
#include "common/http_client.h"
#include "common/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace {

const QString https = QStringLiteral("https");
const QString installerName = QStringLiteral("setup.exe");

// A member's text; a member of another type (a number, say) in its JSON text form; empty when missing.
QString memberText(const SortedJson& descriptor, const char* name) {
    const auto found = descriptor.find(name);
    if (found == descriptor.end()) {
        return {};
    }
    if (found->is_string()) {
        return QString::fromStdString(found->get_ref<const std::string&>());
    }
    // A version written as the bare number 2.5 becomes the text "2.5" here and can still be
    // compared.
    return QString::fromStdString(found->dump());
}

// Every dotted piece as a decimal number; a piece that is not one counts as 0.
QList<qint64> parts(QStringView version) {
    QList<qint64> numbers;
    for (const QStringView piece : version.split(QLatin1Char('.'))) {
        bool isNumber = false;
        // The whole piece must convert: "1.4-beta.2" gives 1, 0, 2, because "4-beta" is not a
        // number.
        const qint64 number = piece.toLongLong(&isNumber, 10);
        numbers.append(isNumber ? number : 0);
    }
    return numbers;
}

// The bytes go into a folder of their own that nobody else can have made, and stay there for the installer.
QString saveInstaller(const QByteArray& bytes, const QString& downloadFolder) {
    QTemporaryDir folder(QDir(downloadFolder).filePath(QStringLiteral("quillset_updateXXXXXX")));
    if (!folder.isValid()) {
        throw InstallFailure(QStringLiteral("No temporary folder could be made for the installer: %1")
                                 .arg(folder.errorString()));
    }
    // Without this the folder and the installer in it would be deleted on return, before the
    // installer could run.
    folder.setAutoRemove(false);
    const QString path = QDir::toNativeSeparators(folder.filePath(installerName));
    QFile file(path);
    // A short write counts as a failure, and the flush brings buffered write errors to light while
    // they can still be reported.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    if (!written) {
        // The reason is read first because closing the file clears it; the file is closed before
        // the folder goes because Windows does not delete an open file.
        const QString why = file.errorString();
        file.close();
        folder.remove();
        throw InstallFailure(QStringLiteral("The installer could not be saved as %1: %2").arg(path, why));
    }
    // Windows refuses to run a program that is still open for writing, so the file is closed
    // before its path is handed on.
    file.close();
    return path;
}

} // namespace

bool Update::matches(const QByteArray& bytes) const {
    // The comparison is exact and toHex writes lower case, which is why parse lowers the
    // descriptor's digest.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) == sha256;
}

bool newer(const QString& version) {
    const QList<qint64> given = parts(version);
    const QList<qint64> running = parts(product::version);
    // A missing position counts as 0, so "2.1" equals "2.1.0", and numbers compare by value, so
    // 1.10.0 is above 1.9.5. A fourth number is ignored. Here mine is the given version's number
    // and theirs the running one's.
    for (qsizetype position = 0; position < 3; ++position) {
        const qint64 mine = position < given.size() ? given[position] : 0;
        const qint64 theirs = position < running.size() ? running[position] : 0;
        if (mine != theirs) {
            return mine > theirs;
        }
    }
    return false;
}

std::optional<Update> parse(const QByteArray& body, const QUrl& descriptorUrl) {
    // The download area is outside the firm's hands: its descriptor goes through the same guard against
    // malformed bytes and deep nesting as every reply of the service.
    const std::optional<SortedJson> parsed = kovra_json::parseSortedObject(body);
    if (!parsed) {
        return std::nullopt;
    }
    const SortedJson& descriptor = *parsed;
    // A relative installer address is resolved against the descriptor's own, so "files/a.exe"
    // stays on the same host and scheme.
    Update update{
        .version = memberText(descriptor, "version"),
        .notes = {},
        .url = descriptorUrl.resolved(QUrl(memberText(descriptor, "url"))),
        .sha256 = memberText(descriptor, "sha256").toLower(),
    };
    // The same host is the same host and port: another port of it may be served by anyone who can open
    // one there.
    const bool acceptable = newer(update.version) && update.url.scheme() == https &&
                            update.url.host() == descriptorUrl.host() &&
                            update.url.port(443) == descriptorUrl.port(443) && update.sha256.size() == 64;
    // A port that is left out counts as 443, so an address with ":443" and one without it still
    // match.
    if (!acceptable) {
        qCDebug(lcApp).noquote() << "update descriptor for" << update.version << "not offered";
        return std::nullopt;
    }
    update.notes = memberText(descriptor, "notes");
    return update;
}

Task<std::optional<Update>> checkForUpdate(UpdateSource source) {
    if (source.descriptorUrl.scheme() != https) {
        qCWarning(lcApp).noquote() << "update descriptor not asked for over" << source.descriptorUrl.scheme();
        co_return std::nullopt;
    }
    try {
        HttpClient http;
        if (source.tls) {
            http.setTlsConfiguration(*source.tls);
        }
        const HttpReply reply = co_await http.get(source.descriptorUrl, {}, source.limit, source.maxBytes);
        if (reply.status != 200) {
            qCDebug(lcApp) << "update descriptor answered HTTP" << reply.status;
            co_return std::nullopt;
        }
        co_return parse(reply.body, source.descriptorUrl);
    } catch (const std::exception& failure) {
        qCDebug(lcApp) << "update check failed:" << failure.what();
    } catch (...) {
        qCDebug(lcApp) << "update check failed";
    }
    co_return std::nullopt;
}

Task<> runUpdate(Update update, InstallOptions options) {
    if (update.url.scheme() != https) {
        throw DownloadFailure(QStringLiteral("The installer is not offered over HTTPS"));
    }
    HttpClient http;
    if (options.tls) {
        http.setTlsConfiguration(*options.tls);
    }
    const HttpReply reply = co_await http.get(update.url, {}, options.limit, options.maxBytes);
    if (reply.status != 200) {
        throw DownloadFailure(QStringLiteral("Download failed (%1)").arg(reply.status));
    }
    // Checked before anything is saved, so a mismatch leaves no file or folder behind.
    if (!update.matches(reply.body)) {
        throw FormatFailure(QStringLiteral("The downloaded file does not match its hash"));
    }
    const QString installer = saveInstaller(reply.body, options.downloadFolder);
    // A value here is the reason for a failure; absent means that the process started.
    if (const std::optional<QString> why = options.host.startDetached(installer)) {
        throw InstallFailure(
            QStringLiteral("The installer %1 could not be started: %2").arg(installer, *why));
    }
    qCInfo(lcApp).noquote() << "installer for" << update.version << "started from" << installer;
}

InstallerHost systemInstallerHost() {
    return {
        .startDetached = [](const QString& program) -> std::optional<QString> {
            QProcess process;
            process.setProgram(program);
            // The member overload is used because it leaves an errorString to report; the started
            // process outlives this QProcess object.
            if (process.startDetached()) {
                return std::nullopt;
            }
            return process.errorString();
        },
        .endProgram = [](int exitCode) { QCoreApplication::exit(exitCode); },
    };
}

void endForInstaller(const InstallerHost& host) {
    qCInfo(lcApp) << "ending so that the installer can replace the agent";
    // With the system host this only asks the event loop to leave, so control returns to the
    // caller first.
    host.endProgram(0);
}
