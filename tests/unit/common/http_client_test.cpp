#include "common/failures.h"
#include "common/http_client.h"
#include "connection_reset.h"
#include "failure_of.h"
#include "generated_body.h"
#include "keep_alive_server.h"
#include "loopback_server.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using testing_support::failureOf;
using testing_support::Framing;
using testing_support::GeneratedBody;
using testing_support::KeepAliveServer;
using testing_support::KeptReply;
using testing_support::KeptRequest;
using testing_support::LoopbackServer;
using testing_support::resetConnection;
using testing_support::runTask;
using testing_support::Sending;

namespace {

// The most bytes taken of a reply by the tests that are not about size: far above any of their replies.
constexpr qint64 roomy = qint64(64) << 20;

TEST(HttpClient, AReplyWithAnyStatusIsAReplyWithItsBody) {
    for (const int status : {200, 302, 401, 404, 500, 502}) {
        LoopbackServer server([status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", "http://127.0.0.1:1/elsewhere");
            response.set_content("body " + std::to_string(status), "text/plain");
        });
        HttpClient client;
        const HttpReply reply = runTask(client.post(QUrl(server.url()), {}, "x", 5s, roomy));
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body.toStdString(), "body " + std::to_string(status));
    }
}

TEST(HttpClient, SendsTheBodyAndTheCallersHeadersButNoCookies) {
    std::mutex guard;
    std::string receivedBody;
    std::string contentType;
    std::string cookie;
    int requests = 0;
    LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(guard);
        ++requests;
        receivedBody = request.body;
        contentType = request.get_header_value("Content-Type");
        cookie = request.get_header_value("Cookie");
        response.set_header("Set-Cookie", "session=abc");
        response.set_content("ok", "text/plain");
    });
    HttpClient client;
    const QList<HttpHeader> headers{{"Content-Type", "text/xml; charset=utf-8"}};
    runTask(client.post(QUrl(server.url()), headers, "<ENVELOPE/>", 5s, roomy));
    runTask(client.post(QUrl(server.url()), headers, "<ENVELOPE>second</ENVELOPE>", 5s, roomy));
    const std::lock_guard lock(guard);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(receivedBody, "<ENVELOPE>second</ENVELOPE>");
    EXPECT_EQ(contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(cookie, "");
}

// A proxy on loopback that answers every request itself, as a hostile one could, and keeps the address
// each asked for.
struct RecordingProxy {
    std::mutex guard;
    std::vector<std::string> asked;
    LoopbackServer server{[this](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard held(guard);
        asked.push_back(request.get_header_value("Host"));
        response.set_content("<ENVELOPE>from the proxy</ENVELOPE>", "text/xml");
    }};
};

QByteArray proxyAddress;

QByteArray namedProxy(const QUrl&) {
    return proxyAddress;
}

TEST(HttpClient, ADirectRouteNeverGoesThroughTheProxyTheSystemNames) {
    RecordingProxy proxy;
    proxyAddress = proxy.server.url().toUtf8();
    LoopbackServer peer([](const httplib::Request&, httplib::Response& response) {
        response.set_content("<ENVELOPE>from the peer</ENVELOPE>", "text/xml");
    });

    HttpClient throughTheSystem(Route::systemProxy, &namedProxy);
    const HttpReply proxied = runTask(throughTheSystem.post(QUrl(peer.url()), {}, "x", 5s, roomy));
    EXPECT_EQ(proxied.body, QByteArrayLiteral("<ENVELOPE>from the proxy</ENVELOPE>"));

    HttpClient direct(Route::direct, &namedProxy);
    const HttpReply straight = runTask(direct.post(QUrl(peer.url()), {}, "x", 5s, roomy));
    EXPECT_EQ(straight.body, QByteArrayLiteral("<ENVELOPE>from the peer</ENVELOPE>"));
    const std::lock_guard held(proxy.guard);
    EXPECT_EQ(proxy.asked.size(), 1U) << "only the system's route asked the proxy";
}

TEST(HttpClient, GetsWithoutABody) {
    LoopbackServer server([](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.path, "text/plain");
    });
    HttpClient client;
    const HttpReply reply =
        runTask(client.get(QUrl(server.url() + QStringLiteral("/latest.json")), {}, 5s, roomy));
    EXPECT_EQ(reply.body.toStdString(), "GET /latest.json");
}

