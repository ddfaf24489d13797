#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// Facts about the product that several subsystems share: its version and the two addresses of the maker's
// services that it knows before anyone has typed anything.
namespace product {

// The version comes from the build (the project's version), so the report, the update comparison and the
// service's run records can never disagree with the installer's.
inline const QString version = QStringLiteral(QUILLSET_VERSION);

inline const QString windowTitle = QStringLiteral("The Kovra - Quillset");

// The names under which the window keeps its settings in the user's application data folder.
inline const QString organisationName = QStringLiteral("The Kovra");
inline const QString applicationName = QStringLiteral("Quillset");

// The folder on this machine, in this user's local data, that the window and the command line share
// whatever their own names and settings files: what one Quillset must tell another lives here. Local and
// not roaming, since it is about what runs on this machine.
[[nodiscard]] inline QString sharedFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(organisationName + QLatin1Char('/') + applicationName);
}

// The service address offered on the sign-in screen until the user has signed in elsewhere.
inline const QString defaultServiceUrl = QStringLiteral("https://app.thekovra.com");

// The maker's download area: the update descriptor, and the installers that it names, live on this host.
inline const QString downloadHost = QStringLiteral("downloads.thekovra.com");
inline const QString updateDescriptorPath = QStringLiteral("/downloads/quillset/latest.json");

// Names another place of the update descriptor for the run of a program, so that the demo and the tests
// never ask the maker's host. Whatever it names, the check asks only over https and takes only an
// installer on the descriptor's own host and port whose digest matches.
inline constexpr const char* updateUrlVariable = "QUILLSET_UPDATE_URL";

[[nodiscard]] inline QUrl updateDescriptorUrl() {
    const QString named = qEnvironmentVariable(updateUrlVariable);
    if (!named.isEmpty()) {
        return QUrl(named);
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(downloadHost);
    url.setPath(updateDescriptorPath);
    return url;
}

} // namespace product
