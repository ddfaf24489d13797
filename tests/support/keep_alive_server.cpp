/*
 * Serves scripted HTTP replies from socket signals on the event loop. Arriving bytes gather in a
 * buffer per connection, takeRequest cuts whole requests off its front, and the script turns each
 * into a reply or a close. Both handlers of a socket share one Connection record, which numbers
 * the requests and tells which side closed.
 */
#include "keep_alive_server.h"

#include <QTcpSocket>

#include <memory>

namespace testing_support {

namespace {

// The length the request's headers announce for its body; 0 without one.
qsizetype announcedLength(QByteArrayView head) {
    for (const QByteArray& line : head.toByteArray().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        if (colon > 0 && trimmed.first(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
            return trimmed.sliced(colon + 1).trimmed().toLongLong();
        }
    }
    return 0;
}

// The first whole request in the buffer, taken out of it; nothing while it is still coming.
std::optional<KeptRequest> takeRequest(QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return std::nullopt;
    }
    const QByteArrayView head(buffer.constData(), headEnd);
    const qsizetype length = announcedLength(head);
    const qsizetype bodyStart = headEnd + 4;
    // With a head of 60 bytes and a Content-Length of 5, the body starts at 64 and the request is
    // whole at 69 bytes; until then the buffer stays untouched and is parsed again when more
    // arrives.
    if (buffer.size() < bodyStart + length) {
        return std::nullopt;
    }
    const QList<QByteArray> requestLine = head.toByteArray().left(head.indexOf('\r')).split(' ');
    KeptRequest request{
        .method = requestLine.value(0), .path = requestLine.value(1), .body = buffer.mid(bodyStart, length)};
    // Comes last because head is a view into this buffer; bytes of a following request stay at the
    // front.
    buffer.remove(0, bodyStart + length);
    return request;
}

QByteArray replyBytes(const KeptReply& reply) {
    return "HTTP/1.1 " + QByteArray::number(reply.status) +
           " Scripted\r\nContent-Type: " + reply.contentType +
           "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
}

// What the server knows of one connection.
struct Connection {
    int number = 0;
    int served = 0;
    QByteArray buffer;
    bool closedHere = false;
};

} // namespace

KeepAliveServer::KeepAliveServer(Script script)
    : script(std::move(script)) {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { accept(); });
    // No port is named, so the system picks a free one, which url() reads back.
    server.listen(QHostAddress::LocalHost);
}

QUrl KeepAliveServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
}

void KeepAliveServer::accept() {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto connection = std::make_shared<Connection>(Connection{.number = accepted++});
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, connection] {
            clientClosed += connection->closedHere ? 0 : 1;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            connection->buffer += socket->readAll();
            // One readyRead may bring part of a request or several at once.
            while (std::optional<KeptRequest> request = takeRequest(connection->buffer)) {
                request->connection = connection->number;
                request->onConnection = connection->served++;
                // Recorded before the script runs, so requests left without a reply are listed
                // too.
                received.push_back(*request);
                if (const std::optional<KeptReply> reply = script(*request)) {
                    socket->write(replyBytes(*reply));
                    continue;
                }
                // Set before disconnecting, since disconnected can be emitted within that call and
                // would count this close as the client's.
                connection->closedHere = true;
                socket->disconnectFromHost();
                return;
            }
        });
    }
}

} // namespace testing_support
