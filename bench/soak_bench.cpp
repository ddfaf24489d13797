// The agent left running: a controller signed in with the 2-minute automatic sync against both simulators
// (child processes, so that the figures are the agent's own), while a user enters a few vouchers in Tally
// every minute and the service's web page asks for a sync now and then. The timers run faster than the
// clock: one simulated minute lasts --minute-ms milliseconds, so that a simulated week passes in minutes.
// Prints the agent's RSS, open file descriptors, threads and the size of its settings store at the start,
// at the end of every simulated day and at the end, and the vouchers that reached the service against
// those entered.

#include "agent_bench_main.h"
#include "child_process.h"
#include "process_status.h"
#include "run_task.h"

#include "api/kovra_json.h"
#include "app/app_controller.h"
#include "app/settings_store.h"
#include "common/http_client.h"
#include "tally/tally_client.h"
#include "tally/tally_xml.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace bench_support;
using namespace std::chrono_literals;

const char* const usage =
    "[--days N] [--minute-ms N] [--per-minute N] [--web-every N]\n"
    "  --days        simulated days (1)\n"
    "  --minute-ms   real milliseconds of one simulated minute (40; 85 runs a week in 15 min)\n"
    "  --per-minute  vouchers entered in Tally every simulated minute (2)\n"
    "  --web-every   simulated minutes between two sync requests of the web page (45)";

const QString companyName = QStringLiteral("Kovra Demo Traders");

struct Options {
    int days = 1;
    int minuteMs = 40;
    int perMinute = 2;
    int webEvery = 45;
};

std::optional<Options> readOptions(int argc, char** argv) {
    Options options;
    if (!readSizes(argc, argv,
                   {{"--days", &options.days},
                    {"--minute-ms", &options.minuteMs},
                    {"--per-minute", &options.perMinute},
                    {"--web-every", &options.webEvery}})) {
        return std::nullopt;
    }
    return options;
}

int openDescriptors() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

int threads() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:")) {
            return line.mid(8).trimmed().toInt();
        }
    }
    return -1;
}

// The settings store with its write-ahead log, as it lies on disk.
qint64 storeBytes(const QString& path) {
    qint64 bytes = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        bytes += QFileInfo(path + suffix).size();
    }
    return bytes;
}

struct Sample {
    QString when;
    double rssMb = 0;
    int fds = 0;
    int threads = 0;
    qint64 storeBytes = 0;
    qint64 entered = 0;
    qint64 arrived = 0;
    qint64 runs = 0;
};

Task<Json> stateOf(HttpClient* http, QUrl url) {
    const HttpReply reply = co_await http->get(std::move(url), {}, 60s, qint64(1) << 30);
    co_return Json::parse(reply.body.toStdString());
}

Task<> post(HttpClient* http, QUrl url, QByteArray body) {
    const QList<HttpHeader> headers{{"Content-Type", "application/json"}};
    co_await http->post(std::move(url), headers, std::move(body), 60s, 1 << 20);
}

// The vouchers the soak entered that the service holds for the company.
qint64 arrivedOf(const Json& state) {
    qint64 arrived = 0;
    for (const Json& company : state["companies"]) {
        for (const Json& voucher : company["vouchers"]) {
            arrived += voucher.dump().find("Soak receipt ") != std::string::npos;
        }
    }
    return arrived;
}

std::optional<qint64> companyIdOf(const Json& state) {
    for (const Json& company : state["companies"]) {
        if (company.value("name", std::string()) == companyName.toStdString()) {
            return company["id"].get<qint64>();
        }
    }
    return std::nullopt;
}

// A party of the company to take receipts from: the first ledger under Sundry Debtors.
Task<QString> customerOf(QString tallyUrl) {
    TallyClient tally(tallyUrl);
    const QByteArray reply = co_await tally.request(TallyXml::ledgersRequest(companyName, 0));
    for (const TallyLedger& ledger : TallyXml::parseLedgers(reply)) {
        if (ledger.parent == QLatin1String("Sundry Debtors")) {
            co_return ledger.name;
        }
    }
    throw std::runtime_error("the company has no customer");
}

