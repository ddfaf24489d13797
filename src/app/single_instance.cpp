#include "app/single_instance.h"

#include "common/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <system_error>

namespace {

// The one request a later start makes, and the first start's one answer. Anything else that arrives on
// the socket is not acted on.
const QByteArray showAsk = QByteArrayLiteral("show\n");
const QByteArray shownReply = QByteArrayLiteral("shown\n");

// Between two looks at a first start that is not listening yet (it is starting, or ending).
constexpr std::chrono::milliseconds retryPause{50};

int millisecondsLeft(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// Reads the request once a whole line has come: the window comes forward only for the one request.
void answer(QLocalSocket* socket, const std::function<void()>& showRequested) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > showAsk.size()) {
            socket->abort();
        }
        return;
    }
    if (socket->readLine(showAsk.size() + 1) == showAsk) {
        if (showRequested) {
            showRequested();
        }
        socket->write(shownReply);
    }
    socket->disconnectFromServer();
}

} // namespace

SingleInstance::SingleInstance(QString folder)
    : lockPath(QDir(folder).filePath(QStringLiteral("window.lock")))
    , name(serverName(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& folder) {
    // Written with "/" and never a backslash, the path also makes a valid pipe name on Windows.
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("window.socket")));
}

SingleInstance::Start SingleInstance::claim(const std::function<void()>& handingOver,
                                            std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    while (true) {
        try {
            held = FileLock::tryTake(QFileInfo(lockPath).filesystemAbsoluteFilePath());
        } catch (const std::system_error& refused) {
            // Without its lock the window cannot tell whether it is the first; it starts rather than not at
            // all, and leaves the socket's name to whoever may have it.
            qCWarning(lcApp).noquote() << "the window's lock could not be taken:"
                                       << QString::fromLocal8Bit(refused.code().message());
            return Start::first;
        }
        if (held) {
            listen();
            return Start::first;
        }
        if (askToShow(handingOver, std::chrono::milliseconds(millisecondsLeft(deadline)))) {
            return Start::handedOver;
        }
        if (deadline.hasExpired()) {
            return Start::unanswered;
        }
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(retryPause.count(), millisecondsLeft(deadline))));
    }
}

void SingleInstance::listen() {
    // This process holds the lock, so no live start has the name: what is there a killed start left.
    QLocalServer::removeServer(name);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        qCWarning(lcApp).noquote() << "later starts cannot reach this window:" << server->errorString();
        return;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { answerPending(); });
}

void SingleInstance::answerPending() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket] { answer(socket, showRequested); });
        answer(socket, showRequested);
    }
}

bool SingleInstance::askToShow(const std::function<void()>& handingOver, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(millisecondsLeft(deadline))) {
        return false;
    }
    if (handingOver) {
        handingOver();
    }
    socket.write(showAsk);
    if (!socket.waitForBytesWritten(millisecondsLeft(deadline))) {
        return false;
    }
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(millisecondsLeft(deadline))) {
        reply += socket.readAll();
    }
    reply += socket.readAll();
    return reply == shownReply;
}
