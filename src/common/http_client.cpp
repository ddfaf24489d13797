#include "common/http_client.h"

#include "common/failures.h"
#include "common/log.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>

namespace {

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

QString limitText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        const auto seconds = limit.count() / 1000;
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    }
    return QStringLiteral("%1 ms").arg(limit.count());
}

// Whether Qt's text names a cause.
bool isSpecific(const QString& qtText) {
    return !qtText.isEmpty() && !qtText.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive);
}

struct PlainFailure {
    QNetworkReply::NetworkError error;
    const char* sentence;
};

// The failures whose Qt text is terse ("Connection closed", "Host x not found"): a plain sentence always.
constexpr std::array<PlainFailure, 12> alwaysPlain{{
    {QNetworkReply::ConnectionRefusedError, "The connection was refused"},
    {QNetworkReply::RemoteHostClosedError, "The other side closed the connection"},
    {QNetworkReply::HostNotFoundError, "The host name was not found"},
    {QNetworkReply::TimeoutError, "The connection timed out"},
    {QNetworkReply::OperationCanceledError, "The request was cancelled"},
    {QNetworkReply::TemporaryNetworkFailureError, "The network is not available"},
    {QNetworkReply::NetworkSessionFailedError, "The network is not available"},
    {QNetworkReply::ProxyConnectionRefusedError, "The proxy refused the connection"},
    {QNetworkReply::ProxyConnectionClosedError, "The proxy closed the connection"},
    {QNetworkReply::ProxyNotFoundError, "The proxy's host name was not found"},
    {QNetworkReply::ProxyTimeoutError, "The proxy did not answer in time"},
    {QNetworkReply::ProxyAuthenticationRequiredError, "The proxy asks for a user name and password"},
}};

// The failures whose Qt text names the cause when it has one (which certificate check failed): a plain
// sentence only when it has none. Qt 6.4 reports a reset that comes while it is still sending the request
// as an unknown error with only "Unknown error" for text.
constexpr std::array<PlainFailure, 2> plainWhenQtSaysNothing{{
    {QNetworkReply::UnknownNetworkError, "The connection was reset by the other side"},
    {QNetworkReply::SslHandshakeFailedError, "The secure connection could not be set up"},
}};

// Whether the connection failed after the status line came: the body is incomplete, so there is no reply.
// Qt's content and server errors only mirror the HTTP status, which the caller judges.
bool brokeOff(QNetworkReply::NetworkError error) {
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

// Whether an uncompressed body came shorter than its announced length, whatever Qt reports of it.
bool shortOfAnnounced(const QNetworkReply& reply, qsizetype received) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding");
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        return false;
    }
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && received < announced;
}

// Why a reply whose status came has no whole body: the connection ended early, or what Qt reported.
QString brokenOffReason(const QNetworkReply& reply) {
    if (!brokeOff(reply.error()) || reply.error() == QNetworkReply::RemoteHostClosedError) {
        return QStringLiteral("The connection closed before the whole reply arrived");
    }
    return connectionFailureText(reply.error(), reply.errorString());
}

// The largest body whose announced length is reserved at once; a longer one grows as it arrives.
constexpr qint64 largestReservation = qint64(256) << 20;

// Appends what the reply holds to the body, reserving the announced length when the first part comes.
void takeAvailable(QNetworkReply& reply, QByteArray& body) {
    const qint64 available = reply.bytesAvailable();
    if (available <= 0) {
        return;
    }
    if (body.isEmpty()) {
        bool known = false;
        const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > available && announced <= largestReservation) {
            body.reserve(announced);
        }
    }
    const qsizetype start = body.size();
    body.resize(start + available);
    const qint64 read = reply.read(body.data() + start, available);
    body.resize(start + std::max<qint64>(read, 0));
}

} // namespace

QString connectionFailureText(QNetworkReply::NetworkError error, const QString& qtText) {
    const auto sentenceFor = [error](const auto& table) -> std::optional<QString> {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [error](const PlainFailure& each) { return each.error == error; });
        return found == table.end() ? std::nullopt
                                    : std::optional<QString>(QString::fromLatin1(found->sentence));
    };
    if (std::optional<QString> plain = sentenceFor(alwaysPlain)) {
        return *plain;
    }
    if (isSpecific(qtText)) {
        return qtText;
    }
    return sentenceFor(plainWhenQtSaysNothing)
        .value_or(QStringLiteral("The connection failed without the network saying why"));
}

HttpClient::HttpClient()
    : manager(std::make_unique<QNetworkAccessManager>()) {
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

Task<HttpReply> HttpClient::post(QUrl url, QList<HttpHeader> headers, QByteArray body,
                                 std::chrono::milliseconds limit) {
    return exchange(Method::Post, std::move(url), std::move(headers), std::move(body), limit);
}

Task<HttpReply> HttpClient::get(QUrl url, QList<HttpHeader> headers, std::chrono::milliseconds limit) {
    return exchange(Method::Get, std::move(url), std::move(headers), {}, limit);
}

void HttpClient::setTlsConfiguration(const QSslConfiguration& configuration) {
    tls = configuration;
    manager->clearConnectionCache();
}

Task<HttpReply> HttpClient::exchange(Method method, QUrl url, QList<HttpHeader> headers, QByteArray body,
                                     std::chrono::milliseconds limit) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt 6.4 loses everything past the first 4 MB of a compressed body without reporting an error, so
    // replies are asked for uncompressed unless the caller says otherwise.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const HttpHeader& header : headers) {
        request.setRawHeader(header.name, header.value);
    }
    if (tls) {
        request.setSslConfiguration(*tls);
    }

    std::unique_ptr<QNetworkReply, LaterDeleter> reply(method == Method::Post ? manager->post(request, body)
                                                                              : manager->get(request));
    bool timedOut = false;
    // A coarse timer may fire up to 5 % early, which threw away replies that came in time.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [&timedOut, raw = reply.get()] {
        timedOut = true;
        raw->abort();
    });
    limitTimer.start(limit);

    // The body is taken as it comes: a reply of tens of MB read in one piece at the end would hold the
    // event loop while it is copied.
    QByteArray received;
    const QMetaObject::Connection collecting =
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                         [&received, raw = reply.get()] { takeAvailable(*raw, received); });

    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    limitTimer.stop();
    QObject::disconnect(collecting);

    if (timedOut) {
        qCDebug(lcHttp).noquote() << "no complete reply from" << url.toDisplayString() << "within"
                                  << limitText(limit);
        throw TimeoutFailure(
            QStringLiteral("No complete reply from %1 within %2")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), limitText(limit)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString why = connectionFailureText(reply->error(), reply->errorString());
        qCDebug(lcHttp).noquote() << "no reply from" << url.toDisplayString() << ":" << reply->errorString();
        throw NetworkFailure(why);
    }
    takeAvailable(*reply, received);
    if (brokeOff(reply->error()) || shortOfAnnounced(*reply, received.size())) {
        const QString why = brokenOffReason(*reply);
        qCDebug(lcHttp).noquote() << "reply from" << url.toDisplayString() << "broke off:" << why;
        throw NetworkFailure(why);
    }
    co_return HttpReply{.status = status.toInt(), .body = std::move(received)};
}
