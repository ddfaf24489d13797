// A TCP proxy on loopback that holds every piece it forwards for a fixed time in each direction, so that
// a benchmark meets the round trip of a real network to the service: a pause that waits on the other side
// (a delayed acknowledgement, say) costs what it would cost there. TLS passes through it untouched.
//
// usage: delaying_proxy --port N --to-port N --one-way-ms N
#include "child_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>

namespace {

struct Options {
    int port = 0;
    int toPort = 0;
    int oneWayMs = 0;
};

// One direction of a proxied connection: what the source sends goes out to the sink once its delay has
// passed, in order; the source's end reaches the sink after the bytes before it.
class DelayedPipe : public QObject {
public:
    DelayedPipe(QTcpSocket* source, QTcpSocket* sink, std::chrono::milliseconds delay, QObject* owner)
        : QObject(owner)
        , source(source)
        , sink(sink)
        , delay(delay) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, &DelayedPipe::forwardDue);
        connect(source, &QTcpSocket::readyRead, this, [this] { hold(this->source->readAll()); });
        connect(source, &QTcpSocket::disconnected, this, [this] { hold({}); });
    }

private:
    struct Piece {
        QDeadlineTimer due;
        QByteArray bytes; // empty: the source has ended
    };

    void hold(QByteArray bytes) {
        pieces.push_back({QDeadlineTimer(delay, Qt::PreciseTimer), std::move(bytes)});
        if (!timer.isActive()) {
            timer.start(std::chrono::milliseconds(pieces.front().due.remainingTime()));
        }
    }

    void forwardDue() {
        while (!pieces.empty() && pieces.front().due.hasExpired()) {
            const QByteArray bytes = std::move(pieces.front().bytes);
            pieces.pop_front();
            if (bytes.isEmpty()) {
                sink->disconnectFromHost();
                return;
            }
            sink->write(bytes);
        }
        if (!pieces.empty()) {
            timer.start(std::chrono::milliseconds(pieces.front().due.remainingTime()));
        }
    }

    QTcpSocket* source;
    QTcpSocket* sink;
    std::chrono::milliseconds delay;
    std::deque<Piece> pieces;
    QTimer timer;
};

// Joins an accepted connection to a new one to the target, each way through a delayed pipe. The proxy's
// own sockets send at once, so that it adds no pause of its own.
void proxy(QTcpSocket* client, quint16 toPort, std::chrono::milliseconds delay) {
    auto* upstream = new QTcpSocket(client);
    for (QTcpSocket* socket : {client, upstream}) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    new DelayedPipe(client, upstream, delay, client);
    new DelayedPipe(upstream, client, delay, client);
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    upstream->connectToHost(QHostAddress::LocalHost, toPort);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    const bool read = bench_support::readSizes(
        argc, argv,
        {{"--port", &options.port}, {"--to-port", &options.toPort}, {"--one-way-ms", &options.oneWayMs}});
    return read && options.port > 0 && options.toPort > 0 ? std::optional(options) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: delaying_proxy --port N --to-port N --one-way-ms N\n");
        return 2;
    }
    QTcpServer server;
    const auto delay = std::chrono::milliseconds(options->oneWayMs);
    const auto toPort = static_cast<quint16>(options->toPort);
    QObject::connect(&server, &QTcpServer::newConnection, [&server, toPort, delay] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            proxy(client, toPort, delay);
        }
    });
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(options->port))) {
        std::fprintf(stderr, "delaying_proxy: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", options->port);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