TEST(HttpClient, NeverSendsTheUserNameAndPasswordOfTheAddress) {
    std::mutex guard;
    std::string authorization = "none seen";
    LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(guard);
        authorization = request.get_header_value("Authorization");
        response.set_content("ok", "text/plain");
    });
    QUrl url(server.url());
    url.setUserInfo(QStringLiteral("asha:secret"));
    HttpClient client;
    EXPECT_EQ(runTask(client.post(url, {}, "x", 5s, roomy)).body, QByteArray("ok"));
    const std::lock_guard lock(guard);
    EXPECT_EQ(authorization, "");
}

// Starts both exchanges before awaiting either, so that they are under way on one client at once.
Task<std::pair<HttpReply, HttpReply>> bothAtOnce(HttpClient* client, QUrl slow, QUrl quick) {
    Task<HttpReply> first = client->get(slow, {}, 5s, roomy);
    Task<HttpReply> second = client->get(quick, {}, 5s, roomy);
    HttpReply slowReply = co_await std::move(first);
    co_return std::pair(std::move(slowReply), co_await std::move(second));
}

TEST(HttpClient, CarriesExchangesAtOnceEachToItsOwnReply) {
    LoopbackServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/slow") {
            std::this_thread::sleep_for(200ms);
        }
        response.set_content(request.path, "text/plain");
    });
    HttpClient client;
    const auto [slow, quick] = runTask(bothAtOnce(&client, QUrl(server.url() + QStringLiteral("/slow")),
                                                  QUrl(server.url() + QStringLiteral("/quick"))));
    EXPECT_EQ(slow.body, QByteArray("/slow"));
    EXPECT_EQ(quick.body, QByteArray("/quick"));
}

TEST(HttpClient, AReplyPastTheLimitIsATimeOut) {
    LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(400ms);
        response.set_content("late", "text/plain");
    });
    HttpClient client;
    EXPECT_THROW(runTask(client.post(QUrl(server.url()), {}, "x", 50ms, roomy)), TimeoutFailure);
}

TEST(HttpClient, TheLimitCoversTheWholeExchangeNotJustSilence) {
    // A reply that drips a byte every 40 ms never goes quiet for long, yet takes far longer than the limit.
    LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 40) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(40ms);
            return sink.write("x", 1);
        });
    });
    HttpClient client;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(runTask(client.post(QUrl(server.url()), {}, "x", 300ms, roomy)), TimeoutFailure);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

// How the raw server leaves each connection after its reply.
enum class Ending { close, stayOpen, reset };

// What the raw server does with each connection on loopback.
struct RawScript {
    // Whether the request is read before the reply (or the ending) goes out.
    bool readsRequest = true;
    QByteArray reply;
    Ending ending = Ending::close;
};

// Answers every connection on loopback as the script says, on the test's own event loop.
class RawReplyServer {
public:
    explicit RawReplyServer(RawScript script)
        : script(std::move(script)) {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (!this->script.readsRequest) {
                answer(*socket);
                return;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                answer(*socket);
            });
        });
        server.listen(QHostAddress::LocalHost);
    }
    [[nodiscard]] QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    }

private:
    void answer(QTcpSocket& socket) const {
        socket.write(script.reply);
        switch (script.ending) {
        case Ending::close:
            socket.disconnectFromHost();
            break;
        case Ending::reset:
            resetConnection(socket);
            break;
        case Ending::stayOpen:
            socket.flush();
            break;
        }
    }

    RawScript script;
    QTcpServer server;
};

TEST(HttpClient, AConnectionWithoutAReplyIsANetworkFailureSaidInPlainWords) {
    const struct {
        const char* name;
        std::optional<RawScript> script; // absent: nothing listens
        QString expected;
    } cases[] = {
        {"nothing listens", std::nullopt, QStringLiteral("The connection was refused")},
        {"reset once the request is read", RawScript{.ending = Ending::reset},
         QStringLiteral("The other side closed the connection")},
        {"closed once the request is read", RawScript{.ending = Ending::close},
         QStringLiteral("The other side closed the connection")},
    };
    for (const auto& each : cases) {
        std::optional<RawReplyServer> server;
        if (each.script) {
            server.emplace(*each.script);
        }
        const QUrl url = server ? server->url() : QUrl(testing_support::refusedUrl());
        HttpClient client;
        EXPECT_EQ(failureOf<NetworkFailure>(client.post(url, {}, "<ENVELOPE/>", 5s, roomy)).message(),
                  each.expected)
            << each.name;
    }
}

