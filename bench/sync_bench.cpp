// A whole sync of a generated company through the real AppController, against tally-sim and kovra-sim
// started as child processes on loopback: a full first run and an incremental second run with two-way
// sync off; a daily run under two-way sync, in which the newest vouchers of the year, kept back by
// tally-sim until then, are entered and proposed for approval; and a run of the same year under two-way
// sync against a fresh service, with the last month's vouchers new to staging. The agent's figures are
// this process's own, the simulators' are read from their /proc entries and their own counts of what
// they served, so that each side's cost can be told apart. Measured and printed, never asserted.
#include "agent_bench_main.h"
#include "child_process.h"
#include "process_status.h"
#include "run_task.h"

#include "api/kovra_json.h"
#include "app/app_controller.h"
#include "app/settings_store.h"
#include "app/sync_state_store.h"
#include "common/http_client.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench_support::Child;
using bench_support::freePort;
using bench_support::processCpuSeconds;
using bench_support::resetPeak;
using bench_support::selfCpuSeconds;
using bench_support::statusMb;

// The firm of kovra-sim's demo seed: the company must carry its name for the firm check to pass.
const QString companyName = QStringLiteral("Kovra Demo Traders");

// Which runs are timed: the two one-way runs, the daily two-way run (after the one-way full run that it
// needs), the two-way run that proposes a month, or all of them.
enum class Runs { oneWay, twoWay, month, all };

struct Options {
    int vouchersPerMonth = 20000;
    int months = 12;
    int ledgers = 400;
    // The round trip added between the agent and the service, in ms; none when 0.
    int roundTripMs = 0;
    // The newest vouchers of the year, entered in Tally just before the daily two-way run.
    int dailyVouchers = 300;
    Runs runs = Runs::all;

    [[nodiscard]] bool oneWay() const { return runs == Runs::oneWay || runs == Runs::all; }
    [[nodiscard]] bool twoWay() const { return runs == Runs::twoWay || runs == Runs::all; }
    [[nodiscard]] bool month() const { return runs == Runs::month || runs == Runs::all; }
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    // "--runs <which>" is read here, the sizes by the shared reader.
    std::vector<char*> sizes{argv[0]};
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) != "--runs") {
            sizes.push_back(argv[index]);
            continue;
        }
        if (++index >= argc) {
            return std::nullopt;
        }
        const std::string_view which = argv[index];
        if (which == "one-way") {
            options.runs = Runs::oneWay;
        } else if (which == "two-way") {
            options.runs = Runs::twoWay;
        } else if (which == "month") {
            options.runs = Runs::month;
        } else if (which == "all") {
            options.runs = Runs::all;
        } else {
            return std::nullopt;
        }
    }
    const bool read = bench_support::readSizes(static_cast<int>(sizes.size()), sizes.data(),
                                               {{"--vouchers-per-month", &options.vouchersPerMonth},
                                                {"--months", &options.months},
                                                {"--ledgers", &options.ledgers},
                                                {"--round-trip-ms", &options.roundTripMs},
                                                {"--daily-vouchers", &options.dailyVouchers}});
    return read ? std::optional(options) : std::nullopt;
}

// What a simulator counted of what it served, from its /sim/totals.
struct Served {
    double requests = 0;
    double requestBytes = 0;
    double replyBytes = 0;
    // tally-sim's time making its replies.
    double busySeconds = 0;
    // kovra-sim's proposals taken for approval.
    double proposals = 0;
    // kovra-sim's requests by path.
    QMap<QString, double> byPath;

    Served operator-(const Served& before) const {
        Served difference{requests - before.requests,     requestBytes - before.requestBytes,
                          replyBytes - before.replyBytes, busySeconds - before.busySeconds,
                          proposals - before.proposals,   byPath};
        for (auto path = before.byPath.cbegin(); path != before.byPath.cend(); ++path) {
            difference.byPath[path.key()] -= path.value();
        }
        return difference;
    }
};

