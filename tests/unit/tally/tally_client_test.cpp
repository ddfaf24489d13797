/*
 * Runs the Tally client and the source built on it against small local servers, checking what is
 * sent and how each failure looks to the caller. A plain request returns the reply or throws a
 * failure of a particular type, while the connection test catches these and reports them in its
 * result. That test asks for the companies first and for the active company second, and trouble
 * with the second question does not spoil the result. The httplib handlers run on threads of the
 * server, so what they record for later checks is kept behind a mutex or in atomics.
 */
#include "common/failures.h"
#include "failure_of.h"
#include "generated_body.h"
#include "keep_alive_server.h"
#include "loopback_server.h"
#include "run_task.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"
#include "tally_printers.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::LoopbackServer;
using testing_support::runTask;

namespace {

// Holds one company whose books start on 1 April 2024, from which the first test expects the
// financial year "2024-25".
const char* const companiesXml = "<ENVELOPE><BODY><DATA><COLLECTION>"
                                 "<COMPANY NAME=\"Acme Traders\"><GUID>g-1</GUID>"
                                 "<STARTINGFROM>20240401</STARTINGFROM></COMPANY>"
                                 "</COLLECTION></DATA></BODY></ENVELOPE>";

struct Received {
    std::string body;
    std::string contentType;
    // httplib gives an empty text for a header that was not sent, so empty here means no
    // credentials came.
    std::string authorization;
};

// Answers the companies request and the active-company request with the given texts, recording what came.
class ScriptedTally {
public:
    // Replies go by the order of arrival and not by content: the first request gets the companies,
    // and any later one gets the active text with its status. An object therefore serves one
    // connection test and has to be made anew for the next.
    ScriptedTally(std::string companies, std::string active, int activeStatus = 200)
        : server([this, companies = std::move(companies), active = std::move(active),
                  activeStatus](const httplib::Request& request, httplib::Response& response) {
            const bool first = begin(request);
            if (first) {
                response.set_content(companies, "text/xml");
            } else {
                response.status = activeStatus;
                response.set_content(active, "text/xml");
            }
            // The count must drop inside the handler, because httplib sends the reply after the
            // handler returns. A client that sends its next request as soon as it has the reply is
            // then not mistaken for one that sends two at once.
            finish();
        }) {}

    [[nodiscard]] QString url() const { return server.url(); }
    // Returns a copy made under the lock, so the caller can read it while the server is still
    // running.
    [[nodiscard]] std::vector<Received> received() {
        const std::lock_guard lock(guard);
        return requests;
    }
    [[nodiscard]] int mostAtOnce() const { return highest.load(); }

private:
    bool begin(const httplib::Request& request) {
        const int now = ++inFlight;
        // Raises the maximum without a lock. When another thread changes the value first,
        // compare_exchange_weak loads the new one into seen and the loop tests again: with now = 2
        // and seen = 1 it retries, and once seen is 2 it stops.
        int seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
        // Long enough that a second request sent at the same time would overlap this one.
        std::this_thread::sleep_for(30ms);
        const std::lock_guard lock(guard);
        requests.push_back({request.body, request.get_header_value("Content-Type"),
                            request.get_header_value("Authorization")});
        // Decided under the same lock as the insertion, so exactly one request can find itself the
        // first, even if two arrive together.
        return requests.size() == 1;
    }
    void finish() { --inFlight; }

