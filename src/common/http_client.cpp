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
#include <utility>

namespace {

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

struct Unit {
    qint64 size;
    const char* one;
    const char* many;
};

// The amount in the first of the units, largest first, that holds it whole: "1 GiB", "1500 bytes".
template <std::size_t count>
QString inWholeUnits(qint64 amount, const std::array<Unit, count>& units) {
    const auto fits = std::find_if(units.begin(), units.end() - 1,
                                   [amount](const Unit& unit) { return amount % unit.size == 0; });
    const qint64 whole = amount / fits->size;
    return QStringLiteral("%1 %2").arg(whole).arg(QLatin1String(whole == 1 ? fits->one : fits->many));
}

QString limitText(std::chrono::milliseconds limit) {
    static constexpr std::array<Unit, 2> units{{{1000, "second", "seconds"}, {1, "ms", "ms"}}};
    return inWholeUnits(limit.count(), units);
}

QString sizeText(qint64 bytes) {
    static constexpr std::array<Unit, 4> units{{
        {qint64(1) << 30, "GiB", "GiB"},
        {qint64(1) << 20, "MiB", "MiB"},
        {qint64(1) << 10, "KiB", "KiB"},
        {1, "byte", "bytes"},
    }};
    return inWholeUnits(bytes, units);
}

// The address as a failure shows it: user names, passwords and queries may hold secrets.
QString shownAddress(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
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

std::optional<qint64> announcedLength(const QNetworkReply& reply) {
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known ? std::optional<qint64>(announced) : std::nullopt;
}

// Whether an uncompressed body came shorter than its announced length, whatever Qt reports of it.
bool shortOfAnnounced(const QNetworkReply& reply, qsizetype received) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding");
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        return false;
    }
    const std::optional<qint64> announced = announcedLength(reply);
    return announced && received < *announced;
}

// Whether the reply announces, or has brought, more than the caller takes.
bool overSize(const QNetworkReply& reply, qsizetype held, qint64 maxBytes) {
    return announcedLength(reply).value_or(0) > maxBytes || held + reply.bytesAvailable() > maxBytes;
}

// Why a reply whose status came has no whole body: the connection ended early, or what Qt reported.
QString brokenOffReason(const QNetworkReply& reply) {
    if (!brokeOff(reply.error()) || reply.error() == QNetworkReply::RemoteHostClosedError) {
        return QStringLiteral("The connection closed before the whole reply arrived");
    }
    return connectionFailureText(reply.error(), reply.errorString());
}

// How far Qt's network thread reads ahead of the client. Unbounded, it reads as fast as the network gives
// while the event loop is busy, past any limit of the caller: a reply of 256 MB was held whole during a
// stall of half a second.
constexpr qint64 readAhead = qint64(1) << 20;

// The largest body whose announced length is reserved at once; a longer one grows as it arrives.
constexpr qint64 largestReservation = qint64(256) << 20;

// Room for the body to grow to the needed size: the announced length when it first comes, else twice what
// it has, but never more than the caller takes.
void makeRoom(const QNetworkReply& reply, QByteArray& body, qint64 needed, qint64 maxBytes) {
    if (needed <= body.capacity()) {
        return;
    }
    const std::optional<qint64> announced = announcedLength(reply);
    if (body.isEmpty() && announced && *announced >= needed && *announced <= largestReservation) {
        body.reserve(*announced);
        return;
    }
    body.reserve(std::min(std::max(needed, qint64(body.capacity()) * 2), maxBytes));
}

// Appends what the reply holds to the body. The caller has checked that it stays within maxBytes.
void takeAvailable(QNetworkReply& reply, QByteArray& body, qint64 maxBytes) {
    const qint64 available = reply.bytesAvailable();
    if (available <= 0) {
        return;
    }
    const qsizetype start = body.size();
    makeRoom(reply, body, start + available, maxBytes);
    body.resize(start + available);
    const qint64 read = reply.read(body.data() + start, available);
    body.resize(start + std::max<qint64>(read, 0));
}

