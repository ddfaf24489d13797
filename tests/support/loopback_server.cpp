#include "loopback_server.h"

#include <QTcpServer>

#include <chrono>

namespace testing_support {

LoopbackServer::LoopbackServer(Handler handler)
    : server(std::make_unique<httplib::Server>()) {
    server->set_tcp_nodelay(true);
    server->Post(".*", handler);
    server->Get(".*", handler);
    boundPort = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    // The socket is bound, so early connections wait in its backlog; this only keeps stop() from racing.
    while (!server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    server->stop();
    thread.join();
}

QString LoopbackServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(boundPort);
}

QString refusedUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace testing_support
