#pragma once

// The whole main of a bench that runs the agent's own code against the simulators. The allocator is set
// up as the program sets it up, and the diagnostic log is off: a line per request would drown the figures.
// Options that do not read print the usage and give 2; a failure prints its text and gives 1.

#include "common/allocator.h"
#include "own_user_data.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <exception>

namespace bench_support {

template <typename Parse, typename Bench>
int agentBenchMain(int argc, char** argv, const char* name, const char* usage, Parse parse, Bench bench) {
    setUpAllocator();
    const testing_support::OwnUserData data;
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillset.*.debug=false"));
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    try {
        return bench(*options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", name, failure.what());
        return 1;
    }
}

} // namespace bench_support
