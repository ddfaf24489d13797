#include "common/http_client.h"

#include "common/failures.h"
#include "common/log.h"

#include "common/curl_multi.h"
#include "common/os_error.h"
#include "common/system_proxy.h"

#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <coroutine>
#include <optional>
#include <system_error>
#include <utility>

namespace {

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

// How the client names what curl reports: in the kinds of failure the plain sentences above are made for.
struct CurlKind {
    CURLcode result;
    QNetworkReply::NetworkError error;
};

// A reset while the request is still going out reads as Qt's unknown error without text ("reset by the
// other side"); one while the reply is awaited, or a body cut short, as the other side closing.
constexpr std::array<CurlKind, 14> curlKinds{{
    {CURLE_COULDNT_RESOLVE_HOST, QNetworkReply::HostNotFoundError},
    {CURLE_COULDNT_RESOLVE_PROXY, QNetworkReply::ProxyNotFoundError},
    {CURLE_GOT_NOTHING, QNetworkReply::RemoteHostClosedError},
    {CURLE_RECV_ERROR, QNetworkReply::RemoteHostClosedError},
    {CURLE_PARTIAL_FILE, QNetworkReply::RemoteHostClosedError},
    {CURLE_SEND_ERROR, QNetworkReply::UnknownNetworkError},
    {CURLE_OPERATION_TIMEDOUT, QNetworkReply::TimeoutError},
    {CURLE_SSL_CONNECT_ERROR, QNetworkReply::SslHandshakeFailedError},
    {CURLE_PEER_FAILED_VERIFICATION, QNetworkReply::SslHandshakeFailedError},
    {CURLE_SSL_CACERT_BADFILE, QNetworkReply::SslHandshakeFailedError},
    {CURLE_SSL_CERTPROBLEM, QNetworkReply::SslHandshakeFailedError},
    {CURLE_SSL_CIPHER, QNetworkReply::SslHandshakeFailedError},
    {CURLE_SSL_ISSUER_ERROR, QNetworkReply::SslHandshakeFailedError},
    {CURLE_UNSUPPORTED_PROTOCOL, QNetworkReply::ProtocolUnknownError},
}};

// The plain sentence, or curl's own text where it names the cause, for a transfer that got no reply.
QString curlFailureText(CURLcode result, long osErrno, const char* curlText) {
    if (result == CURLE_COULDNT_CONNECT && isOsError(osErrno, std::errc::connection_refused)) {
        return connectionFailureText(QNetworkReply::ConnectionRefusedError, {});
    }
    // A reset that meets the connection as it opens is a reset, not a failure to connect.
    if (result == CURLE_COULDNT_CONNECT && isOsError(osErrno, std::errc::connection_reset)) {
        return connectionFailureText(QNetworkReply::UnknownNetworkError, {});
    }
    const auto found = std::find_if(curlKinds.begin(), curlKinds.end(),
                                    [result](const CurlKind& kind) { return kind.result == result; });
    const QNetworkReply::NetworkError error =
        found == curlKinds.end() ? QNetworkReply::UnknownNetworkError : found->error;
    if (error == QNetworkReply::UnknownNetworkError && found != curlKinds.end()) {
        return connectionFailureText(error, {});
    }
    const QString text = QString::fromUtf8(*curlText != '\0' ? curlText : curl_easy_strerror(result));
    return connectionFailureText(error, text);
}

// Why a reply whose status came has no whole body: the connection ended early, or what curl reported.
QString brokenOffText(CURLcode result, long osErrno, const char* curlText) {
    const QString text = curlFailureText(result, osErrno, curlText);
    if (text == connectionFailureText(QNetworkReply::RemoteHostClosedError, {})) {
        return QStringLiteral("The connection closed before the whole reply arrived");
    }
    return text;
}

// Why the client cannot send to the address at all, when it cannot.
std::optional<QString> unusableAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("%1 is not an http or https address").arg(shownAddress(url));
}

// The largest body whose announced length is reserved at once; a longer one grows as it arrives.
constexpr qint64 largestReservation = qint64(256) << 20;

// What curl reads from the socket at a time.
constexpr long readPiece = 256 * 1024;

// Why the client cut a reply off before it ended.
enum class Cutoff { none, timeLimit, sizeLimit, clientGone };