    std::mutex guard;
    std::vector<Received> requests;
    std::atomic<int> inFlight{0};
    std::atomic<int> highest{0};
    // Must stay the last member. The handler uses the mutex, the list and the counters, so they
    // have to exist before the server starts and outlive it when the object is destroyed.
    LoopbackServer server;
};

TEST(TallyClientTest, ListsCompaniesAndNamesTheActiveOne) {
    ScriptedTally tally(companiesXml, "<ENVELOPE><RESULT TYPE=\"String\">Acme Traders</RESULT></ENVELOPE>");
    TallyClient client(tally.url());
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_EQ(result.activeCompany, QStringLiteral("Acme Traders"));
    ASSERT_EQ(result.companies.size(), 1);
    EXPECT_EQ(result.companies.front().name, QStringLiteral("Acme Traders"));
    EXPECT_EQ(result.companies.front().financialYear(), QStringLiteral("2024-25"));
    // The raw text is the reply to the first request, not to the second.
    EXPECT_EQ(result.raw, QString::fromUtf8(companiesXml));

    const std::vector<Received> received = tally.received();
    // Fatal on a mismatch, because the order of the two requests is checked by index below.
    ASSERT_EQ(received.size(), 2U);
    EXPECT_EQ(received[0].body, TallyClient::companiesRequest.toStdString());
    EXPECT_EQ(received[1].body, TallyClient::currentCompanyRequest.toStdString());
    for (const Received& request : received) {
        EXPECT_EQ(request.contentType, "text/xml; charset=utf-8");
        EXPECT_EQ(request.authorization, "");
    }
    // The second request must wait for the first reply; had they been sent together, this would be
    // 2.
    EXPECT_EQ(tally.mostAtOnce(), 1);
}

// Each row breaks the second reply in another way: a bad status with a good body, a body that is
// cut short, and a first result that is blank. In the last row a later element does hold a name,
// but the blank result is not skipped in favour of it.
TEST(TallyClientTest, ActiveCompanyFailuresLeaveItAbsent) {
    const struct {
        const char* label;
        const char* active;
        int status;
    } cases[] = {
        {"status", "<ENVELOPE><RESULT>Acme</RESULT></ENVELOPE>", 500},
        {"not XML", "<ENVELOPE><RESULT>Acme</RESULT>", 200},
        {"empty first result", "<ENVELOPE><RESULT> </RESULT><CURRENTCOMPANY>Acme</CURRENTCOMPANY></ENVELOPE>",
         200},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        ScriptedTally tally(companiesXml, entry.active, entry.status);
        TallyClient client(tally.url());
        const TallyConnectionResult result = runTask(client.test());
        // The companies were read, so the connection counts as good and no message is shown.
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.message, std::nullopt);
        EXPECT_EQ(result.activeCompany, std::nullopt);
        EXPECT_EQ(result.companies.size(), 1);
    }
}

TEST(TallyClientTest, ReplyThatIsNotXmlKeepsTheRawText) {
    // The html element is never closed, so this is no well-formed XML.
    const std::string reply = "<html><body>Tally says \xe2\x82\xb9 hello</body>";
    ScriptedTally tally(reply, "unused");
    TallyClient client(tally.url());
    const TallyConnectionResult result = runTask(client.test());
    // Something did answer at the address, so the test succeeds and the message explains what was
    // wrong with the reply.
    EXPECT_TRUE(result.ok);
    ASSERT_TRUE(result.message.has_value());
    EXPECT_TRUE(result.message->startsWith(QStringLiteral("Could not parse the reply: ")))
        << result.message->toStdString();
    // Longer than the fixed start, so a reason follows it.
    EXPECT_GT(result.message->size(), QStringLiteral("Could not parse the reply: ").size());
    EXPECT_TRUE(result.companies.isEmpty());
    EXPECT_EQ(result.activeCompany, std::nullopt);
    EXPECT_EQ(result.raw, QString::fromStdString(reply));
    // The active company is not asked for once the list could not be read.
    EXPECT_EQ(tally.received().size(), 1U);
}

// A COMPANY element inside CMPINFO holds a number and is not a company. An empty list is a valid
// outcome here and brings no message, unlike a reply that cannot be parsed.
TEST(TallyClientTest, WellFormedReplyWithoutCompaniesSucceeds) {
    ScriptedTally tally(
        "<ENVELOPE><BODY><DESC><CMPINFO><COMPANY>0</COMPANY></CMPINFO></DESC></BODY></ENVELOPE>",
        "<ENVELOPE/>");
    TallyClient client(tally.url());
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_TRUE(result.companies.isEmpty());
}