// One voucher entered in Tally, as a user enters it; true when Tally took it.
Task<bool> enterReceipt(TallyClient* tally, QString customer, qint64 number) {
    const QString envelope = TallyXml::createVoucherRequest(
        companyName, BillAmounts{}, QDate(2026, 12, 1 + static_cast<int>(number % 28)),
        QStringLiteral("Cash"), QStringLiteral("Soak receipt %1").arg(number), customer,
        100.0 + static_cast<double>(number % 900), QStringLiteral("Receipt"));
    const QByteArray reply = co_await tally->request(envelope);
    co_return !TallyXml::importRefusal(reply);
}

Task<int> soak(Options options) {
    const int tallyPort = freePort();
    Child tallySim(QStringLiteral("tally-sim"), QStringLiteral(TALLY_SIM_PROGRAM),
                   {QStringLiteral("--port"), QString::number(tallyPort), QStringLiteral("--demo")});
    const int servicePort = freePort();
    Child serviceSim(QStringLiteral("kovra-sim"), QStringLiteral(KOVRA_SIM_PROGRAM),
                     {QStringLiteral("--port"), QString::number(servicePort), QStringLiteral("--demo")});
    if (!tallySim.start(30s) || !serviceSim.start(30s)) {
        co_return 1;
    }
    const QString tallyUrl = QStringLiteral("http://127.0.0.1:%1").arg(tallyPort);
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(servicePort);
    HttpClient http;
    // One way, so that every voucher entered goes to the service rather than waiting for approval.
    co_await post(&http, QUrl(serviceUrl + QStringLiteral("/sim/two-way")),
                  R"({"firm": "Kovra Demo Traders", "on": false})");

    QTemporaryDir folder;
    const QString storePath = folder.filePath(QStringLiteral("settings.sqlite"));
    std::unique_ptr<SettingsStore> store = co_await SettingsStore::open(storePath);
    AppController controller(*store);
    controller.setUpdateSource(std::nullopt);
    const std::chrono::milliseconds minute(options.minuteMs);
    controller.setTimerPeriods({.minute = minute, .poll = minute, .update = minute * 24 * 60});
    controller.setTallyUrl(tallyUrl);
    controller.setInterval(2);
    co_await controller.signIn(serviceUrl, QStringLiteral("demo"), QStringLiteral("demo"));
    while (controller.tasksInFlight() > 0) {
        co_await QCoro::sleepFor(20ms);
    }
    if (!controller.signedIn() || !controller.selected()) {
        std::fprintf(stderr, "not signed in with the company: %s\n",
                     qPrintable(controller.message().value_or(QStringLiteral("no company"))));
        co_return 1;
    }
    // The first sync, the whole year, before the clock starts: what the agent holds from then on is what
    // the soak measures.
    co_await controller.syncNow();
    const std::optional<qint64> companyId =
        companyIdOf(co_await stateOf(&http, QUrl(serviceUrl + "/sim/state")));
    if (!companyId) {
        std::fprintf(stderr, "the company was not registered\n");
        co_return 1;
    }
    const QString customer = co_await customerOf(tallyUrl);
    TallyClient tally(tallyUrl);

    // The vouchers each run reports the service took; the service's own count is read once, at the end, so
    // that the bench's reading of its whole state is not counted as the agent's memory.
    qint64 runs = 0;
    qint64 reported = 0;
    qint64 lastSerial = 0;
    const QMetaObject::Connection listener = QObject::connect(&controller, &AppController::runFinished, [&] {
        const std::optional<background::RunEnd>& end = controller.lastRunEnd();
        if (end && end->serial != lastSerial) {
            lastSerial = end->serial;
            ++runs;
            if (end->outcome != background::RunOutcome::skipped &&
                end->outcome != background::RunOutcome::refused && controller.lastSummary()) {
                reported += controller.lastSummary()->vouchers;
            }
        }
    });
    qint64 entered = 0;
    qint64 refused = 0;
    QList<Sample> samples;
    const auto sample = [&](QString when, qint64 arrived) {
        malloc_trim(0);
        samples.append(Sample{.when = std::move(when),
                              .rssMb = statusMb(QStringLiteral("self"), "VmRSS"),
                              .fds = openDescriptors(),
                              .threads = threads(),
                              .storeBytes = storeBytes(storePath),
                              .entered = entered,
                              .arrived = arrived,
                              .runs = runs});
        const Sample& s = samples.last();
        std::printf("%-8s RSS %7.1f MB  fds %4d  threads %3d  store %9lld B  entered %6lld  taken %6lld  "
                    "runs %5lld\n",
                    qPrintable(s.when), s.rssMb, s.fds, s.threads, static_cast<long long>(s.storeBytes),
                    static_cast<long long>(s.entered), static_cast<long long>(s.arrived),
                    static_cast<long long>(s.runs));
        std::fflush(stdout);
    };
    sample(QStringLiteral("start"), 0);

    QElapsedTimer wall;
    wall.start();
    const qint64 minutesPerDay = 24 * 60;
    for (int day = 1; day <= options.days; ++day) {
        for (qint64 minuteOfDay = 0; minuteOfDay < minutesPerDay; ++minuteOfDay) {
            const qint64 simulated = (day - 1) * minutesPerDay + minuteOfDay;
            for (int voucher = 0; voucher < options.perMinute; ++voucher) {
                if (co_await enterReceipt(&tally, customer, entered + refused)) {
                    ++entered;
                } else {
                    ++refused;
                }
            }
            if (simulated % options.webEvery == options.webEvery - 1) {
                co_await post(&http, QUrl(serviceUrl + "/sim/sync-request"),
                              QByteArray("{\"companyId\": ") + QByteArray::number(*companyId) + "}");
            }
            // The rest of the simulated minute passes on the event loop, the agent's timers firing in it.
            const qint64 due = (simulated + 1) * options.minuteMs;
            if (due > wall.elapsed()) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(due - wall.elapsed()));
            }
        }
        // Measured between two runs, as every other figure is, so that a run's buffers in flight are not
        // counted as growth.
        while (controller.syncing() || controller.tasksInFlight() > 0) {
            co_await QCoro::sleepFor(5ms);
        }
        sample(QStringLiteral("day %1").arg(day), reported);
    }
    // Whatever was entered in the last minutes arrives with the next run.
    while (controller.syncing() || controller.tasksInFlight() > 0) {
        co_await QCoro::sleepFor(20ms);
    }
    co_await controller.syncNow();
    sample(QStringLiteral("end"), reported);
    const qint64 arrived = arrivedOf(co_await stateOf(&http, QUrl(serviceUrl + "/sim/state")));
    QObject::disconnect(listener);
    controller.signOut();

    std::printf("\nsimulated %d day(s) in %.0f s of wall time (%d ms a simulated minute)\n", options.days,
                static_cast<double>(wall.elapsed()) / 1000.0, options.minuteMs);
    std::printf("vouchers entered %lld, refused by Tally %lld, arrived at the service %lld\n",
                static_cast<long long>(entered), static_cast<long long>(refused),
                static_cast<long long>(arrived));
    std::printf("sync runs ended %lld (a run every 2 simulated minutes would be %lld)\n",
                static_cast<long long>(runs), static_cast<long long>(options.days * minutesPerDay / 2));
    if (samples.size() > 2) {
        const Sample& first = samples.at(1);
        const Sample& last = samples.last();
        std::printf("after day 1: RSS %+.1f %%, fds %+d, threads %+d, store %+lld B\n",
                    100.0 * (last.rssMb - first.rssMb) / first.rssMb, last.fds - first.fds,
                    last.threads - first.threads, static_cast<long long>(last.storeBytes - first.storeBytes));
    }
    co_return arrived == entered ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return agentBenchMain(argc, argv, "soak_bench", usage, readOptions, [](const Options& options) {
        return testing_support::runTask(soak(options), std::chrono::hours(24 * 8));
    });
}