// The headers a request carries: none that curl adds by itself (Accept, Expect, which would hold a large
// body back for a round trip), an uncompressed reply unless the caller names an encoding, then the caller's.
curl_slist* requestHeaders(const QList<HttpHeader>& headers) {
    QList<QByteArray> lines{"Accept:", "Expect:"};
    const bool encodingNamed = std::any_of(headers.begin(), headers.end(), [](const HttpHeader& header) {
        return header.name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
    });
    if (!encodingNamed) {
        lines.append("Accept-Encoding: identity");
    }
    for (const HttpHeader& header : headers) {
        // curl leaves out a header written "Name:"; "Name;" sends it with an empty value.
        lines.append(header.value.isEmpty() ? header.name + ';' : header.name + ": " + header.value);
    }
    curl_slist* list = nullptr;
    for (const QByteArray& line : lines) {
        list = curl_slist_append(list, line.constData());
    }
    return list;
}

// The certificate authorities of a TLS configuration, as one PEM text.
QByteArray authoritiesPem(const QSslConfiguration& configuration) {
    QByteArray pem;
    for (const QSslCertificate& certificate : configuration.caCertificates()) {
        pem += certificate.toPem();
    }
    return pem;
}

// Everything one exchange hands curl and gathers from it. curl holds pointers into it until the transfer
// has ended or been stopped, so it stays where it is made.
struct Transfer {
    explicit Transfer(qint64 maxBytes)
        : maxBytes(maxBytes) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::unique_ptr<CURL, void (*)(CURL*)> easy{curl_easy_init(), &curl_easy_cleanup};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers{nullptr, &curl_slist_free_all};
    QByteArray address;
    QByteArray body;
    qint64 maxBytes;
    std::optional<qint64> announced;
    // The status of the reply whose headers are coming or came, and whether they have all come after a
    // final status (informational replies such as 100 Continue come first and say nothing of the body).
    int status = 0;
    bool headed = false;
    QByteArray received;
    Cutoff cutoff = Cutoff::none;
    std::array<char, CURL_ERROR_SIZE> curlText{};

    [[nodiscard]] long osErrno() const {
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &code);
        return code;
    }
};

// Room for the body to grow to the needed size: twice what it has, but never more than the caller takes.
void makeRoom(QByteArray& body, qint64 needed, qint64 maxBytes) {
    if (needed > body.capacity()) {
        body.reserve(std::min(std::max(needed, qint64(body.capacity()) * 2), maxBytes));
    }
}

// A header line of a reply, or the empty line that ends them. A final reply that announces more than the
// caller takes is cut off here, before any of its body is read.
bool takeHeaderLine(Transfer& transfer, QByteArrayView line) {
    const QByteArray trimmed = line.trimmed().toByteArray();
    if (trimmed.startsWith("HTTP/")) {
        // "HTTP/1.1 200 OK", "HTTP/2 200"
        transfer.status = trimmed.split(' ').value(1).toInt();
        transfer.announced.reset();
        transfer.headed = false;
        return true;
    }
    if (trimmed.isEmpty()) {
        transfer.headed = transfer.status >= 200;
        if (transfer.headed && transfer.announced && *transfer.announced <= largestReservation) {
            transfer.received.reserve(*transfer.announced);
        }
        return true;
    }
    static constexpr QByteArrayView lengthName = "content-length:";
    if (trimmed.size() > lengthName.size() &&
        trimmed.first(lengthName.size()).compare(lengthName, Qt::CaseInsensitive) == 0) {
        bool known = false;
        const qint64 announced = trimmed.sliced(lengthName.size()).trimmed().toLongLong(&known);
        transfer.announced = known ? std::optional(announced) : std::nullopt;
        if (known && announced > transfer.maxBytes && transfer.status >= 200) {
            transfer.cutoff = Cutoff::sizeLimit;
            return false;
        }
    }
    return true;
}

size_t onHeader(char* data, size_t size, size_t count, void* transfer) {
    const size_t bytes = size * count;
    return takeHeaderLine(*static_cast<Transfer*>(transfer),
                          QByteArrayView(data, static_cast<qsizetype>(bytes)))
               ? bytes
               : 0;
}

