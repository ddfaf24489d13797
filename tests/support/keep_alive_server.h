#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

// One whole request as the keep-alive server read it.
struct KeptRequest {
    QByteArray method;
    QByteArray path;
    QByteArray body;
    // Which connection it came on (0 for the first the server accepted), and its place among the requests
    // of that connection (0 for the first).
    int connection = 0;
    int onConnection = 0;
};

struct KeptReply {
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray body;
};

// An HTTP/1.1 server on loopback, served on the test's own event loop, that keeps every connection open
// after a reply and tells apart the connections it gets: for tests of how a client uses its connections.
// The script answers each whole request with a reply, or with nothing: then the server closes the connection
// without a byte of reply, as a server does that took a request and went away before answering.
class KeepAliveServer {
public:
    using Script = std::function<std::optional<KeptReply>(const KeptRequest&)>;

    explicit KeepAliveServer(Script script);
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    [[nodiscard]] QUrl url() const;
    [[nodiscard]] const std::vector<KeptRequest>& requests() const { return received; }
    [[nodiscard]] int connections() const { return accepted; }
    // The connections that the client closed (rather than the server, or nobody yet).
    [[nodiscard]] int closedByClient() const { return clientClosed; }

private:
    void accept();

    Script script;
    std::vector<KeptRequest> received;
    int accepted = 0;
    int clientClosed = 0;
    // Last, so that its connections, which count themselves as they close, go before the counts.
    QTcpServer server;
};

} // namespace testing_support