Task<Served> servedBy(int port) {
    HttpClient http;
    const QUrl totals(QStringLiteral("http://127.0.0.1:%1/sim/totals").arg(port));
    const HttpReply reply = co_await http.get(totals, {}, std::chrono::seconds(30), qint64(1) << 20);
    const std::optional<SortedJson> parsed = kovra_json::parseSortedObject(reply.body);
    Served served;
    if (!parsed) {
        co_return served;
    }
    const auto number = [&parsed](const char* key) {
        const Json& value = kovra_json::member(*parsed, key);
        return value.is_number() ? value.get<double>() : 0.0;
    };
    served.requests = number("requests");
    served.requestBytes = number("requestBytes");
    served.replyBytes = number("replyBytes");
    served.busySeconds = number("busySeconds");
    const Json& byPath = kovra_json::member(*parsed, "byPath");
    if (byPath.is_object()) {
        for (const auto& [path, count] : byPath.items()) {
            served.byPath.insert(QString::fromStdString(path), count.is_number() ? count.get<double>() : 0.0);
        }
    }
    served.proposals = served.byPath.value(QStringLiteral("/account/tally/stage/add"));
    co_return served;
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
    Served tallyServed;
    Served serviceServed;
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

// A simulator child and the loopback port it serves on.
struct Simulator {
    const Child& child;
    int port = 0;
};

RunFigures measuredRun(AppController& controller, Simulator tallySim, Simulator serviceSim) {
    const Child& tally = tallySim.child;
    const Child& service = serviceSim.child;
    const Served tallyServedBefore = testing_support::runTask(servedBy(tallySim.port));
    const Served serviceServedBefore = testing_support::runTask(servedBy(serviceSim.port));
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
    figures.tallyServed = testing_support::runTask(servedBy(tallySim.port)) - tallyServedBefore;
    figures.serviceServed = testing_support::runTask(servedBy(serviceSim.port)) - serviceServedBefore;
    return figures;
}

// The least a run can take: the agent's CPU, Tally's export time, the bytes sent to the service over a link
// of 20 Mbit/s, and the round trips of the requests to the service with eight under way at once, whichever
// is largest.
double lowerBoundSeconds(const RunFigures& run, int roundTripMs) {
    const double sending = run.serviceServed.requestBytes * 8.0 / 20e6;
    const double roundTrips = run.serviceServed.requests / 8.0 * roundTripMs / 1000.0;
    return std::max({run.agent.cpuSeconds, run.tallyServed.busySeconds, sending, roundTrips});
}

// A run as the table heads it.
struct NamedRun {
    const char* name;
    RunFigures figures;
};

// The figures that have a target, each beside it.
template <typename Row>
void printTargets(const Row& row, double thousands, int roundTripMs) {
    std::printf("\n  %-44s\n", "against the targets:");
    row("agent CPU per 1,000 vouchers, ms (35)", "%16.1f",
        [&](const RunFigures& r) { return 1000.0 * r.agent.cpuSeconds / thousands; });
    row("agent peak RSS during the run, MB (200)", "%16.0f",
        [](const RunFigures& r) { return r.agent.peakMb; });
    row("wall time / lower bound (1.5)", "%16.2f", [roundTripMs](const RunFigures& r) {
        const double bound = lowerBoundSeconds(r, roundTripMs);
        return bound > 0 ? r.wallSeconds / bound : 0.0;
    });
    row("requests to the service per proposal (1.2)", "%16.2f", [](const RunFigures& r) {
        return r.serviceServed.proposals > 0 ? r.serviceServed.requests / r.serviceServed.proposals : 0.0;
    });
}

void printTable(const QList<NamedRun>& named, qint64 vouchers, int roundTripMs) {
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
    std::printf("\n  %-44s\n", "requests and the lower bound:");
    row("requests to the service", "%16.0f", [](const RunFigures& r) { return r.serviceServed.requests; });
    row("requests to Tally", "%16.0f", [](const RunFigures& r) { return r.tallyServed.requests; });
    row("bytes sent to the service, MB", "%16.2f",
        [](const RunFigures& r) { return r.serviceServed.requestBytes / 1e6; });
    row("bytes read from Tally, MB", "%16.2f",
        [](const RunFigures& r) { return r.tallyServed.replyBytes / 1e6; });
    row("tally-sim export time, s", "%16.2f", [](const RunFigures& r) { return r.tallyServed.busySeconds; });
    row("  bytes sent at 20 Mbit/s, s", "%16.2f",
        [](const RunFigures& r) { return r.serviceServed.requestBytes * 8.0 / 20e6; });
    row("  requests / 8 x round trip, s", "%16.2f",
        [roundTripMs](const RunFigures& r) { return r.serviceServed.requests / 8.0 * roundTripMs / 1000.0; });
    row("proposals for approval", "%16.0f", [](const RunFigures& r) { return r.serviceServed.proposals; });
    row("requests to the service per proposal", "%16.2f", [](const RunFigures& r) {
        return r.serviceServed.proposals > 0 ? r.serviceServed.requests / r.serviceServed.proposals : 0.0;
    });
    row("lower bound, s", "%16.2f",
        [roundTripMs](const RunFigures& r) { return lowerBoundSeconds(r, roundTripMs); });
    row("wall time / lower bound", "%16.2f", [roundTripMs](const RunFigures& r) {
        const double bound = lowerBoundSeconds(r, roundTripMs);
        return bound > 0 ? r.wallSeconds / bound : 0.0;
    });
    printTargets(row, thousands, roundTripMs);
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
        std::printf("  %s run, requests to the service by path:", each.name);
        for (auto path = run.serviceServed.byPath.cbegin(); path != run.serviceServed.byPath.cend(); ++path) {
            if (path.value() > 0) {
                std::printf(" %s %.0f;", qPrintable(path.key()), path.value());
            }
        }
        std::printf("\n");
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
        SyncStateStore syncState(*store);
        for (const MemoryKind kind : memoryKinds) {
            syncState.setMemory(kind, controller->selected()->guid, stored);
        }
    }

    // The flags of a company whose parties were sent with their contacts and whose cancelled vouchers were
    // examined by an earlier run.
    void markPartiesAndRecheckDone() {
        SyncStateStore syncState(*store);
        const QString guid = controller->selected()->guid;
        syncState.markClientsSent(guid);
        syncState.markVendorContactsSent(guid);
        syncState.markCancelledRechecked(guid);
    }

    [[nodiscard]] qint64 storedMemoryBytes() const {
        const SyncStateStore syncState(*store);
        qint64 bytes = 0;
        for (const MemoryKind kind : memoryKinds) {
            bytes += syncState.memory(kind, controller->selected()->guid).toUtf8().size();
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

// Tells tally-sim that the day of its later work has come: the vouchers it kept back are entered.
Task<bool> enterLaterWork(int tallyPort) {
    HttpClient http;
    const QUrl enter(QStringLiteral("http://127.0.0.1:%1/sim/enter-later").arg(tallyPort));
    const QByteArray body = QByteArrayLiteral("{\"name\":\"") + companyName.toUtf8() + "\"}";
    const QList<HttpHeader> headers{{"Content-Type", "application/json"}};
    const HttpReply reply =
        co_await http.post(enter, headers, body, std::chrono::seconds(60), qint64(1) << 20);
    co_return reply.status == 200;
}

// A kovra-sim of its own with the demo seed, reached directly or through a delaying proxy.
struct ServiceSide {
    std::unique_ptr<Child> service;
    std::unique_ptr<Child> proxy;
    int port = 0;
    int portSeen = 0;

    [[nodiscard]] bool start(int roundTripMs) {
        port = freePort();
        service = std::make_unique<Child>(
            QStringLiteral("kovra-sim"), QStringLiteral(KOVRA_SIM_PROGRAM),
            QStringList{QStringLiteral("--demo"), QStringLiteral("--port"), QString::number(port)});
        if (port == 0 || !service->start(std::chrono::seconds(30))) {
            return false;
        }
        const std::optional<int> seen = agentPort(port, roundTripMs, proxy);
        portSeen = seen.value_or(0);
        return seen.has_value();
    }
};

int benchmarkSync(const Options& options) {
    const int tallyPort = freePort();
    if (tallyPort == 0) {
        std::fprintf(stderr, "no free loopback port\n");
        return 1;
    }
    const auto number = [](int value) { return QString::number(value); };
    Child tally(QStringLiteral("tally-sim"), QStringLiteral(TALLY_SIM_PROGRAM),
                {QStringLiteral("--generate"), QStringLiteral("2026"), QStringLiteral("--ledgers"),
                 number(options.ledgers), QStringLiteral("--vouchers-per-month"),
                 number(options.vouchersPerMonth), QStringLiteral("--months"), number(options.months),
                 QStringLiteral("--later"), number(options.dailyVouchers), QStringLiteral("--name"),
                 companyName, QStringLiteral("--port"), number(tallyPort)});
    QElapsedTimer generation;
    generation.start();
    ServiceSide first;
    if (!first.start(options.roundTripMs) || !tally.start(std::chrono::minutes(20))) {
        return 1;
    }
    const qint64 vouchers = static_cast<qint64>(options.vouchersPerMonth) * options.months;
    std::printf("Company \"%s\": %d ledgers, %d vouchers a month for %d months (%lld vouchers, the newest %d "
                "kept back for the daily run); simulators ready in %.1f s (tally-sim pid %lld on port %d, "
                "kovra-sim pid %lld on port %d)\n",
                qPrintable(companyName), options.ledgers, options.vouchersPerMonth, options.months,
                static_cast<long long>(vouchers), options.dailyVouchers,
                static_cast<double>(generation.elapsed()) / 1000.0, static_cast<long long>(tally.pid()),
                tallyPort, static_cast<long long>(first.service->pid()), first.port);
    if (options.roundTripMs > 0) {
        std::printf("The agent reaches kovra-sim through a proxy that adds a round trip of %d ms\n",
                    options.roundTripMs);
    }
    std::fflush(stdout);

    const std::optional<qint64> lastMasterId = testing_support::runTask(lastMasterIdOf(tallyPort));
    if (!lastMasterId) {
        std::fprintf(stderr, "tally-sim did not tell its last MasterID\n");
        return 1;
    }
    QList<NamedRun> runs;
    const auto timed = [&runs, &tally, tallyPort](const char* name, AppController& controller,
                                                  const ServiceSide& side) {
        const RunFigures figures = measuredRun(controller, {tally, tallyPort}, {*side.service, side.port});
        std::printf("Run \"%s\" done in %.1f s\n", name, figures.wallSeconds);
        std::fflush(stdout);
        runs.append({name, figures});
        return tally.running() && side.service->running();
    };

    if (options.oneWay() || options.twoWay()) {
        // One way: the firm's two-way sync is off, so every voucher is upserted.
        BenchAgent agent(tallyPort, first.portSeen);
        if (!agent.ready()) {
            return 1;
        }
        testing_support::runTask(agent.controller->setTwoWay(false));
        if (!timed("one-way full", *agent.controller, first) ||
            (options.oneWay() && !timed("one-way incr.", *agent.controller, first))) {
            std::fprintf(stderr, "a simulator ended during the run\n");
            return 1;
        }
        if (options.twoWay()) {
            // The next day under two-way sync: the parties and the year's cancelled vouchers were dealt
            // with before, every stager memory is filled, and the day's new vouchers are proposed.
            testing_support::runTask(agent.controller->setTwoWay(true));
            agent.seedMemories(QStringLiteral(R"({"cutoff":%1,"old":[],"sent":{}})").arg(*lastMasterId));
            agent.markPartiesAndRecheckDone();
            if (!testing_support::runTask(enterLaterWork(tallyPort))) {
                std::fprintf(stderr, "tally-sim did not enter its later work\n");
                return 1;
            }
            if (!timed("two-way daily", *agent.controller, first)) {
                std::fprintf(stderr, "a simulator ended during the run\n");
                return 1;
            }
        }
    }

    if (options.month()) {
        // Two way, against a service that has not seen the company: the memories count the vouchers up to
        // the last month as older than staging, so the last month's are proposed and the rest upserted.
        ServiceSide fresh;
        if (!fresh.start(options.roundTripMs)) {
            return 1;
        }
        BenchAgent agent(tallyPort, fresh.portSeen);
        if (!agent.ready()) {
            return 1;
        }
        const qint64 cutoff = *lastMasterId - options.vouchersPerMonth;
        agent.seedMemories(QStringLiteral(R"({"cutoff":%1,"old":null,"sent":{}})").arg(cutoff));
        if (!timed("two-way month", *agent.controller, fresh)) {
            std::fprintf(stderr, "a simulator ended during the run\n");
            return 1;
        }
        printTable(runs, vouchers, options.roundTripMs);
        std::printf("  six memories stored after the two-way month run: %.2f MB\n\n",
                    static_cast<double>(agent.storedMemoryBytes()) / 1e6);
        return 0;
    }
    printTable(runs, vouchers, options.roundTripMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench_support::agentBenchMain(
        argc, argv, "sync_bench",
        "[--vouchers-per-month N] [--months N] [--ledgers N] [--round-trip-ms N] [--daily-vouchers N] "
        "[--runs one-way|two-way|month|all]",
        parseOptions, benchmarkSync);
}
