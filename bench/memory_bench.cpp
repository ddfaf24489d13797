// A staging memory of a large company, 500,000 MasterIDs older than staging and 50,000 proposals sent:
// its stored form written and read back, and the settings store keeping it. Each figure stands beside a
// floor measured in the same run: the bare numbers joined into text, and a small key written into a store
// that holds nothing large.
#include "bench_support.h"
#include "run_task.h"

#include "app/settings_store.h"
#include "sync/screen_sync.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr qsizetype oldCount = 500000;
constexpr qsizetype sentCount = 50000;

const ScreenMemory& memory() {
    static const ScreenMemory built = [] {
        ScreenMemory m;
        QSet<qint64> old;
        old.reserve(oldCount);
        // MasterIDs of a long-lived company are not dense: some numbers were used by deleted vouchers.
        for (qsizetype index = 0; index < oldCount; ++index) {
            old.insert(1000 + index * 3 + index % 2);
        }
        m.old = std::move(old);
        m.cutoff = 1000 + (oldCount - 1) * 3 + 1;
        for (qsizetype index = 0; index < sentCount; ++index) {
            m.sent.insert(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                              QStringLiteral("-0000%1").arg(index),
                          100000 + index % 700);
        }
        return m;
    }();
    return built;
}

const QString& storedText() {
    static const QString text = memory().stored();
    return text;
}

using bench_support::PassClock;
using bench_support::peakRssMb;

void countBytes(benchmark::State& state, qsizetype characters) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * characters);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (oldCount + sentCount));
    state.counters["stored_MB"] = static_cast<double>(characters) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMb();
}

// The floor of writing the stored form: the sorted MasterIDs joined with commas, nothing else.
void BM_JoinSortedIdsFloor(benchmark::State& state) {
    const QSet<qint64>& old = *memory().old;
    qsizetype size = 0;
    const PassClock pass(state, "BM_JoinSortedIdsFloor");
    for (auto _ : state) {
        QList<qint64> ascending(old.begin(), old.end());
        std::sort(ascending.begin(), ascending.end());
        QByteArray text;
        text.reserve(ascending.size() * 8);
        for (const qint64 id : ascending) {
            text.append(QByteArray::number(id));
            text.append(',');
        }
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    countBytes(state, size);
}

void BM_Stored(benchmark::State& state) {
    qsizetype size = 0;
    const PassClock pass(state, "BM_Stored");
    for (auto _ : state) {
        const QString text = memory().stored();
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    countBytes(state, size);
}

void BM_FromStored(benchmark::State& state) {
    const QString& text = storedText();
    const PassClock pass(state, "BM_FromStored");
    for (auto _ : state) {
        ScreenMemory read = ScreenMemory::fromStored(text);
        benchmark::DoNotOptimize(read);
    }
    countBytes(state, text.size());
}

// A store in its own temporary folder, opened on this thread.
struct TemporaryStore {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("settings.sqlite"));
    std::unique_ptr<SettingsStore> store = testing_support::runTask(SettingsStore::open(path));

    [[nodiscard]] double fileMb() const { return static_cast<double>(QFileInfo(path).size()) / 1e6; }
};

const QString memoryKey = QStringLiteral("receipts_bench-company");
const QString smallKey = QStringLiteral("interval");

// The floor of a small write: the same key into a store that holds nothing large.
void BM_SmallWriteIntoAnEmptyStore(benchmark::State& state) {
    TemporaryStore temporary;
    qint64 minutes = 0;
    const PassClock pass(state, "BM_SmallWriteIntoAnEmptyStore");
    for (auto _ : state) {
        temporary.store->setInteger(smallKey, minutes++ % 31);
    }
}

void BM_WriteTheMemory(benchmark::State& state) {
    TemporaryStore temporary;
    const QString& text = storedText();
    const PassClock pass(state, "BM_WriteTheMemory");
    for (auto _ : state) {
        temporary.store->setText(memoryKey, text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
    state.counters["file_MB"] = temporary.fileMb();
}

// A small key written into a store that already holds the memory: it should cost what it costs alone.
void BM_SmallWriteAfterTheMemory(benchmark::State& state) {
    TemporaryStore temporary;
    temporary.store->setText(memoryKey, storedText());
    qint64 minutes = 0;
    const PassClock pass(state, "BM_SmallWriteAfterTheMemory");
    for (auto _ : state) {
        temporary.store->setInteger(smallKey, minutes++ % 31);
    }
    state.counters["file_MB"] = temporary.fileMb();
}

// Opening a store reads every value into memory: here six memories of this size, one per kind of voucher.
void BM_OpenAStoreWithSixMemories(benchmark::State& state) {
    TemporaryStore temporary;
    const QString& text = storedText();
    for (const char* kind : {"receipts_", "payments_", "contras_", "journals_", "sales_", "purchases_"}) {
        temporary.store->setText(QString::fromLatin1(kind) + QStringLiteral("bench-company"), text);
    }
    temporary.store.reset();
    const PassClock pass(state, "BM_OpenAStoreWithSixMemories");
    for (auto _ : state) {
        std::unique_ptr<SettingsStore> reopened =
            testing_support::runTask(SettingsStore::open(temporary.path));
        benchmark::DoNotOptimize(reopened);
    }
    state.counters["file_MB"] = temporary.fileMb();
    state.counters["peak_rss_MB"] = peakRssMb();
}

BENCHMARK(BM_JoinSortedIdsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallWriteIntoAnEmptyStore)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteTheMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallWriteAfterTheMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenAStoreWithSixMemories)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const ScreenMemory& m = memory();
    std::printf(
        "Memory: %lld MasterIDs in old, %lld entries in sent; stored form %.1f MB (%lld characters)\n",
        static_cast<long long>(m.old->size()), static_cast<long long>(m.sent.size()),
        static_cast<double>(storedText().toUtf8().size()) / 1e6, static_cast<long long>(storedText().size()));
    std::printf("Read back equal to the original: %s\n",
                ScreenMemory::fromStored(storedText()) == m ? "yes" : "NO");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto seconds = [](const char* name) { return bench_support::secondsOf(name); };
    const auto ratio = [&](const char* what, const char* name, const char* floor) {
        if (seconds(name) > 0 && seconds(floor) > 0) {
            std::printf("  %-58s %10.3f ms  %10.3f ms  %8.2f\n", what, seconds(name) * 1e3,
                        seconds(floor) * 1e3, seconds(name) / seconds(floor));
        }
    };
    std::printf("\nSummary (each beside its floor): %58s %13s %9s\n", "time", "floor", "ratio");
    ratio("stored() beside joining the sorted MasterIDs", "BM_Stored", "BM_JoinSortedIdsFloor");
    ratio("fromStored() beside stored()", "BM_FromStored", "BM_Stored");
    ratio("writing the memory beside a small write in an empty store", "BM_WriteTheMemory",
          "BM_SmallWriteIntoAnEmptyStore");
    ratio("a small write after the memory beside one in an empty store", "BM_SmallWriteAfterTheMemory",
          "BM_SmallWriteIntoAnEmptyStore");
    ratio("opening a store of six memories beside fromStored() once", "BM_OpenAStoreWithSixMemories",
          "BM_FromStored");
    return 0;
}
