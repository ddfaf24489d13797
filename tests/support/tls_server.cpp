/*
 * Starts an HTTPS server on a thread of its own, records the path of each GET before the handler
 * answers it, and builds client settings that accept its certificate. The constructor returns once
 * the server is running, so a request can follow at once. Server threads write the paths and a
 * test reads them, both under one mutex.
 */
#include "tls_server.h"

#include <QFile>
#include <QSslCertificate>

#include <chrono>

namespace testing_support {

namespace {

const QString tlsFolder = QStringLiteral(QUILLSET_TEST_TLS_DIR);

} // namespace

TlsServer::TlsServer(Handler handler)
    : server(std::make_unique<httplib::SSLServer>(QFile::encodeName(tlsFolder + "/server.pem").constData(),
                                                  QFile::encodeName(tlsFolder + "/server.key").constData())) {
    server->Get(".*", [this, handler](const httplib::Request& request, httplib::Response& response) {
        {
            // The lock covers the record alone, so a slow handler does not hold up requestedPaths.
            const std::lock_guard lock(guard);
            paths.push_back(request.path);
        }
        handler(request, response);
    });
    boundPort = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TlsServer::~TlsServer() {
    // stop makes listen_after_bind return; without it join would wait for ever.
    server->stop();
    thread.join();
}

bool TlsServer::valid() const {
    return server->is_valid();
}

// Named by host name: Windows' TLS, as curl drives it, matches the address asked for against the DNS names of
// the certificate only, never its IP addresses.
QString TlsServer::url(const QString& path) const {
    return QStringLiteral("https://localhost:%1%2").arg(boundPort).arg(path);
}

std::vector<std::string> TlsServer::requestedPaths() {
    const std::lock_guard lock(guard);
    return paths;
}

QSslConfiguration trustingTheTestAuthority() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(tlsFolder + "/ca.pem"));
    return configuration;
}

} // namespace testing_support