TEST(TallyClientTest, MalformedUtf8IsReplacedInTheReply) {
    LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        // The byte E9 is a letter in Latin-1 but is incomplete as UTF-8. The reply is read as
        // UTF-8 in spite of the charset in the header, so the byte becomes U+FFFD, which is EF BF
        // BD in the result below.
        response.set_content("<ENVELOPE><COMPANY NAME=\"Caf\xe9\"/></ENVELOPE>", "text/xml; charset=latin1");
    });
    TallyClient client(server.url());
    const QByteArray reply = runTask(client.request(QStringLiteral("<ENVELOPE/>")));
    EXPECT_EQ(reply, QByteArray("<ENVELOPE><COMPANY NAME=\"Caf\xef\xbf\xbd\"/></ENVELOPE>"));
    // The same reply serves both questions of the test, and the repaired text parses, so one bad
    // byte does not cost the whole list.
    const TallyConnectionResult result = runTask(client.test());
    ASSERT_EQ(result.companies.size(), 1);
    EXPECT_EQ(result.companies.front().name, QStringLiteral("Caf\uFFFD"));
}

TEST(TallyClientTest, StatusOtherThan200) {
    // 201 is in the list because other success codes are refused as well; a reply counts with 200
    // alone.
    for (const int status : {404, 500, 201}) {
        SCOPED_TRACE(status);
        LoopbackServer server([status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content("<ENVELOPE/>", "text/xml");
        });
        TallyClient client(server.url());
        try {
            // The cast discards the reply on purpose, as the call is expected to throw.
            static_cast<void>(runTask(client.request(QStringLiteral("<ENVELOPE/>"))));
            ADD_FAILURE() << "no failure";
        } catch (const StatusFailure& failure) {
            EXPECT_EQ(failure.status(), status);
            EXPECT_EQ(failure.message(), QStringLiteral("Tally replied HTTP %1").arg(status));
        }
        // The same failure no longer throws here but ends up in brackets at the end of the
        // message.
        const TallyConnectionResult result = runTask(client.test());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(
            result.message,
            QStringLiteral("Nothing answered at %1. Is Tally open with its HTTP server enabled (F1 Help > "
                           "Settings > Connectivity > Client/Server, port 9000)? (Tally replied HTTP %2)")
                .arg(server.url())
                .arg(status));
        EXPECT_TRUE(result.companies.isEmpty());
        // The server did send a body, but with such a status it is not passed on.
        EXPECT_EQ(result.raw, QString());
        EXPECT_EQ(result.activeCompany, std::nullopt);
    }
}

TEST(TallyClientTest, ReplyAfterTheLimitIsATimeOut) {
    LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        // Eight times the limit given to the client below, so a slow machine does not turn the
        // time-out into a reply.
        std::this_thread::sleep_for(400ms);
        response.set_content(companiesXml, "text/xml");
    });
    TallyClient client(server.url(), 50ms);
    EXPECT_THROW(static_cast<void>(runTask(client.request(QStringLiteral("<ENVELOPE/>")))), TimeoutFailure);
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_FALSE(result.ok);
    // A time-out has a message of its own instead of the "Nothing answered" text. It is fixed
    // text, so the short limit used here does not appear in it.
    EXPECT_EQ(result.message, QStringLiteral("Tally did not reply within 15 seconds."));
    EXPECT_TRUE(result.companies.isEmpty());
    EXPECT_EQ(result.raw, QString());
}

TEST(TallyClientTest, AReplyPastTheSizeLimitFailsTheRequestWithTheLimitNamed) {
    // 65,536 bytes, which the message names as 64 KiB. The server offers four times as much.
    constexpr qint64 limit = 64 * 1024;
    for (const testing_support::Framing framing :
         {testing_support::Framing::announced, testing_support::Framing::chunked}) {
        LoopbackServer server([framing](const httplib::Request&, httplib::Response& response) {
            // The body starts with a complete companies reply and is filled up with blanks, which
            // XML allows after the root element. It would parse, so the size is the one reason to
            // reject it.
            const testing_support::GeneratedBody body{
                .head = companiesXml, .filler = ' ', .tail = "", .size = limit * 4};
            testing_support::serveGenerated(response, body, framing,
                                            std::make_shared<testing_support::Sending>(), "text/xml");
        });
        TallyClient client(server.url(), 5s, limit);
        EXPECT_EQ(testing_support::failureOf<OversizeFailure>(client.request(TallyClient::companiesRequest))
                      .message(),
                  QStringLiteral("The reply from %1 is larger than 64 KiB").arg(server.url()));
        // The source takes over the client with its limits, so reading ledgers fails in the same
        // way and is not reported as a parse failure.
        TallyHttpSource source(TallyClient(server.url(), 5s, limit), QStringLiteral("Acme"));
        EXPECT_THROW(static_cast<void>(runTask(source.ledgers())), OversizeFailure);
    }
}