// A piece of the body. One that brings the body past what the caller takes ends the transfer at once.
size_t onBody(char* data, size_t size, size_t count, void* opaque) {
    Transfer& transfer = *static_cast<Transfer*>(opaque);
    const auto bytes = static_cast<qint64>(size * count);
    const qint64 needed = transfer.received.size() + bytes;
    if (needed > transfer.maxBytes) {
        transfer.cutoff = Cutoff::sizeLimit;
        return 0;
    }
    makeRoom(transfer.received, needed, transfer.maxBytes);
    transfer.received.append(data, static_cast<qsizetype>(bytes));
    return static_cast<size_t>(bytes);
}

// The options of every request: the route's proxy and never one from the environment, no signals, no
// protocol but HTTP(S), and each request sent as soon as it is written.
void setCommonOptions(Transfer& transfer, const QByteArray& proxy) {
    CURL* easy = transfer.easy.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    // curl keeps its own copy of the text; an empty one means no proxy at all.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Windows' TLS asks whether the service's certificate was revoked; an office network that cannot
    // reach the list of revoked certificates must not stop every call. A revoked certificate still fails.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, readPiece);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.curlText.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
}

// A request that must not go out twice takes a connection of its own and leaves none behind: libcurl only
// ever sends a request again over a connection it took from those kept open.
void setDelivery(CURL* easy, Delivery delivery) {
    if (delivery == Delivery::atMostOnce) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
}

