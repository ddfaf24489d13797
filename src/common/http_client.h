#pragma once

#include "common/task.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// The text of a NetworkFailure for Qt's error code and Qt's own text of it. Qt's texts for the common
// failures are terse or empty ("Connection closed", "Unknown error"), so those get a plain sentence; Qt's
// own text is kept for the rest where it names the cause (which certificate check failed, which scheme is
// unknown). It is never "Unknown error".
[[nodiscard]] QString connectionFailureText(QNetworkReply::NetworkError error, const QString& qtText);

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// A reply with any HTTP status is a reply: the caller judges the status.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// The one HTTP client of the product, over QNetworkAccessManager. Each call has one limit over the whole
// exchange (connecting, sending, reading the complete reply); past it the call throws TimeoutFailure. Each
// call also names the most bytes of body it takes: a reply that announces more, or brings more, is cut off
// at once and the call throws OversizeFailure, so that no reply can hold more memory than its caller
// allows. A call that gets no complete reply (refused, reset, TLS, name, malformed address, a connection
// that breaks off in the middle of the body) throws NetworkFailure with a plain sentence about what
// happened. Redirects are not followed and no cookies are kept. Besides the caller's headers and the
// protocol's own, Qt always sends User-Agent and Accept-Language, and no interface of it leaves them out.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    [[nodiscard]] Task<HttpReply> post(QUrl url, QList<HttpHeader> headers, QByteArray body,
                                       std::chrono::milliseconds limit, qint64 maxBytes);
    [[nodiscard]] Task<HttpReply> get(QUrl url, QList<HttpHeader> headers, std::chrono::milliseconds limit,
                                      qint64 maxBytes);

    // Trust for HTTPS calls (a test's own certificate authority, say). Cached connections made with the
    // earlier configuration are dropped.
    void setTlsConfiguration(const QSslConfiguration& configuration);

private:
    enum class Method { Get, Post };
    [[nodiscard]] QNetworkRequest requestFor(const QUrl& url, const QList<HttpHeader>& headers) const;
    [[nodiscard]] Task<HttpReply> exchange(Method method, QUrl url, QList<HttpHeader> headers,
                                           QByteArray body, std::chrono::milliseconds limit, qint64 maxBytes);

    std::unique_ptr<QNetworkAccessManager> manager;
    std::optional<QSslConfiguration> tls;
};