TEST(TallyClientTest, NothingListening) {
    const QString address = testing_support::refusedUrl();
    TallyClient client(address);
    EXPECT_THROW(static_cast<void>(runTask(client.request(QStringLiteral("<ENVELOPE/>")))), NetworkFailure);
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_FALSE(result.ok);
    ASSERT_TRUE(result.message.has_value());
    const QString start =
        QStringLiteral("Nothing answered at %1. Is Tally open with its HTTP server enabled (F1 "
                       "Help > Settings > Connectivity > Client/Server, port 9000)? (")
            .arg(address);
    EXPECT_TRUE(result.message->startsWith(start)) << result.message->toStdString();
    EXPECT_TRUE(result.message->endsWith(QLatin1Char(')')));
    // The one extra character is the closing bracket, so this proves that a reason stands between
    // the brackets.
    EXPECT_GT(result.message->size(), start.size() + 1);
    EXPECT_EQ(result.raw, QString());
}

TEST(TallyClientTest, MalformedAddressIsATransportFailure) {
    for (const char* address : {"", "localhost:9000", "ftp://127.0.0.1:1/"}) {
        SCOPED_TRACE(address);
        TallyClient client(QString::fromLatin1(address));
        EXPECT_THROW(static_cast<void>(runTask(client.request(QStringLiteral("<ENVELOPE/>")), 10s)),
                     NetworkFailure);
        const TallyConnectionResult result = runTask(client.test(), 10s);
        EXPECT_FALSE(result.ok);
        ASSERT_TRUE(result.message.has_value());
        // The address is shown as it was entered, even when it is empty, so that the user can
        // recognise the mistake.
        EXPECT_TRUE(result.message->startsWith(QStringLiteral("Nothing answered at %1. ").arg(address)))
            << result.message->toStdString();
    }
}

TEST(TallyClientTest, EnvelopeIsSentAsUtf8ToTheAddressAsConfigured) {
    // The handler refers to these three, so they are declared before the server and outlive it.
    std::mutex guard;
    std::string path;
    std::string body;
    LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(guard);
        path = request.path;
        body = request.body;
        response.set_content("<ok/>", "text/xml");
    });
    // The path and its closing slash belong to the configured address and must arrive unchanged,
    // with nothing added or removed.
    TallyClient client(server.url() + QStringLiteral("/tally/"));
    const QByteArray reply =
        runTask(client.request(QString::fromUtf8("<NAME>Caf\xc3\xa9 \xe2\x82\xb9</NAME>")));
    EXPECT_EQ(reply, QByteArray("<ok/>"));
    // The handler writes these values on another thread, so they are read under the same lock.
    const std::lock_guard lock(guard);
    EXPECT_EQ(path, "/tally/");
    EXPECT_EQ(body, "<NAME>Caf\xc3\xa9 \xe2\x82\xb9</NAME>");
}

