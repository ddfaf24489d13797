#pragma once

#include "app/update_check.h"
#include "tls_server.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace testing_support {

// The maker's download area on an HTTPS loopback server that the agent is told to trust: a descriptor
// offering 9.0.0 with its notes and the digest of the installer beside it. Installing saves into a folder
// of the area's own and "starts" the installer into a list instead of a process, and the installer itself
// never ends the program.
class DownloadArea {
public:
    QByteArray installer = QByteArrayLiteral("MZ installer bytes");
    QString digest =
        QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    // What the descriptor announces; tests change them before the first check.
    QString offeredDigest = digest;
    QString notes = QStringLiteral("Faster sync");
    QStringList started;
    QTemporaryDir downloads;

    TlsServer server{[this](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/latest.json") {
            const std::string descriptor = R"({"version":"9.0.0","notes":")" + notes.toStdString() +
                                           R"(","url":"/setup-9.exe","sha256":")" +
                                           offeredDigest.toStdString() + R"("})";
            response.set_content(descriptor, "application/json");
        } else {
            response.set_content(std::string(installer.constData(), installer.size()),
                                 "application/octet-stream");
        }
    }};

    [[nodiscard]] UpdateSource source() const {
        UpdateSource source;
        source.descriptorUrl = QUrl(server.url(QStringLiteral("/latest.json")));
        source.tls = trustingTheTestAuthority();
        return source;
    }

    [[nodiscard]] InstallOptions installOptions() {
        InstallOptions options;
        options.tls = trustingTheTestAuthority();
        options.downloadFolder = downloads.path();
        options.host.startDetached = [this](const QString& program) -> std::optional<QString> {
            started.append(program);
            return std::nullopt;
        };
        options.host.endProgram = [](int) { ADD_FAILURE() << "the installer ended the program itself"; };
        return options;
    }
};

} // namespace testing_support
