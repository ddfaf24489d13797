// Oversized replies of each kind the agent reads, served on loopback with bodies made as they are sent: a
// Tally reply announced at 1.5 GiB, a chunked Tally reply of 2 GiB, a chunked service reply of 1 GiB and a
// chunked update descriptor of 100 MiB, and for scale a Tally reply of 512 MiB that is within its limit.
// Each is read by a fresh child process with the agent's real default limits, so that its peak memory
// (VmHWM) is the agent's own, beside a child that does nothing. Measured and printed, never asserted.
#include "generated_body.h"
#include "loopback_server.h"
#include "process_status.h"
#include "run_task.h"
#include "tls_server.h"

#include "api/kovra_api.h"
#include "app/update_check.h"
#include "common/failures.h"
#include "tally/tally_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using testing_support::Framing;
using testing_support::GeneratedBody;

constexpr std::int64_t mebibyte = std::int64_t(1) << 20;
constexpr std::int64_t gibibyte = std::int64_t(1) << 30;

// What the child reads, one kind of reply each.
enum class Reader { nothing, tally, service, descriptor };

struct Scenario {
    const char* name;
    Reader reader;
    GeneratedBody body;
    Framing framing;
};

const std::string signInReply =
    R"({"status":1,"sessionToken":"bench-token","data":{"firm_name":"Bench Traders","billing_account_id":1}})";

Task<QString> readTally(QString url) {
    TallyClient client(url);
    try {
        const QByteArray reply = co_await client.request(TallyClient::companiesRequest);
        co_return QStringLiteral("taken, %1 bytes").arg(reply.size());
    } catch (const std::exception& failure) {
        co_return failureText(failure);
    }
}

Task<QString> readService(QString url) {
    KovraApi api(url);
    try {
        co_await api.login(QStringLiteral("bench"), QStringLiteral("bench"));
        co_await api.post(QStringLiteral("/account/tally/run/start"), Json::object());
        co_return QStringLiteral("taken");
    } catch (const std::exception& failure) {
        co_return failureText(failure);
    }
}

// The check never fails; what it met is only in the diagnostic log.
Task<QString> readDescriptor(QString url) {
    const std::optional<Update> update = co_await checkForUpdate(
        UpdateSource{.descriptorUrl = QUrl(url), .tls = testing_support::trustingTheTestAuthority()});
    co_return update ? QStringLiteral("offered") : QStringLiteral("no update offered");
}

Task<QString> readWith(Reader reader, QString url) {
    switch (reader) {
    case Reader::tally:
        co_return co_await readTally(std::move(url));
    case Reader::service:
        co_return co_await readService(std::move(url));
    case Reader::descriptor:
        co_return co_await readDescriptor(std::move(url));
    case Reader::nothing:
        break;
    }
    co_return QStringLiteral("nothing read");
}

// The child: reads one reply and prints its wall time, its peak RSS and what it made of the reply.
int runChild(Reader reader, const QString& url) {
    QElapsedTimer clock;
    clock.start();
    const QString outcome = testing_support::runTask(readWith(reader, url), std::chrono::minutes(10));
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.3f %.1f %s\n", seconds, bench_support::statusMb(QStringLiteral("self"), "VmHWM"),
                outcome.toUtf8().constData());
    return 0;
}

struct ChildFigures {
    double seconds = -1;
    double peakMb = -1;
    QString outcome;
};

ChildFigures runInChild(Reader reader, const QString& url) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::number(static_cast<int>(reader)), url});
    child.waitForFinished(15 * 60 * 1000);
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.size() < 3) {
        return {.outcome = QStringLiteral("child printed: ") + line};
    }
    return {.seconds = words[0].toDouble(), .peakMb = words[1].toDouble(), .outcome = words.mid(2).join(' ')};
}

