#pragma once

#include <httplib.h>

#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// An HTTPS server on a loopback port with a certificate for 127.0.0.1 and localhost, signed by the tests'
// own certificate authority (tests/support/tls, made once with openssl for tests only). It answers GET.
class TlsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit TlsServer(Handler handler);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    [[nodiscard]] bool valid() const;
    [[nodiscard]] QString url(const QString& path) const;
    [[nodiscard]] std::vector<std::string> requestedPaths();

private:
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int boundPort = 0;
    std::mutex guard;
    std::vector<std::string> paths;
};

// A TLS configuration that trusts the tests' certificate authority and nothing else.
[[nodiscard]] QSslConfiguration trustingTheTestAuthority();

} // namespace testing_support
