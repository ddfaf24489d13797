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
#include <vector>

class CurlMulti;

// The text of a NetworkFailure for Qt's error code and Qt's own text of it. Qt's texts for the common
// failures are terse or empty ("Connection closed", "Unknown error"), so those get a plain sentence; Qt's
// own text is kept for the rest where it names the cause (which certificate check failed, which scheme is
// unknown). It is never "Unknown error".
[[nodiscard]] QString connectionFailureText(QNetworkReply::NetworkError error, const QString& qtText);

// The text of the NetworkFailure that ends an exchange whose client went before the reply came.
[[nodiscard]] QString cancelledText();

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// How many times a request may go out on the wire. libcurl sends a request again, without telling, when
// the kept-open connection it went out on turns out to be dead because nothing of a reply came back: it
// cannot tell a server that closed an idle connection before reading the request from one that took the
// request, acted on it and went away before answering. There is no option to turn that off, but a request
// on a fresh connection is never sent again.
enum class Delivery {
    // Over a kept-open connection when there is one: for reads, and for writes that come out the same
    // when repeated (upserts by GUID), which keeps a run from paying a new handshake for every call.
    repeatable,
    // On a fresh connection that is closed after the reply and never used again: the request goes out once,
    // and a connection that breaks off before the reply fails the call instead of sending it again. For
    // every request whose second copy would change data on the other side.
    atMostOnce,
};

// How a client's requests reach their peer.
enum class Route {
    // Through the proxy the PC's settings name for the address, as its browsers go (see system_proxy.h).
    systemProxy,
    // Always straight to the peer: Tally is on this PC or the office's own network, and its books travel
    // as plain XML that no proxy on the way (one found by WPAD, say) may read or answer in Tally's place.
    direct,
};

// The proxy for a request to the address, as curl takes it ("http://host:port"), or empty for none.
using ProxyLookup = QByteArray (*)(const QUrl& address);

// The proxy a request of the route takes to the address: none for a direct route, whatever the lookup says.
[[nodiscard]] QByteArray proxyFor(Route route, const QUrl& address, ProxyLookup lookup);

// A reply with any HTTP status is a reply: the caller judges the status.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// The one HTTP client of the product, over libcurl driven from the event loop of the thread that owns it.
// Each request goes out with TCP_NODELAY, its headers and body written at once, so that the last piece of
// a body never waits for the other side's delayed acknowledgement. Each call has one limit over the whole
// exchange (connecting, sending, reading the complete reply); past it the call throws TimeoutFailure. Each
// call also names the most bytes of body it takes: a reply that announces more, or brings more, is cut off
// at once and the call throws OversizeFailure, so that no reply can hold more memory than its caller
// allows. A call that gets no complete reply (refused, reset, TLS, name, malformed address, a connection
// that breaks off in the middle of the body) throws NetworkFailure with a plain sentence about what
// happened. Redirects are not followed, no cookies are kept and the proxy is the route's: the system's
// (see system_proxy.h), or none at all. Besides the caller's headers only the protocol's own are sent (Host,
// Content-Length, and Accept-Encoding identity unless the caller names an encoding); the body of a reply is
// handed back as it came.
//
// A client that goes while exchanges are under way ends each of them: its caller resumes, once the event
// loop is back, with the NetworkFailure of cancelledText(), and nothing of the exchange (its time limit,
// its socket) touches the client afterwards.
class HttpClient {
public:
    // The lookup names the system's proxy; tests give their own.
    explicit HttpClient(Route route = Route::systemProxy, ProxyLookup lookup = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    [[nodiscard]] Task<HttpReply> post(QUrl url, QList<HttpHeader> headers, QByteArray body,
                                       std::chrono::milliseconds limit, qint64 maxBytes,
                                       Delivery delivery = Delivery::repeatable);
    [[nodiscard]] Task<HttpReply> get(QUrl url, QList<HttpHeader> headers, std::chrono::milliseconds limit,
                                      qint64 maxBytes);

    // Trust for HTTPS calls (a test's own certificate authority, say): its certificate authorities take
    // the place of the system's, and a peer check of VerifyNone checks nothing. Connections made with the
    // earlier configuration are not used again.
    void setTlsConfiguration(const QSslConfiguration& configuration);

private:
    enum class Method { Get, Post };
    // One exchange under way; it lives in the frame of the coroutine that awaits it.
    class Exchange;

    [[nodiscard]] Task<HttpReply> exchange(Method method, QUrl url, QList<HttpHeader> headers,
                                           QByteArray body, std::chrono::milliseconds limit, qint64 maxBytes,
                                           Delivery delivery);

    Route route;
    ProxyLookup lookup;
    std::unique_ptr<CurlMulti> multi;
    std::optional<QSslConfiguration> tls;
    // The exchanges under way, which the client ends when it goes before them.
    std::vector<Exchange*> underWay;
};