// Serves the scenario's body on loopback (over TLS for the descriptor, as the check asks only over HTTPS)
// and reads it in a child.
ChildFigures measure(const Scenario& scenario) {
    const auto serve = [&scenario](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/ca/login") {
            response.set_content(signInReply, "application/json");
            return;
        }
        testing_support::serveGenerated(response, scenario.body, scenario.framing);
    };
    if (scenario.reader == Reader::descriptor) {
        testing_support::TlsServer server(serve);
        return runInChild(scenario.reader, server.url(QStringLiteral("/downloads/quillset/latest.json")));
    }
    testing_support::LoopbackServer server(serve);
    return runInChild(scenario.reader, server.url());
}

const char* framingName(Framing framing) {
    switch (framing) {
    case Framing::announced:
        return "announced";
    case Framing::chunked:
        return "chunked";
    case Framing::unannounced:
        return "unannounced";
    }
    return "";
}

int runParent() {
    const std::string digest(64, 'a');
    const Scenario scenarios[] = {
        {"Tally reply within its limit", Reader::tally,
         GeneratedBody{.head = "<ENVELOPE><BODY><DATA><COLLECTION>",
                       .filler = ' ',
                       .tail = "</COLLECTION></DATA></BODY></ENVELOPE>",
                       .size = gibibyte / 2},
         Framing::announced},
        {"Tally reply", Reader::tally,
         GeneratedBody{.head = "<ENVELOPE><BODY><DATA><COLLECTION>",
                       .filler = ' ',
                       .tail = "</COLLECTION></DATA></BODY></ENVELOPE>",
                       .size = gibibyte * 3 / 2},
         Framing::announced},
        {"Tally reply", Reader::tally,
         GeneratedBody{.head = "<ENVELOPE><BODY><DATA><COLLECTION>",
                       .filler = ' ',
                       .tail = "</COLLECTION></DATA></BODY></ENVELOPE>",
                       .size = gibibyte * 2},
         Framing::chunked},
        {"service reply", Reader::service,
         GeneratedBody{
             .head = R"({"status":0,"message":")", .filler = 'x', .tail = R"("})", .size = gibibyte},
         Framing::chunked},
        {"update descriptor", Reader::descriptor,
         GeneratedBody{.head =
                           R"({"version":"9.0.0","url":"setup.exe","sha256":")" + digest + R"(","notes":")",
                       .filler = 'x',
                       .tail = R"("})",
                       .size = mebibyte * 100},
         Framing::chunked},
    };
    const ChildFigures baseline = runInChild(Reader::nothing, QString());
    std::printf("Oversized replies, each read by a fresh child with the agent's default limits\n");
    std::printf("  %-50s %9s %12s %8s   %s\n", "reply", "wall s", "peak RSS MB", "x idle", "outcome");
    std::printf("  %-50s %9.3f %12.1f %8s   %s\n", "baseline: a child that reads nothing", baseline.seconds,
                baseline.peakMb, "1.0", baseline.outcome.toUtf8().constData());
    for (const Scenario& scenario : scenarios) {
        const ChildFigures figures = measure(scenario);
        const std::string label = std::string(scenario.name) + ", " +
                                  std::to_string(scenario.body.size / mebibyte) + " MiB " +
                                  framingName(scenario.framing);
        std::printf("  %-50s %9.3f %12.1f %8.1f   %s\n", label.c_str(), figures.seconds, figures.peakMb,
                    baseline.peakMb > 0 ? figures.peakMb / baseline.peakMb : 0.0,
                    figures.outcome.toUtf8().constData());
    }
    std::printf("Limits: Tally %lld MiB, service %lld MiB, update descriptor %lld MiB\n",
                static_cast<long long>(TallyClient::defaultMaxBytes / mebibyte),
                static_cast<long long>(KovraApi::replyMaxBytes / mebibyte),
                static_cast<long long>(UpdateSource::defaultMaxBytes / mebibyte));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--child") {
        return runChild(static_cast<Reader>(std::stoi(argv[2])), QString::fromUtf8(argv[3]));
    }
    return runParent();
}
