// A whole sync of a generated company through the real AppController, against tally-sim and kovra-sim
// started as child processes on loopback: a full first run and an incremental second run with two-way
// sync off, then a run of the same year under two-way sync against a fresh service, with the last month's
// vouchers new to staging so that they are proposed for approval. The agent's figures are this process's
// own, the simulators' are read from their /proc entries, so that each side's cost can be told apart.
// Measured and printed, never asserted.
#include "agent_bench_main.h"
#include "child_process.h"
#include "process_status.h"
#include "run_task.h"

#include "api/kovra_json.h"
#include "app_controller.h"
#include "common/http_client.h"
#include "settings_store.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using bench_support::Child;
using bench_support::freePort;
using bench_support::processCpuSeconds;
using bench_support::resetPeak;
using bench_support::selfCpuSeconds;
using bench_support::statusMb;

// The firm of kovra-sim's demo seed: the company must carry its name for the firm check to pass.
const QString companyName = QStringLiteral("Kovra Demo Traders");

struct Options {
    int vouchersPerMonth = 20000;
    int months = 12;
    int ledgers = 400;
    // The round trip added between the agent and the service, in ms; none when 0.
    int roundTripMs = 0;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    const bool read = bench_support::readSizes(argc, argv,
                                               {{"--vouchers-per-month", &options.vouchersPerMonth},
                                                {"--months", &options.months},
                                                {"--ledgers", &options.ledgers},
                                                {"--round-trip-ms", &options.roundTripMs}});
    return read ? std::optional(options) : std::nullopt;
}

// A time the event loop was blocked for over 50 ms: when it ended, for how long, and the log line last
// added by then.
struct Stall {
    double atSeconds = 0;
    double ms = 0;
    QString after;
};

// A 10 ms timer on the event loop notes how late it fires: the worst lateness is the longest the main
// thread was blocked. The log line last added when the worst stall ended tells which step held it.
class LatenessProbe {
public:
    explicit LatenessProbe(const AppController& controller)
        : controller(controller) {
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        clock.start();
        timer.start();
    }
    [[nodiscard]] double worstMs() const { return worst; }
    [[nodiscard]] double worstAtSeconds() const { return worstAt; }
    [[nodiscard]] const QString& worstAfter() const { return worstLine; }
    [[nodiscard]] const QList<Stall>& longStalls() const { return stalls; }

private:
    void tick() {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double lateness = now - last - 10.0;
        last = now;
        const QString lastLine = controller.log().isEmpty() ? QString() : controller.log().last();
        if (lateness > 50.0) {
            stalls.append({now / 1000.0, lateness, lastLine});
        }
        if (lateness > worst) {
            worst = lateness;
            worstAt = now / 1000.0;
            worstLine = lastLine;
        }
    }

    const AppController& controller;
    QTimer timer;
    QElapsedTimer clock;
    double last = 0;
    double worst = 0;
    double worstAt = 0;
    QString worstLine;
    QList<Stall> stalls;
};

struct SideFigures {
    double cpuSeconds = 0;
    double peakMb = 0;
};

struct RunFigures {
    double wallSeconds = 0;
    SideFigures agent;
    double agentRssAfterMb = 0;
    double agentRssTrimmedMb = 0;
    SideFigures tally;
    SideFigures service;
    double worstStallMs = 0;
    double worstStallAtSeconds = 0;
    QString worstStallAfter;
    QList<Stall> longStalls;
    std::optional<SyncSummary> summary;
};