TEST(HttpClient, AResetBeforeTheRequestIsReadIsSaidInPlainWords) {
    // Whether the reset meets Qt still writing the request (an unknown error to Qt) or waiting for the
    // reply (a closed connection to Qt) is a race, so the reset is tried a number of times.
    RawReplyServer server(RawScript{.readsRequest = false, .ending = Ending::reset});
    const QStringList plain{QStringLiteral("The connection was reset by the other side"),
                            QStringLiteral("The other side closed the connection")};
    for (int attempt = 0; attempt < 20; ++attempt) {
        HttpClient client;
        const QString text =
            failureOf<NetworkFailure>(client.post(server.url(), {}, "<ENVELOPE/>", 5s, roomy)).message();
        EXPECT_TRUE(plain.contains(text)) << "attempt " << attempt << ": " << text.toStdString();
    }
}

TEST(HttpClient, ConnectionFailuresReadAsPlainSentencesAndKeepQtsTextWhereItNamesTheCause) {
    const struct {
        QNetworkReply::NetworkError error;
        const char* qtText;
        const char* expected;
    } cases[] = {
        {QNetworkReply::ConnectionRefusedError, "Connection refused", "The connection was refused"},
        {QNetworkReply::RemoteHostClosedError, "Connection closed", "The other side closed the connection"},
        {QNetworkReply::HostNotFoundError, "Host tally.local not found", "The host name was not found"},
        {QNetworkReply::TimeoutError, "Socket operation timed out", "The connection timed out"},
        {QNetworkReply::OperationCanceledError, "Operation canceled", "The request was cancelled"},
        {QNetworkReply::TemporaryNetworkFailureError, "Temporary network failure.",
         "The network is not available"},
        {QNetworkReply::NetworkSessionFailedError, "", "The network is not available"},
        {QNetworkReply::ProxyConnectionRefusedError, "Connection to proxy refused",
         "The proxy refused the connection"},
        {QNetworkReply::ProxyConnectionClosedError, "Proxy connection closed prematurely",
         "The proxy closed the connection"},
        {QNetworkReply::ProxyNotFoundError, "Proxy host proxy.local not found",
         "The proxy's host name was not found"},
        {QNetworkReply::ProxyTimeoutError, "Proxy server connection timed out",
         "The proxy did not answer in time"},
        {QNetworkReply::ProxyAuthenticationRequiredError, "Proxy requires authentication",
         "The proxy asks for a user name and password"},
        {QNetworkReply::UnknownNetworkError, "Unknown error", "The connection was reset by the other side"},
        {QNetworkReply::UnknownNetworkError, "", "The connection was reset by the other side"},
        {QNetworkReply::UnknownNetworkError, "Network unreachable", "Network unreachable"},
        {QNetworkReply::SslHandshakeFailedError,
         "SSL handshake failed: The host name did not match any of the valid hosts for this certificate",
         "SSL handshake failed: The host name did not match any of the valid hosts for this certificate"},
        {QNetworkReply::SslHandshakeFailedError, "Unknown error",
         "The secure connection could not be set up"},
        {QNetworkReply::ProtocolUnknownError, "Protocol \"ftp\" is unknown", "Protocol \"ftp\" is unknown"},
        {QNetworkReply::ProtocolFailure, "unknown error",
         "The connection failed without the network saying why"},
        {QNetworkReply::UnknownProxyError, "", "The connection failed without the network saying why"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(connectionFailureText(each.error, QString::fromLatin1(each.qtText)),
                  QString::fromLatin1(each.expected))
            << each.error << ": " << each.qtText;
    }
}

TEST(HttpClient, AReplyThatBreaksOffInTheBodyIsANetworkFailureNotAShortReply) {
    const struct {
        const char* name;
        RawScript script;
    } cases[] = {
        {"fewer bytes than announced",
         {.reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<ENVELOPE><BODY>"}},
        {"an error status with fewer bytes than announced",
         {.reply = "HTTP/1.1 500 Internal\r\nContent-Length: 400\r\n\r\nhalf"}},
    };
    for (const auto& each : cases) {
        RawReplyServer server(each.script);
        HttpClient client;
        EXPECT_EQ(failureOf<NetworkFailure>(client.post(server.url(), {}, "x", 5s, roomy)).message(),
                  QStringLiteral("The connection closed before the whole reply arrived"))
            << each.name;
    }
    RawReplyServer whole(RawScript{.reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"});
    HttpClient client;
    const HttpReply reply = runTask(client.post(whole.url(), {}, "x", 5s, roomy));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, QByteArray("gone"));
}

TEST(HttpClient, AMalformedAddressIsANetworkFailure) {
    HttpClient client;
    EXPECT_THROW(runTask(client.post(QUrl(QStringLiteral("localhost:9000")), {}, "x", 5s, roomy)),
                 NetworkFailure);
    EXPECT_THROW(runTask(client.post(QUrl(QStringLiteral("not a url")), {}, "x", 5s, roomy)), NetworkFailure);
}

TEST(HttpClient, CarriesALargeReplyWholeAndInOrderWithOrWithoutItsLength) {
    // Large enough to be compressed by a server that may compress, and past the 4 MB where Qt 6.4 cuts
    // compressed bodies short; every byte differs from its neighbours, so a part out of place shows.
    std::string large(8 * 1024 * 1024 + 7, '\0');
    for (std::size_t index = 0; index < large.size(); ++index) {
        large[index] = static_cast<char>('a' + (index * 7 + index / 4096) % 26);
    }
    for (const bool announced : {true, false}) {
        LoopbackServer server([&large, announced](const httplib::Request&, httplib::Response& response) {
            if (announced) {
                response.set_content(large, "text/xml");
                return;
            }
            response.set_chunked_content_provider(
                "text/xml", [&large](std::size_t offset, httplib::DataSink& sink) {
                    const std::size_t piece = std::min<std::size_t>(300 * 1024, large.size() - offset);
                    sink.write(large.data() + offset, piece);
                    if (offset + piece == large.size()) {
                        sink.done();
                    }
                    return true;
                });
        });
        HttpClient client;
        const HttpReply reply = runTask(client.post(QUrl(server.url()), {}, "x", 30s, roomy));
        EXPECT_EQ(reply.body.size(), static_cast<qsizetype>(large.size()))
            << "length announced: " << announced;
        EXPECT_TRUE(reply.body == QByteArray::fromStdString(large)) << "length announced: " << announced;
    }
}

TEST(HttpClient, AReplyPastTheMostTheCallerTakesIsAnOversizeFailureWhateverItsFraming) {
    constexpr qint64 limit = 64 * 1024;
    const struct {
        const char* name;
        Framing framing;
        int status;
        qint64 size;
    } cases[] = {
        {"announced one byte past the limit", Framing::announced, 200, limit + 1},
        {"chunked one byte past the limit", Framing::chunked, 200, limit + 1},
        {"chunked far past the limit", Framing::chunked, 200, limit * 16},
        {"without a length one byte past the limit", Framing::unannounced, 200, limit + 1},
        {"an error status announced past the limit", Framing::announced, 500, limit + 1},
        {"an error status chunked past the limit", Framing::chunked, 502, limit * 2},
        {"announced at the limit", Framing::announced, 200, limit},
        {"chunked at the limit", Framing::chunked, 200, limit},
        {"without a length at the limit", Framing::unannounced, 200, limit},
    };
    for (const auto& each : cases) {
        const GeneratedBody body{
            .head = "<ENVELOPE>", .filler = 'x', .tail = "</ENVELOPE>", .size = each.size};
        LoopbackServer server([&](const httplib::Request&, httplib::Response& response) {
            response.status = each.status;
            testing_support::serveGenerated(response, body, each.framing);
        });
        // The address as a user could configure it; the failure leaves out what may be secret.
        QUrl url(server.url() + QStringLiteral("/tally?company=Acme"));
        url.setUserInfo(QStringLiteral("asha:secret"));
        // A body without a length ends when the server closes, which it does at once only when asked to.
        const QList<HttpHeader> headers{{"Connection", "close"}};
        HttpClient client;
        if (each.size <= limit) {
            const HttpReply reply = runTask(client.post(url, headers, "x", 5s, limit));
            EXPECT_EQ(reply.status, each.status) << each.name;
            EXPECT_EQ(reply.body, QByteArray::fromStdString(body.text())) << each.name;
            continue;
        }
        EXPECT_EQ(failureOf<OversizeFailure>(client.post(url, headers, "x", 5s, limit)).message(),
                  QStringLiteral("The reply from %1/tally is larger than 64 KiB").arg(server.url()))
            << each.name;
    }
}

TEST(HttpClient, AnAnnouncedLengthPastTheLimitIsCutOffAsSoonAsTheHeadersCome) {
    // The server announces the length and then sends nothing more: only a client that judges the headers
    // ends the exchange before its time limit. The failure names the limit in the largest whole unit.
    const struct {
        qint64 limit;
        const char* shown;
    } cases[] = {
        {qint64(1) << 30, "1 GiB"},
        {qint64(64) << 20, "64 MiB"},
        {qint64(1536) << 20, "1536 MiB"},
        {qint64(3) << 10, "3 KiB"},
        {1000, "1000 bytes"},
        {1, "1 byte"},
        {(qint64(1) << 20) + 1, "1048577 bytes"},
    };
    for (const auto& each : cases) {
        RawReplyServer server(RawScript{
            .reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(each.limit + 1) + "\r\n\r\nx",
            .ending = Ending::stayOpen});
        HttpClient client;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf<OversizeFailure>(client.get(server.url(), {}, 5s, each.limit)).message(),
                  QStringLiteral("The reply from %1 is larger than %2")
                      .arg(server.url().toString(), QString::fromLatin1(each.shown)));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << each.shown;
    }
}

TEST(HttpClient, StopsReadingAReplyAtTheLimitSoTheServerCannotSendTheRest) {
    // The event loop is held for a moment as the reply starts, as a busy agent's would be: the network
    // layer must not read on meanwhile. What the server gets sent is the client's limit and read-ahead, and
    // the few MB that the system's socket buffers take.
    constexpr qint64 limit = qint64(1) << 20;
    constexpr qint64 size = qint64(256) << 20;
    for (const Framing framing : {Framing::announced, Framing::chunked, Framing::unannounced}) {
        const auto sending = std::make_shared<Sending>();
        LoopbackServer server([&](const httplib::Request&, httplib::Response& response) {
            testing_support::serveGenerated(response, GeneratedBody{.size = size}, framing, sending);
        });
        HttpClient client;
        QTimer::singleShot(0, [] { std::this_thread::sleep_for(300ms); });
        EXPECT_THROW(runTask(client.get(QUrl(server.url()), {}, 30s, limit)), OversizeFailure);
        EXPECT_TRUE(testing_support::waitUntil([&] { return sending->ended.load(); }, 10s));
        EXPECT_FALSE(sending->complete.load()) << "the whole body was taken, framing " << int(framing);
        EXPECT_LT(sending->sent.load(), size / 8) << "framing " << int(framing);
    }
}

// Whether the exchange got its reply, or ended at its time limit.
Task<bool> cameInTime(Task<HttpReply> exchange) {
    try {
        co_await std::move(exchange);
    } catch (const TimeoutFailure&) {
        co_return false;
    }
    co_return true;
}

// Starts the exchanges one stagger apart, each with its own client and the same limit, and answers how
// many of them got their reply. Staggered starts put the limits at different fractions of a second, where a
// coarse timer rounds them differently.
Task<int> repliesWithinTheLimit(QUrl url, int exchanges, std::chrono::milliseconds stagger,
                                std::chrono::milliseconds limit) {
    std::vector<std::unique_ptr<HttpClient>> clients;
    std::vector<Task<HttpReply>> started;
    for (int index = 0; index < exchanges; ++index) {
        if (index > 0) {
            co_await QCoro::sleepFor(stagger);
        }
        clients.push_back(std::make_unique<HttpClient>());
        started.push_back(clients.back()->get(url, {}, limit, roomy));
    }
    int replied = 0;
    for (Task<HttpReply>& exchange : started) {
        replied += co_await cameInTime(std::move(exchange)) ? 1 : 0;
    }
    co_return replied;
}

TEST(HttpClient, AReplyJustInsideTheLimitIsTaken) {
    // A coarse timer of 1 s fires up to 50 ms early for about half of the fractions of a second it can
    // start at; four starts 125 ms apart always meet one of them.
    LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(950ms);
        response.set_content("in time", "text/plain");
    });
    constexpr int exchanges = 4;
    EXPECT_EQ(runTask(repliesWithinTheLimit(QUrl(server.url()), exchanges, 125ms, 1000ms)), exchanges);
}

// What the server does with the second request of the test.
enum class SecondRequest {
    // Answered when it is the first on its connection; taken, and the connection closed without a reply,
    // when it comes over a connection kept open after an earlier reply: as when the server closes an idle
    // connection at the moment the request arrives.
    closedOnAKeptConnection,
    // Taken, and its connection closed without a reply, whatever connection it comes on.
    alwaysClosed,
};

TEST(HttpClient, ARequestSentAtMostOnceTakesAConnectionOfItsOwnAndNeverGoesOutTwice) {
    const struct {
        const char* name;
        Delivery delivery;
        SecondRequest server;
        std::size_t copiesReceived;
        bool replied;
    } cases[] = {
        // libcurl's own repeat, which the at-most-once requests are kept from.
        {"repeatable, over the kept connection", Delivery::repeatable, SecondRequest::closedOnAKeptConnection,
         2, true},
        {"at most once, where a kept connection would be closed on it", Delivery::atMostOnce,
         SecondRequest::closedOnAKeptConnection, 1, true},
        {"at most once, closed on its own connection", Delivery::atMostOnce, SecondRequest::alwaysClosed, 1,
         false},
    };
    for (const auto& each : cases) {
        KeepAliveServer server([&each](const KeptRequest& request) -> std::optional<KeptReply> {
            const bool closes = request.body == "second" &&
                                (each.server == SecondRequest::alwaysClosed || request.onConnection > 0);
            if (closes) {
                return std::nullopt;
            }
            return KeptReply{.body = "ok " + request.body};
        });
        HttpClient client;
        EXPECT_EQ(runTask(client.post(server.url(), {}, "first", 5s, roomy)).body, QByteArray("ok first"))
            << each.name;
        Task<HttpReply> second = client.post(server.url(), {}, "second", 5s, roomy, each.delivery);
        if (each.replied) {
            EXPECT_EQ(runTask(std::move(second)).body, QByteArray("ok second")) << each.name;
        } else {
            EXPECT_EQ(failureOf<NetworkFailure>(std::move(second)).message(),
                      QStringLiteral("The other side closed the connection"))
                << each.name;
        }
        const auto copies =
            std::count_if(server.requests().begin(), server.requests().end(),
                          [](const KeptRequest& request) { return request.body == "second"; });
        EXPECT_EQ(static_cast<std::size_t>(copies), each.copiesReceived) << each.name;
        if (each.delivery == Delivery::atMostOnce) {
            const KeptRequest& sent = server.requests().back();
            EXPECT_EQ(sent.onConnection, 0) << each.name;
            EXPECT_EQ(server.connections(), 2) << each.name;
        }
        if (each.delivery == Delivery::atMostOnce && each.replied) {
            // Its connection is not kept for the next request either.
            EXPECT_TRUE(testing_support::waitUntil([&server] { return server.closedByClient() == 1; }, 5s))
                << each.name;
        }
    }
}

// How each exchange ended, in the order they ended: the failure's type and text, or "a reply".
using Ends = std::vector<QString>;

Task<> noteTheEnd(Task<HttpReply> exchange, std::shared_ptr<Ends> ends) {
    try {
        co_await std::move(exchange);
        ends->push_back(QStringLiteral("a reply"));
    } catch (const Failure& failure) {
        ends->push_back(QString::fromLatin1(failure.typeName()) + QStringLiteral(": ") + failure.message());
    }
}

TEST(HttpClient, AClientThatGoesEndsEveryExchangeItStillHasAndIsNotTouchedAgain) {
    // One server never answers; the other answers only once the client has gone.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    int silentConnections = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, [&silentConnections] { ++silentConnections; });
    std::promise<void> clientGone;
    const std::shared_future<void> gone = clientGone.get_future().share();
    std::atomic<int> lateRequests{0};
    std::atomic<int> lateAnswers{0};
    LoopbackServer late([&](const httplib::Request&, httplib::Response& response) {
        ++lateRequests;
        gone.wait_for(10s);
        response.set_content("late", "text/plain");
        ++lateAnswers;
    });
    const QUrl silentUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));

    constexpr auto limit = 300ms;
    auto ends = std::make_shared<Ends>();
    auto client = std::make_unique<HttpClient>();
    for (const QUrl& url : {silentUrl, silentUrl, QUrl(late.url()), QUrl(late.url())}) {
        startDetached(noteTheEnd(client->post(url, {}, "<ENVELOPE/>", limit, roomy), ends),
                      QStringLiteral("exchange"));
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return silentConnections == 2 && lateRequests.load() == 2; }, 5s));

    client.reset();
    clientGone.set_value();

    // Past the limits, and past the late replies, nothing may reach back into the client.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            return ends->size() == 4 && lateAnswers.load() == 2 &&
                   std::chrono::steady_clock::now() - started > limit * 2;
        },
        10s));
    const QString cancelled = QStringLiteral("NetworkFailure: ") + cancelledText();
    EXPECT_EQ(*ends, Ends(4, cancelled));
    EXPECT_EQ(cancelledText(), QStringLiteral("The request was cancelled before its reply came"));
}

} // namespace
