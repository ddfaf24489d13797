// The time a batch of 50 vouchers spends on its way to the service and back: the same upsert posted again
// and again to kovra-sim, over HTTP and over HTTPS, on bare loopback and through a proxy that adds a round
// trip. What is neither the agent's CPU nor the service's is waiting; through the proxy, the round trip
// itself is waiting that no client can save, so the rest is shown beside it. Measured, never asserted.
#include "agent_bench_main.h"
#include "child_process.h"
#include "run_task.h"

#include "api/kovra_api.h"
#include "api/kovra_json.h"
#include "api/kovra_records.h"
#include "common/http_client.h"
#include "tally/tally_xml.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/simulator.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

using bench_support::Child;
using bench_support::freePort;
using bench_support::processCpuSeconds;
using bench_support::selfCpuSeconds;

// The firm of kovra-sim's demo seed: the company must carry its name for the firm check to pass.
const QString companyName = QStringLiteral("Kovra Demo Traders");
constexpr int batchSize = 50;

struct Options {
    int batches = 40;
    int roundTripMs = 20;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    const bool read = bench_support::readSizes(
        argc, argv, {{"--batches", &options.batches}, {"--round-trip-ms", &options.roundTripMs}});
    return read ? std::optional(options) : std::nullopt;
}

// The records of one batch as a sync run sends them: 50 vouchers of a generated month.
QList<Json> batchRecords() {
    tallysim::GeneratorOptions generator;
    generator.seed = 2026;
    generator.name = companyName.toStdString();
    generator.vouchersPerMonth = 200;
    generator.months = 1;
    tallysim::Simulator sim;
    sim.addCompany(tallysim::generateCompany(generator));
    const QString request = TallyXml::vouchersRequest(companyName, QDate(2026, 4, 1), QDate(2026, 4, 30), 0);
    const QList<TallyVoucher> vouchers =
        TallyXml::parseVouchers(QByteArray::fromStdString(sim.handle("/", request.toStdString()).body));
    QList<Json> records;
    for (const TallyVoucher& voucher : vouchers.mid(0, batchSize)) {
        records.append(kovra_records::voucher(voucher));
    }
    return records;
}

// How the agent reaches the service in one measurement.
struct Route {
    const char* name;
    bool tls;
    bool addedRoundTrip;
};

struct BatchFigures {
    double wallMs = 0;
    double agentCpuMs = 0;
    double serviceCpuMs = 0;
};

Task<BatchFigures> timeBatches(KovraApi* api, qint64 servicePid, QList<Json> records, int batches) {
    co_await api->login(QStringLiteral("demo"), QStringLiteral("demo"));
    const TallyCompany company{
        .name = companyName, .guid = QStringLiteral("transport-bench"), .startingFrom = QDate(2026, 4, 1)};
    const qint64 companyId = (co_await api->registerCompany(company)).companyId;
    const qint64 runId = co_await api->runStart(companyId);
    // The first batch opens the connection, as the first of a run's batches does; it is not counted.
    (void)co_await api->upsert(UpsertKind::voucher, companyId, runId, records);
    const double agentBefore = selfCpuSeconds();
    const double serviceBefore = processCpuSeconds(servicePid);
    QElapsedTimer wall;
    wall.start();
    for (int batch = 0; batch < batches; ++batch) {
        (void)co_await api->upsert(UpsertKind::voucher, companyId, runId, records);
    }
    const double each = 1000.0 / batches;
    co_return BatchFigures{.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6 / batches,
                           .agentCpuMs = (selfCpuSeconds() - agentBefore) * each,
                           .serviceCpuMs = (processCpuSeconds(servicePid) - serviceBefore) * each};
}

std::unique_ptr<HttpClient> trustingClient() {
    auto http = std::make_unique<HttpClient>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QStringLiteral(QUILLSET_TEST_TLS_DIR "/ca.pem")));
    http->setTlsConfiguration(tls);
    return http;
}

std::optional<BatchFigures> measureRoute(const Route& route, const Options& options,
                                         const QList<Json>& records) {
    const int servicePort = freePort();
    QStringList arguments{QStringLiteral("--demo"), QStringLiteral("--port"), QString::number(servicePort)};
    if (route.tls) {
        arguments << QStringLiteral("--tls-cert") << QStringLiteral(QUILLSET_TEST_TLS_DIR "/server.pem")
                  << QStringLiteral("--tls-key") << QStringLiteral(QUILLSET_TEST_TLS_DIR "/server.key");
    }
    Child service(QStringLiteral("kovra-sim"), QStringLiteral(KOVRA_SIM_PROGRAM), arguments);
    if (servicePort == 0 || !service.start(std::chrono::seconds(30))) {
        return std::nullopt;
    }
    int port = servicePort;
    std::optional<Child> proxy;
    if (route.addedRoundTrip) {
        port = freePort();
        proxy.emplace(QStringLiteral("delaying_proxy"), QStringLiteral(DELAYING_PROXY_PROGRAM),
                      QStringList{QStringLiteral("--port"), QString::number(port),
                                  QStringLiteral("--to-port"), QString::number(servicePort),
                                  QStringLiteral("--one-way-ms"), QString::number(options.roundTripMs / 2)});
        if (port == 0 || !proxy->start(std::chrono::seconds(10))) {
            return std::nullopt;
        }
    }
    const QString scheme = route.tls ? QStringLiteral("https") : QStringLiteral("http");
    KovraApi api(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port), trustingClient());
    return testing_support::runTask(timeBatches(&api, service.pid(), records, options.batches),
                                    std::chrono::minutes(10));
}

int benchmarkTransport(const Options& options) {
    const QList<Json> records = batchRecords();
    const QByteArray body = kovra_json::serialized(KovraApi::upsertBody(UpsertKind::voucher, 1, 1, records));
    std::printf("Upsert of %d vouchers, body %.1f KB, %d batches a route, added round trip %d ms\n\n",
                batchSize, static_cast<double>(body.size()) / 1024.0, options.batches, options.roundTripMs);
    std::printf("  %-24s%10s%12s%14s%12s%10s%16s%10s\n", "", "wall, ms", "agent CPU", "kovra-sim CPU",
                "waiting", "share", "past the trip", "share");
    const Route routes[] = {{"HTTP", false, false},
                            {"HTTPS", true, false},
                            {"HTTP + round trip", false, true},
                            {"HTTPS + round trip", true, true}};
    for (const Route& route : routes) {
        const std::optional<BatchFigures> figures = measureRoute(route, options, records);
        if (!figures) {
            return 1;
        }
        const double waiting = figures->wallMs - figures->agentCpuMs - figures->serviceCpuMs;
        const double beyond = waiting - (route.addedRoundTrip ? options.roundTripMs : 0);
        std::printf("  %-24s%10.2f%12.2f%14.2f%12.2f%9.0f%%%16.2f%9.0f%%\n", route.name, figures->wallMs,
                    figures->agentCpuMs, figures->serviceCpuMs, waiting, 100.0 * waiting / figures->wallMs,
                    beyond, 100.0 * beyond / figures->wallMs);
        std::fflush(stdout);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench_support::agentBenchMain(argc, argv, "transport_bench", "[--batches N] [--round-trip-ms N]",
                                         parseOptions, benchmarkTransport);
}
