#pragma once

// What the benchmarks share: the time of one pass of each benchmark for the summaries printed after
// Google Benchmark's table, and the process's peak memory.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <sys/resource.h>

#include <map>
#include <string>
#include <utility>

namespace bench_support {

// Seconds per iteration of each benchmark, by name.
inline std::map<std::string, double> secondsPerPass;

// The seconds of one pass of the named benchmark; 0 when it did not run.
inline double secondsOf(const std::string& name) {
    const auto found = secondsPerPass.find(name);
    return found == secondsPerPass.end() ? 0.0 : found->second;
}

// Times the benchmark's loop as a whole and keeps the time of one pass under the benchmark's name.
class PassClock {
public:
    PassClock(benchmark::State& state, std::string name)
        : state(state)
        , name(std::move(name)) {
        clock.start();
    }
    ~PassClock() {
        if (state.iterations() > 0) {
            secondsPerPass[name] =
                static_cast<double>(clock.nsecsElapsed()) / 1e9 / static_cast<double>(state.iterations());
        }
    }
    PassClock(const PassClock&) = delete;
    PassClock& operator=(const PassClock&) = delete;

private:
    benchmark::State& state;
    std::string name;
    QElapsedTimer clock;
};

// The peak resident memory of this process so far, in MB.
inline double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace bench_support