void setTrust(CURL* easy, const QSslConfiguration& tls) {
    const QByteArray pem = authoritiesPem(tls);
    curl_blob authorities{.data = const_cast<char*>(pem.constData()),
                          .len = static_cast<size_t>(pem.size()),
                          .flags = CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    if (tls.peerVerifyMode() == QSslSocket::VerifyNone) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

// The end of a transfer as the exchange awaits it: curl's result, or the client's own cut-off.
class Ending {
public:
    Ending() = default;
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

    void end(CURLcode result) {
        if (code) {
            return;
        }
        code = result;
        if (waiting) {
            std::exchange(waiting, {}).resume();
        }
    }

    // What co_await takes; QCoro copies an awaitable, so it points at the one ending.
    struct Awaiter {
        Ending* ending;
        [[nodiscard]] bool await_ready() const noexcept { return ending->code.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { ending->waiting = handle; }
        [[nodiscard]] CURLcode await_resume() const { return *ending->code; }
    };
    [[nodiscard]] Awaiter awaited() { return Awaiter{this}; }

private:
    std::optional<CURLcode> code;
    std::coroutine_handle<> waiting;
};

} // namespace

// The transfer of one exchange, the end it is awaited by and the limit over it, kept in the frame of the
// exchange's coroutine until that has resumed. The client lists it while it is under way; a client that
// goes first ends it and forgets it, so that nothing here reaches the client afterwards.
class HttpClient::Exchange {
public:
    Exchange(HttpClient& client, qint64 maxBytes)
        : transfer(maxBytes)
        , client(&client) {
        client.underWay.push_back(this);
        // A coarse timer may fire up to 5 % early, which threw away replies that came in time.
        limitTimer.setSingleShot(true);
        limitTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limitTimer, &QTimer::timeout, &limitTimer, [this] { cutOff(Cutoff::timeLimit); });
    }
    ~Exchange() {
        if (client != nullptr) {
            std::erase(client->underWay, this);
        }
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Starts the fully set up transfer under the limit; what co_await takes for its end.
    [[nodiscard]] Ending::Awaiter start(std::chrono::milliseconds limit) {
        client->multi->start(transfer.easy.get(), [this](CURLcode result) {
            limitTimer.stop();
            ending.end(result);
        });
        limitTimer.start(limit);
        return ending.awaited();
    }

    // The client is going: the transfer leaves it, and the exchange ends without it.
    void abandon() {
        cutOff(Cutoff::clientGone);
        client = nullptr;
    }

    Transfer transfer;

private:
    // Ends the exchange before curl does. It goes on once the loop is back, never inside the timer's own
    // signal or the client's destructor, so that what its caller does next meets neither half done.
    void cutOff(Cutoff why) {
        limitTimer.stop();
        if (transfer.cutoff == Cutoff::none) {
            transfer.cutoff = why;
        }
        client->multi->stop(transfer.easy.get());
        QTimer::singleShot(0, &limitTimer, [this] { ending.end(CURLE_ABORTED_BY_CALLBACK); });
    }

    Ending ending;
    QTimer limitTimer;
    HttpClient* client;
};

QString cancelledText() {
    return QStringLiteral("The request was cancelled before its reply came");
}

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

QByteArray proxyFor(Route route, const QUrl& address, ProxyLookup lookup) {
    if (route == Route::direct) {
        return {};
    }
    return lookup(address);
}

HttpClient::HttpClient(Route route, ProxyLookup lookup)
    : route(route)
    , lookup(lookup != nullptr ? lookup : &systemProxyFor)
    , multi(std::make_unique<CurlMulti>()) {}

// A screen or a run that made a request may be gone before the reply; its client must not leave the
// request's coroutine waiting for ever, nor a time limit that would reach back into a client that is gone.
HttpClient::~HttpClient() {
    for (Exchange* exchange : std::exchange(underWay, {})) {
        exchange->abandon();
    }
}

Task<HttpReply> HttpClient::post(QUrl url, QList<HttpHeader> headers, QByteArray body,
                                 std::chrono::milliseconds limit, qint64 maxBytes, Delivery delivery) {
    return exchange(Method::Post, std::move(url), std::move(headers), std::move(body), limit, maxBytes,
                    delivery);
}

Task<HttpReply> HttpClient::get(QUrl url, QList<HttpHeader> headers, std::chrono::milliseconds limit,
                                qint64 maxBytes) {
    return exchange(Method::Get, std::move(url), std::move(headers), {}, limit, maxBytes,
                    Delivery::repeatable);
}

// curl matches a cached connection to a request's trust as well as its host, so none made with the earlier
// configuration is used again.
void HttpClient::setTlsConfiguration(const QSslConfiguration& configuration) {
    tls = configuration;
}

Task<HttpReply> HttpClient::exchange(Method method, QUrl url, QList<HttpHeader> headers, QByteArray body,
                                     std::chrono::milliseconds limit, qint64 maxBytes, Delivery delivery) {
    if (const std::optional<QString> unusable = unusableAddress(url)) {
        qCDebug(lcHttp).noquote() << "no request to" << url.toDisplayString() << ":" << *unusable;
        throw NetworkFailure(*unusable);
    }
    Exchange under(*this, maxBytes);
    Transfer& transfer = under.transfer;
    setCommonOptions(transfer, proxyFor(route, url, lookup));
    CURL* easy = transfer.easy.get();
    setDelivery(easy, delivery);
    // The address's user name and password are not sent: the agent never signs in over HTTP itself.
    transfer.address = url.adjusted(QUrl::RemoveUserInfo).toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, transfer.address.constData());
    transfer.headers.reset(requestHeaders(headers));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get());
    if (method == Method::Post) {
        transfer.body = std::move(body);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.constData());
    }
    if (tls) {
        setTrust(easy, *tls);
    }

    // From here on the exchange touches no member of the client: the client may be gone when it resumes.
    const CURLcode result = co_await under.start(limit);

    if (transfer.cutoff == Cutoff::clientGone) {
        qCDebug(lcHttp).noquote() << "request to" << url.toDisplayString() << "cancelled: its client went";
        throw NetworkFailure(cancelledText());
    }
    if (transfer.cutoff == Cutoff::timeLimit) {
        qCDebug(lcHttp).noquote() << "no complete reply from" << url.toDisplayString() << "within"
                                  << limitText(limit);
        throw TimeoutFailure(
            QStringLiteral("No complete reply from %1 within %2").arg(shownAddress(url), limitText(limit)));
    }
    if (transfer.cutoff == Cutoff::sizeLimit) {
        qCDebug(lcHttp).noquote() << "reply from" << url.toDisplayString() << "cut off past"
                                  << sizeText(maxBytes);
        throw OversizeFailure(
            QStringLiteral("The reply from %1 is larger than %2").arg(shownAddress(url), sizeText(maxBytes)));
    }
    if (result != CURLE_OK) {
        const QString why = transfer.headed
                                ? brokenOffText(result, transfer.osErrno(), transfer.curlText.data())
                                : curlFailureText(result, transfer.osErrno(), transfer.curlText.data());
        qCDebug(lcHttp).noquote() << "no whole reply from" << url.toDisplayString() << ":"
                                  << curl_easy_strerror(result) << transfer.curlText.data();
        throw NetworkFailure(why);
    }
    co_return HttpReply{.status = transfer.status, .body = std::move(transfer.received)};
}
