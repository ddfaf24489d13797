#include "common/http_client.h"

#include "common/failures.h"
#include "common/log.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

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

} // namespace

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
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [&timedOut, raw = reply.get()] {
        timedOut = true;
        raw->abort();
    });
    limitTimer.start(limit);

    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    limitTimer.stop();

    if (timedOut) {
        qCDebug(lcHttp).noquote() << "no complete reply from" << url.toDisplayString() << "within"
                                  << limitText(limit);
        throw TimeoutFailure(
            QStringLiteral("No complete reply from %1 within %2")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), limitText(limit)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        qCDebug(lcHttp).noquote() << "no reply from" << url.toDisplayString() << ":" << reply->errorString();
        throw NetworkFailure(reply->errorString());
    }
    co_return HttpReply{.status = status.toInt(), .body = reply->readAll()};
}