TEST(TallyClientTest, EveryRequestTakesAConnectionOfItsOwnAndClosesItAfterTheReply) {
    // The server keeps every connection open after its reply, so a client that reused one would show it.
    testing_support::KeepAliveServer tally([](const testing_support::KeptRequest& request) {
        // Chosen by content and not by order, since the plain requests that follow the connection
        // test go to the same server.
        const bool companies = request.body == TallyClient::companiesRequest.toUtf8();
        return std::optional(testing_support::KeptReply{.contentType = "text/xml",
                                                        .body = companies ? QByteArray(companiesXml)
                                                                          : QByteArray("<ENVELOPE/>")});
    });
    TallyClient client(tally.url().toString());
    EXPECT_TRUE(runTask(client.test()).ok);
    for (int request = 0; request < 2; ++request) {
        EXPECT_EQ(runTask(client.request(QStringLiteral("<ENVELOPE/>"))), QByteArray("<ENVELOPE/>"));
    }

    // Two requests come from the connection test and two from the loop.
    ASSERT_EQ(tally.requests().size(), 4U);
    for (std::size_t index = 0; index < tally.requests().size(); ++index) {
        // Request 0 came on connection 0, request 1 on connection 1 and so on, each as the first
        // on its connection. A client that reused one would repeat a connection number and raise
        // onConnection above 0.
        EXPECT_EQ(tally.requests()[index].connection, static_cast<int>(index));
        EXPECT_EQ(tally.requests()[index].onConnection, 0);
    }
    EXPECT_EQ(tally.connections(), 4);
    // The server may notice the closing a little after the client has its reply, so this waits
    // instead of checking once.
    EXPECT_TRUE(testing_support::waitUntil([&tally] { return tally.closedByClient() == 4; }, 5s));
}

// Both parameters are taken by value and so live in the coroutine's frame. The place for the
// result therefore stays valid even if the test function leaves early through a failed assertion
// while the task is still running.
Task<> noteResult(Task<TallyConnectionResult> test,
                  std::shared_ptr<std::optional<TallyConnectionResult>> into) {
    into->emplace(co_await std::move(test));
}

TEST(TallyClientTest, AClientThatGoesDuringTheConnectionTestEndsItWithoutTouchingTheClient) {
    // A screen that asks for the companies may be closed, and its client with it, before Tally answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    constexpr auto limit = 200ms;
    auto client = std::make_unique<TallyClient>(address, limit);
    auto result = std::make_shared<std::optional<TallyConnectionResult>>();
    startDetached(noteResult(client->test(), result), QStringLiteral("connection test"));
    // The connection has to be there first; otherwise the client could be destroyed before its
    // request had begun, and the test would check something else.
    ASSERT_TRUE(testing_support::waitUntil([&silent] { return silent.hasPendingConnections(); }, 5s));
    // Taken before the client goes, so waiting for twice the limit, 400 ms, also covers the moment
    // at which the request's own time-out would have fired.
    const auto started = std::chrono::steady_clock::now();

    // Destroys the client in the middle of its request. The task must still finish, with an
    // ordinary result and not with an exception.
    client.reset();

    // Past the limit nothing may reach back into the client.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return result->has_value() && std::chrono::steady_clock::now() - started > limit * 2; }, 5s));
    EXPECT_FALSE((*result)->ok);
    // The cancelled request is reported like any other transport failure, with the text for a
    // cancellation as its reason.
    EXPECT_EQ((*result)->message,
              QStringLiteral("Nothing answered at %1. Is Tally open with its HTTP server enabled (F1 Help > "
                             "Settings > Connectivity > Client/Server, port 9000)? (%2)")
                  .arg(address, cancelledText()));
    EXPECT_TRUE((*result)->companies.isEmpty());
}

// Answers each collection export by the collection it names, recording the envelopes in order.
class CollectionTally {
public:
    // The replies do not depend on the order of the requests, so a test may call the operations in
    // any order. An envelope that names none of the four collections gets status 500, which the
    // caller sees as a failure.
    CollectionTally()
        : server([this](const httplib::Request& request, httplib::Response& response) {
            {
                // The inner block ends the lock right after the insertion, before the reply is
                // chosen.
                const std::lock_guard lock(guard);
                envelopes.push_back(request.body);
            }
            if (request.body.find("<ID>KVRGroups</ID>") != std::string::npos) {
                response.set_content(
                    "<ENVELOPE><GROUP NAME=\"Capital\"><GUID>g</GUID><PARENT>&#4; Primary</PARENT>"
                    "</GROUP></ENVELOPE>",
                    "text/xml");
            } else if (request.body.find("<ID>KVRLedgers</ID>") != std::string::npos) {
                response.set_content("<ENVELOPE><LEDGER NAME=\"Cash\"><GUID>l</GUID></LEDGER></ENVELOPE>",
                                     "text/xml");
            } else if (request.body.find("<ID>KVRStockItems</ID>") != std::string::npos) {
                response.set_content(
                    "<ENVELOPE><STOCKITEM NAME=\"Bolt\"><GUID>s</GUID></STOCKITEM></ENVELOPE>", "text/xml");
            } else if (request.body.find("<ID>KVRVouchers</ID>") != std::string::npos) {
                response.set_content(
                    "<ENVELOPE><VOUCHER><DATE>20240410</DATE><GUID>v</GUID></VOUCHER></ENVELOPE>",
                    "text/xml");
            } else {
                response.status = 500;
            }
        }) {}

