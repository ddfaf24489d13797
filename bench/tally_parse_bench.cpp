// Reading a month of 20,000 vouchers as the Tally simulator writes it: the agent's parser beside a bare
// pugixml parse and walk of the same bytes, and how long the event loop waits while the agent's source
// fetches and parses that month from the running simulator.
#include "bench_month.h"
#include "bench_support.h"
#include "process_status.h"
#include "run_task.h"
#include "tally_sim/server.h"

#include "tally/tally_client.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using bench_support::vouchersPerMonth;

struct Month {
    tallysim::Company company;
    QByteArray reply;
    qsizetype vouchers = 0;
};

Month& month() {
    static Month m = [] {
        Month out{bench_support::monthCompany(), {}, 0};
        out.reply = bench_support::aprilReply(out.company);
        out.vouchers = TallyXml::parseVouchers(out.reply).size();
        return out;
    }();
    return m;
}

using bench_support::peakRssMb;

// Seconds per pass of each reader, kept for the summary printed after the run.
struct Figures {
    double pugixmlSeconds = 0;
    double agentSeconds = 0;
    double peakAfterPugixml = 0;
    double peakAfterAgent = 0;
    double worstLatenessOffThreadMs = 0;
    double worstLatenessOnThreadMs = 0;
    double worstLatenessIdleMs = 0;
    double fetchSeconds = 0;
} figures;

void setCounters(benchmark::State& state, double seconds) {
    const Month& m = month();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * m.reply.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * m.vouchers);
    state.counters["MB"] = static_cast<double>(m.reply.size()) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["s_per_pass"] = seconds;
}

// The floor: parse the document and visit every node, reading every text.
void BM_PugixmlParseAndWalk(benchmark::State& state) {
    const Month& m = month();
    QElapsedTimer timer;
    std::size_t touched = 0;
    timer.start();
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(m.reply.constData(), m.reply.size());
        if (!result) {
            state.SkipWithError(result.description());
            return;
        }
        for (pugi::xml_node n = document.first_child(); n;) {
            touched += std::char_traits<char>::length(n.value());
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && !n.next_sibling()) {
                n = n.parent();
            }
            if (n) {
                n = n.next_sibling();
            }
        }
        benchmark::DoNotOptimize(touched);
    }
    figures.pugixmlSeconds =
        static_cast<double>(timer.nsecsElapsed()) / 1e9 / static_cast<double>(state.iterations());
    figures.peakAfterPugixml = peakRssMb();
    setCounters(state, figures.pugixmlSeconds);
}

void BM_ParseVouchers(benchmark::State& state) {
    const Month& m = month();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QList<TallyVoucher> vouchers = TallyXml::parseVouchers(m.reply);
        benchmark::DoNotOptimize(vouchers);
    }
    figures.agentSeconds =
        static_cast<double>(timer.nsecsElapsed()) / 1e9 / static_cast<double>(state.iterations());
    figures.peakAfterAgent = peakRssMb();
    setCounters(state, figures.agentSeconds);
}

// A 10 ms timer on the event loop records how late it fires while work runs; the worst lateness is the
// longest the main thread was blocked.
class LatenessProbe {
public:
    LatenessProbe() {
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            worst = std::max(worst, now - last - 10.0);
            last = now;
        });
        clock.start();
        timer.start();
    }
    [[nodiscard]] double worstMs() const { return worst; }

private:
    QTimer timer;
    QElapsedTimer clock;
    double last = 0;
    double worst = 0;
};

void BM_SourceFetchesTheMonthOffThread(benchmark::State& state) {
    tallysim::Server server(month().company);
    if (!server.start(0)) {
        state.SkipWithError("the simulator could not listen");
        return;
    }
    const QString url = QString::fromStdString(server.url());
    double worst = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        TallyHttpSource source(TallyClient(url), QStringLiteral("Bench Traders"));
        LatenessProbe probe;
        const QList<TallyVoucher> vouchers =
            testing_support::runTask(source.vouchers(QDate(2026, 4, 1), QDate(2026, 4, 30)));
        benchmark::DoNotOptimize(vouchers);
        worst = std::max(worst, probe.worstMs());
    }
    figures.fetchSeconds =
        static_cast<double>(timer.nsecsElapsed()) / 1e9 / static_cast<double>(state.iterations());
    figures.worstLatenessOffThreadMs = worst;
    state.counters["worst_loop_lateness_ms"] = worst;
    state.counters["peak_rss_MB"] = peakRssMb();
}