Task<> settle(const AppController& controller) {
    while (controller.tasksInFlight() > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

RunFigures measuredRun(AppController& controller, const Child& tally, const Child& service) {
    const QString self = QStringLiteral("self");
    for (const QString& pid : {self, tally.pidText(), service.pidText()}) {
        resetPeak(pid);
    }
    const double agentBefore = selfCpuSeconds();
    const double tallyBefore = processCpuSeconds(tally.pid());
    const double serviceBefore = processCpuSeconds(service.pid());
    RunFigures figures;
    QElapsedTimer wall;
    {
        LatenessProbe probe(controller);
        wall.start();
        testing_support::runTask(controller.syncNow(), std::chrono::hours(2));
        testing_support::runTask(settle(controller), std::chrono::minutes(5));
        figures.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        figures.worstStallMs = probe.worstMs();
        figures.worstStallAtSeconds = probe.worstAtSeconds();
        figures.worstStallAfter = probe.worstAfter();
        figures.longStalls = probe.longStalls();
    }
    figures.agent = {selfCpuSeconds() - agentBefore, statusMb(self, "VmHWM")};
    figures.agentRssAfterMb = statusMb(self, "VmRSS");
    // glibc keeps freed memory in its arenas; what is left after handing it back is what the agent holds.
    malloc_trim(0);
    figures.agentRssTrimmedMb = statusMb(self, "VmRSS");
    figures.tally = {processCpuSeconds(tally.pid()) - tallyBefore, statusMb(tally.pidText(), "VmHWM")};
    figures.service = {processCpuSeconds(service.pid()) - serviceBefore,
                       statusMb(service.pidText(), "VmHWM")};
    figures.summary = controller.lastSummary();
    return figures;
}

// A run as the table heads it.
struct NamedRun {
    const char* name;
    RunFigures figures;
};

// The figures that have a target, each beside it.
template <typename Row>
void printTargets(const Row& row, double thousands) {
    std::printf("\n  %-44s\n", "against the targets:");
    row("agent CPU per 1,000 vouchers, ms (35)", "%16.1f",
        [&](const RunFigures& r) { return 1000.0 * r.agent.cpuSeconds / thousands; });
    row("agent peak RSS during the run, MB (200)", "%16.0f",
        [](const RunFigures& r) { return r.agent.peakMb; });
    row("wall time, s (1.5 x the CPU of all three)", "%16.2f",
        [](const RunFigures& r) { return r.wallSeconds; });
    row("  1.5 x the CPU of all three, s", "%16.2f", [](const RunFigures& r) {
        return 1.5 * (r.agent.cpuSeconds + r.tally.cpuSeconds + r.service.cpuSeconds);
    });
}

void printTable(const QList<NamedRun>& named, qint64 vouchers) {
    QList<RunFigures> runs;
    for (const NamedRun& each : named) {
        runs.append(each.figures);
    }
    const double thousands = static_cast<double>(vouchers) / 1000.0;
    const auto row = [&](const char* label, const char* format, auto value) {
        std::printf("  %-44s", label);
        for (const RunFigures& run : runs) {
            std::printf(format, value(run));
        }
        std::printf("\n");
    };
    std::printf("\n  %-44s", "");
    for (const NamedRun& each : named) {
        std::printf("%16s", each.name);
    }
    std::printf("\n");
    row("wall time, s", "%16.2f", [](const RunFigures& r) { return r.wallSeconds; });
    row("agent CPU, s (user+sys)", "%16.2f", [](const RunFigures& r) { return r.agent.cpuSeconds; });
    row("agent CPU per 1,000 vouchers, s", "%16.4f",
        [&](const RunFigures& r) { return r.agent.cpuSeconds / thousands; });
    row("agent peak RSS during the run, MB", "%16.0f", [](const RunFigures& r) { return r.agent.peakMb; });
    row("agent RSS after the run, MB", "%16.0f", [](const RunFigures& r) { return r.agentRssAfterMb; });
    row("  after malloc_trim, MB", "%16.0f", [](const RunFigures& r) { return r.agentRssTrimmedMb; });
    row("longest event-loop stall, ms", "%16.1f", [](const RunFigures& r) { return r.worstStallMs; });
    row("  at, s into the run", "%16.2f", [](const RunFigures& r) { return r.worstStallAtSeconds; });
    row("stalls over 50 ms", "%16lld",
        [](const RunFigures& r) { return static_cast<long long>(r.longStalls.size()); });
    row("tally-sim CPU, s", "%16.2f", [](const RunFigures& r) { return r.tally.cpuSeconds; });
    row("tally-sim peak RSS during the run, MB", "%16.0f",
        [](const RunFigures& r) { return r.tally.peakMb; });
    row("kovra-sim CPU, s", "%16.2f", [](const RunFigures& r) { return r.service.cpuSeconds; });
    row("kovra-sim peak RSS during the run, MB", "%16.0f",
        [](const RunFigures& r) { return r.service.peakMb; });
    row("agent CPU / simulators' CPU", "%16.2f", [](const RunFigures& r) {
        const double simulators = r.tally.cpuSeconds + r.service.cpuSeconds;
        return simulators > 0 ? r.agent.cpuSeconds / simulators : 0.0;
    });
    row("agent CPU / tally-sim CPU", "%16.2f", [](const RunFigures& r) {
        return r.tally.cpuSeconds > 0 ? r.agent.cpuSeconds / r.tally.cpuSeconds : 0.0;
    });
    row("agent CPU / kovra-sim CPU", "%16.2f", [](const RunFigures& r) {
        return r.service.cpuSeconds > 0 ? r.agent.cpuSeconds / r.service.cpuSeconds : 0.0;
    });
    printTargets(row, thousands);
    std::printf("\n");
    for (const NamedRun& each : named) {
        const RunFigures& run = each.figures;
        std::printf("  %s run summary: %s\n", each.name,
                    run.summary ? qPrintable(run.summary->text()) : "(no summary)");
        if (run.summary) {
            for (const QString& problem : run.summary->problems.mid(0, 5)) {
                std::printf("    - %s\n", qPrintable(problem));
            }
        }
        std::printf("  %s run, longest stall ended after the log line: %s\n", each.name,
                    qPrintable(run.worstStallAfter));
        for (const Stall& stall : run.longStalls.mid(0, 20)) {
            std::printf("    stall of %.0f ms at %.2f s, after: %s\n", stall.ms, stall.atSeconds,
                        qPrintable(stall.after));
        }
    }
}

// The highest MasterID of the company that tally-sim serves, from its state; absent when not told.
Task<std::optional<qint64>> lastMasterIdOf(int tallyPort) {
    HttpClient http;
    const QUrl state(QStringLiteral("http://127.0.0.1:%1/sim/state").arg(tallyPort));
    const HttpReply reply = co_await http.get(state, {}, std::chrono::seconds(30), qint64(1) << 20);
    const std::optional<SortedJson> parsed = kovra_json::parseSortedObject(reply.body);
    if (!parsed) {
        co_return std::nullopt;
    }
    co_return kovra_json::integerValue(
        kovra_json::member(kovra_json::member(*parsed, "companies")[0], "lastMasterId"));
}

const std::array<AppSettings::MemoryKind, 6> memoryKinds{
    AppSettings::MemoryKind::Receipts, AppSettings::MemoryKind::Payments, AppSettings::MemoryKind::Contras,
    AppSettings::MemoryKind::Journals, AppSettings::MemoryKind::Sales,    AppSettings::MemoryKind::Purchases};

// A controller with a settings store of its own, signed in to the service as demo with the company chosen.
struct BenchAgent {
    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppController> controller;

    BenchAgent(int tallyPort, int servicePort)
        : store(testing_support::runTask(
              SettingsStore::open(folder.filePath(QStringLiteral("settings.sqlite")))))
        , controller(std::make_unique<AppController>(*store)) {
        // The command line and the bench never look for updates.
        controller->setUpdateSource(std::nullopt);
        controller->setTallyUrl(QStringLiteral("http://127.0.0.1:%1").arg(tallyPort));
        testing_support::runTask(controller->signIn(QStringLiteral("http://127.0.0.1:%1").arg(servicePort),
                                                    QStringLiteral("demo"), QStringLiteral("demo")));
        testing_support::runTask(settle(*controller), std::chrono::minutes(5));
    }

    // Signed in with a company chosen; says why not otherwise.
    [[nodiscard]] bool ready() const {
        if (!controller->signedIn() || !controller->selected()) {
            std::fprintf(stderr, "not ready to sync: %s\n",
                         qPrintable(controller->message().value_or(QStringLiteral("no company"))));
            return false;
        }
        return true;
    }

    void seedMemories(const QString& stored) {
        AppSettings settings(*store);
        for (const AppSettings::MemoryKind kind : memoryKinds) {
            settings.setMemory(kind, controller->selected()->guid, stored);
        }
    }

    [[nodiscard]] qint64 storedMemoryBytes() const {
        AppSettings settings(*store);
        qint64 bytes = 0;
        for (const AppSettings::MemoryKind kind : memoryKinds) {
            bytes += settings.memory(kind, controller->selected()->guid).toUtf8().size();
        }
        return bytes;
    }
};

// The port the agent reaches a service at: its own, or, with a round trip to add, that of a delaying proxy
// started before it. Absent, with the reason printed, when the proxy does not start.
std::optional<int> agentPort(int servicePort, int roundTripMs, std::unique_ptr<Child>& proxy) {
    if (roundTripMs == 0) {
        return servicePort;
    }
    const int port = freePort();
    proxy = std::make_unique<Child>(QStringLiteral("delaying_proxy"), QStringLiteral(DELAYING_PROXY_PROGRAM),
                                    QStringList{QStringLiteral("--port"), QString::number(port),
                                                QStringLiteral("--to-port"), QString::number(servicePort),
                                                QStringLiteral("--one-way-ms"),
                                                QString::number(roundTripMs / 2)});
    if (port == 0 || !proxy->start(std::chrono::seconds(10))) {
        return std::nullopt;
    }
    return port;
}

int benchmarkSync(const Options& options) {
    const int tallyPort = freePort();
    const int servicePort = freePort();
    if (tallyPort == 0 || servicePort == 0) {
        std::fprintf(stderr, "no free loopback port\n");
        return 1;
    }
    const auto number = [](int value) { return QString::number(value); };
    Child tally(QStringLiteral("tally-sim"), QStringLiteral(TALLY_SIM_PROGRAM),
                {QStringLiteral("--generate"), QStringLiteral("2026"), QStringLiteral("--ledgers"),
                 number(options.ledgers), QStringLiteral("--vouchers-per-month"),
                 number(options.vouchersPerMonth), QStringLiteral("--months"), number(options.months),
                 QStringLiteral("--name"), companyName, QStringLiteral("--port"), number(tallyPort)});
    Child service(QStringLiteral("kovra-sim"), QStringLiteral(KOVRA_SIM_PROGRAM),
                  {QStringLiteral("--demo"), QStringLiteral("--port"), number(servicePort)});
    QElapsedTimer generation;
    generation.start();
    if (!service.start(std::chrono::seconds(30)) || !tally.start(std::chrono::minutes(20))) {
        return 1;
    }
    const qint64 vouchers = static_cast<qint64>(options.vouchersPerMonth) * options.months;
    std::printf("Company \"%s\": %d ledgers, %d vouchers a month for %d months (%lld vouchers); simulators "
                "ready in %.1f s (tally-sim pid %lld on port %d, kovra-sim pid %lld on port %d)\n",
                qPrintable(companyName), options.ledgers, options.vouchersPerMonth, options.months,
                static_cast<long long>(vouchers), static_cast<double>(generation.elapsed()) / 1000.0,
                static_cast<long long>(tally.pid()), tallyPort, static_cast<long long>(service.pid()),
                servicePort);
    std::fflush(stdout);

    const std::optional<qint64> lastMasterId = testing_support::runTask(lastMasterIdOf(tallyPort));
    if (!lastMasterId) {
        std::fprintf(stderr, "tally-sim did not tell its last MasterID\n");
        return 1;
    }

    std::unique_ptr<Child> proxy;
    const std::optional<int> servicePortSeen = agentPort(servicePort, options.roundTripMs, proxy);
    if (!servicePortSeen) {
        return 1;
    }
    if (options.roundTripMs > 0) {
        std::printf("The agent reaches kovra-sim through a proxy that adds a round trip of %d ms\n",
                    options.roundTripMs);
    }

    // One way: the firm's two-way sync is off, so every voucher is upserted.
    BenchAgent oneWay(tallyPort, *servicePortSeen);
    if (!oneWay.ready()) {
        return 1;
    }
    testing_support::runTask(oneWay.controller->setTwoWay(false));
    QList<NamedRun> runs;
    for (const char* name : {"one-way full", "one-way incr."}) {
        runs.append({name, measuredRun(*oneWay.controller, tally, service)});
        std::printf("Run \"%s\" done in %.1f s\n", name, runs.last().figures.wallSeconds);
        std::fflush(stdout);
        if (!tally.running() || !service.running()) {
            std::fprintf(stderr, "a simulator ended during the run\n");
            return 1;
        }
    }

    // Two way, against a service that has not seen the company: the memories count the vouchers up to the
    // last month as older than staging, so the last month's are proposed and the rest are upserted.
    const int freshPort = freePort();
    Child freshService(QStringLiteral("kovra-sim"), QStringLiteral(KOVRA_SIM_PROGRAM),
                       {QStringLiteral("--demo"), QStringLiteral("--port"), number(freshPort)});
    if (freshPort == 0 || !freshService.start(std::chrono::seconds(30))) {
        return 1;
    }
    std::unique_ptr<Child> freshProxy;
    const std::optional<int> freshPortSeen = agentPort(freshPort, options.roundTripMs, freshProxy);
    if (!freshPortSeen) {
        return 1;
    }
    BenchAgent twoWay(tallyPort, *freshPortSeen);
    if (!twoWay.ready()) {
        return 1;
    }
    const qint64 cutoff = *lastMasterId - options.vouchersPerMonth;
    twoWay.seedMemories(QStringLiteral(R"({"cutoff":%1,"old":null,"sent":{}})").arg(cutoff));
    runs.append({"two-way", measuredRun(*twoWay.controller, tally, freshService)});
    std::printf("Run \"two-way\" done in %.1f s\n", runs.last().figures.wallSeconds);
    printTable(runs, vouchers);
    std::printf("  six memories stored after the two-way run: %.2f MB\n\n",
                static_cast<double>(twoWay.storedMemoryBytes()) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench_support::agentBenchMain(
        argc, argv, "sync_bench", "[--vouchers-per-month N] [--months N] [--ledgers N] [--round-trip-ms N]",
        parseOptions, benchmarkSync);
}