    [[nodiscard]] QString url() const { return server.url(); }
    [[nodiscard]] std::vector<std::string> received() {
        const std::lock_guard lock(guard);
        return envelopes;
    }

private:
    std::mutex guard;
    std::vector<std::string> envelopes;
    // Last for the same reason as in ScriptedTally: its handler uses the mutex and the list above.
    LoopbackServer server;
};

TEST(TallyHttpSourceTest, EachOperationSendsItsRequestAndReadsTheReply) {
    CollectionTally tally;
    // The ampersand in the name would break the XML if it were sent as it is, so the replies and
    // envelopes here also depend on the name being escaped.
    TallyHttpSource source(TallyClient(tally.url()), QStringLiteral("A & B"));
    const QList<TallyGroup> groups = runTask(source.groups());
    const QList<TallyLedger> ledgers = runTask(source.ledgers(7));
    const QList<TallyLedger> items = runTask(source.stockItems());
    const QList<TallyVoucher> vouchers = runTask(source.vouchers(QDate(2024, 4, 1), QDate(2024, 4, 30), 3));

    ASSERT_EQ(groups.size(), 1);
    // The marked parent is read as empty, and a group without an ALTERID gets 0.
    EXPECT_EQ(groups.front(), (TallyGroup{.guid = QStringLiteral("g"),
                                          .name = QStringLiteral("Capital"),
                                          .parent = QString(),
                                          .alterId = 0}));
    ASSERT_EQ(ledgers.size(), 1);
    EXPECT_EQ(ledgers.front().name, QStringLiteral("Cash"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().name, QStringLiteral("Bolt"));
    ASSERT_EQ(vouchers.size(), 1);
    EXPECT_EQ(vouchers.front().date, QDate(2024, 4, 10));

    const QString company = QStringLiteral("A & B");
    // Built with the same functions that the source is expected to use. The comparison therefore
    // shows that each operation passes on its company, dates and alter id, and that one call sends
    // one request, while the exact wording of the envelopes is not checked here.
    const std::vector<std::string> expected{
        TallyXml::groupsRequest(company).toStdString(),
        TallyXml::ledgersRequest(company, 7).toStdString(),
        TallyXml::stockItemsRequest(company).toStdString(),
        TallyXml::vouchersRequest(company, QDate(2024, 4, 1), QDate(2024, 4, 30), 3).toStdString(),
    };
    EXPECT_EQ(tally.received(), expected);
}

// Unlike the connection test, the source does not turn failures into a result. Callers can tell a
// broken reply from an unreachable server by the type of the exception.
TEST(TallyHttpSourceTest, FailuresReachTheCallerUnchanged) {
    LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        // Neither element is closed, so the reply arrives with a good status and fails in the
        // parser.
        response.set_content("<ENVELOPE><LEDGER>", "text/xml");
    });
    TallyHttpSource source(TallyClient(server.url()), QStringLiteral("Acme"));
    EXPECT_THROW(static_cast<void>(runTask(source.ledgers())), ParseFailure);
    TallyHttpSource refused(TallyClient(testing_support::refusedUrl()), QStringLiteral("Acme"));
    EXPECT_THROW(static_cast<void>(runTask(refused.groups())), NetworkFailure);
}

} // namespace