// The same reply parsed on the event loop's own thread: what the source avoids.
void BM_ParseOnTheEventLoop(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        LatenessProbe probe;
        QEventLoop loop;
        QTimer::singleShot(20, [&loop] {
            QList<TallyVoucher> vouchers = TallyXml::parseVouchers(month().reply);
            benchmark::DoNotOptimize(vouchers);
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
        });
        loop.exec();
        worst = std::max(worst, probe.worstMs());
    }
    figures.worstLatenessOnThreadMs = worst;
    state.counters["worst_loop_lateness_ms"] = worst;
}

// The floor of the lateness figures: the same timer on an idle loop for one second.
void BM_IdleLoop(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        LatenessProbe probe;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        worst = std::max(worst, probe.worstMs());
    }
    figures.worstLatenessIdleMs = worst;
    state.counters["worst_loop_lateness_ms"] = worst;
}

BENCHMARK(BM_PugixmlParseAndWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseVouchers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SourceFetchesTheMonthOffThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParseOnTheEventLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// The high-water mark of this process's own memory (VmHWM). Linux carries ru_maxrss over into a child
// started from a large parent, so the probe below reads this instead.
double highWaterMb() {
    const double mark = bench_support::statusMb(QStringLiteral("self"), "VmHWM");
    return mark < 0 ? peakRssMb() : mark;
}

// Peak RSS of a fresh process that reads the reply from a file and parses it once with one reader: the
// memory a parse needs, apart from the generator and the benchmarks around it.
int rssProbe(const char* reader, const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray reply = file.readAll();
    const double loaded = highWaterMb();
    if (std::string_view(reader) == "agent") {
        benchmark::DoNotOptimize(TallyXml::parseVouchers(reply));
    } else if (std::string_view(reader) == "handed-over") {
        // As TallyHttpSource does: the parser gets the reply itself and reads it in its own buffer.
        benchmark::DoNotOptimize(TallyXml::parseVouchers(std::move(reply)));
    } else {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(reply.constData(), reply.size()));
    }
    std::printf("%.0f %.0f\n", loaded, highWaterMb());
    return 0;
}

QString probe(const QString& program, const char* reader, const QString& path) {
    QProcess process;
    process.start(program, {QStringLiteral("--rss-probe"), QString::fromUtf8(reader), path});
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--rss-probe") {
        return rssProbe(argv[2], argv[3]);
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Month& m = month();
    std::printf("Reply: %lld vouchers, %.1f MB; peak RSS with the month generated and written: %.0f MB\n",
                static_cast<long long>(m.vouchers), static_cast<double>(m.reply.size()) / 1e6, peakRssMb());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double mb = static_cast<double>(m.reply.size()) / 1e6;
    const auto line = [&](const char* what, double seconds, double peak) {
        if (seconds > 0) {
            std::printf("  %-32s %8.3f s  %7.1f MB/s  %9.0f vouchers/s  peak RSS %5.0f MB\n", what, seconds,
                        mb / seconds, static_cast<double>(m.vouchers) / seconds, peak);
        }
    };
    std::printf("\nSummary for %.1f MB, %lld vouchers\n", mb, static_cast<long long>(m.vouchers));
    line("pugixml parse and walk", figures.pugixmlSeconds, figures.peakAfterPugixml);
    line("TallyXml::parseVouchers", figures.agentSeconds, figures.peakAfterAgent);
    if (figures.pugixmlSeconds > 0 && figures.agentSeconds > 0) {
        std::printf("  parseVouchers takes %.2f times the bare parse and walk\n",
                    figures.agentSeconds / figures.pugixmlSeconds);
    }
    if (figures.fetchSeconds > 0) {
        std::printf(
            "  TallyHttpSource fetch and parse from the simulator: %.3f s; worst lateness of a 10 ms timer: "
            "%.1f ms\n",
            figures.fetchSeconds, figures.worstLatenessOffThreadMs);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("month.xml"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(m.reply) == m.reply.size()) {
        file.close();
        const QString self = QCoreApplication::applicationFilePath();
        const QString bare = probe(self, "pugixml", path);
        const QString agent = probe(self, "agent", path);
        const QString handedOver = probe(self, "handed-over", path);
        std::printf("  peak RSS of a process holding the reply, then parsing it once (MB, loaded then peak): "
                    "pugixml %s, parseVouchers %s, parseVouchers with the reply handed over %s\n",
                    bare.toUtf8().constData(), agent.toUtf8().constData(), handedOver.toUtf8().constData());
    }
    if (figures.worstLatenessOnThreadMs > 0) {
        std::printf("  the same parse on the event loop's thread holds the timer back by %.1f ms\n",
                    figures.worstLatenessOnThreadMs);
    }
    if (figures.worstLatenessIdleMs > 0) {
        std::printf("  an idle loop's worst lateness on this machine, for scale: %.1f ms\n",
                    figures.worstLatenessIdleMs);
    }
    return 0;
}