// Why the client cut a reply off before it ended.
enum class Cutoff { none, timeLimit, sizeLimit };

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
                                 std::chrono::milliseconds limit, qint64 maxBytes) {
    return exchange(Method::Post, std::move(url), std::move(headers), std::move(body), limit, maxBytes);
}

Task<HttpReply> HttpClient::get(QUrl url, QList<HttpHeader> headers, std::chrono::milliseconds limit,
                                qint64 maxBytes) {
    return exchange(Method::Get, std::move(url), std::move(headers), {}, limit, maxBytes);
}

void HttpClient::setTlsConfiguration(const QSslConfiguration& configuration) {
    tls = configuration;
    manager->clearConnectionCache();
}

QNetworkRequest HttpClient::requestFor(const QUrl& url, const QList<HttpHeader>& headers) const {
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
    return request;
}

Task<HttpReply> HttpClient::exchange(Method method, QUrl url, QList<HttpHeader> headers, QByteArray body,
                                     std::chrono::milliseconds limit, qint64 maxBytes) {
    const QNetworkRequest request = requestFor(url, headers);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(method == Method::Post ? manager->post(request, body)
                                                                              : manager->get(request));
    reply->setReadBufferSize(readAhead);
    // Aborting finishes the reply at once, and the coroutine may go on and end inside abort(): nothing
    // touches the captured locals after it.
    Cutoff cutoff = Cutoff::none;
    const auto cutOff = [&cutoff, raw = reply.get()](Cutoff why) {
        cutoff = why;
        raw->abort();
    };

    // A coarse timer may fire up to 5 % early, which threw away replies that came in time.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [&cutOff] { cutOff(Cutoff::timeLimit); });
    limitTimer.start(limit);

    // The body is taken as it comes: a reply of tens of MB read in one piece at the end would hold the
    // event loop while it is copied. A reply that announces more than the caller takes is cut off when its
    // headers come, one that brings more as soon as the bytes past the limit arrive.
    QByteArray received;
    const auto takeOrCutOff = [&received, &cutOff, maxBytes, raw = reply.get()] {
        if (overSize(*raw, received.size(), maxBytes)) {
            cutOff(Cutoff::sizeLimit);
            return;
        }
        takeAvailable(*raw, received, maxBytes);
    };
    const QMetaObject::Connection headed =
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), takeOrCutOff);
    const QMetaObject::Connection collecting =
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), takeOrCutOff);

    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    limitTimer.stop();
    QObject::disconnect(headed);
    QObject::disconnect(collecting);

    if (cutoff == Cutoff::timeLimit) {
        qCDebug(lcHttp).noquote() << "no complete reply from" << url.toDisplayString() << "within"
                                  << limitText(limit);
        throw TimeoutFailure(
            QStringLiteral("No complete reply from %1 within %2").arg(shownAddress(url), limitText(limit)));
    }
    if (cutoff == Cutoff::sizeLimit || overSize(*reply, received.size(), maxBytes)) {
        qCDebug(lcHttp).noquote() << "reply from" << url.toDisplayString() << "cut off past"
                                  << sizeText(maxBytes);
        throw OversizeFailure(
            QStringLiteral("The reply from %1 is larger than %2").arg(shownAddress(url), sizeText(maxBytes)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString why = connectionFailureText(reply->error(), reply->errorString());
        qCDebug(lcHttp).noquote() << "no reply from" << url.toDisplayString() << ":" << reply->errorString();
        throw NetworkFailure(why);
    }
    takeAvailable(*reply, received, maxBytes);
    if (brokeOff(reply->error()) || shortOfAnnounced(*reply, received.size())) {
        const QString why = brokenOffReason(*reply);
        qCDebug(lcHttp).noquote() << "reply from" << url.toDisplayString() << "broke off:" << why;
        throw NetworkFailure(why);
    }
    co_return HttpReply{.status = status.toInt(), .body = std::move(received)};
}
