/*
 * Runs the simulator as a command-line program. The arguments become Options, from which the
 * companies are loaded, generated or taken from the demo; part of a demo or generated company's
 * vouchers may then be held back before the books are saved and handed to the server. The main
 * thread afterwards only waits for a signal and stops the server. The exit code is 2 for a bad
 * command line, 1 for a later failure and 0 after a requested stop.
 */
#include "company_generator.h"
#include "later_work.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

namespace {

// The handler does no more than set this flag, since little else is allowed inside a signal
// handler; the loop in main polls it and does the real shutdown.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

const char* const usage = "usage: tally-sim [--port 9000] [--host 127.0.0.1]\n"
                          "                 [--demo | --company FILE | --generate SEED --ledgers N "
                          "--vouchers-per-month N --months N]\n"
                          "                 [--name NAME] [--stock-items N] [--later N] [--save FILE]\n";

struct Options {
    int port = 9000;
    std::string host = "127.0.0.1";
    std::string companyFile;
    std::string saveFile;
    bool generate = false;
    tallysim::GeneratorOptions generator;
    // The newest vouchers of a generated company kept back as later work; 0 for none.
    int later = 0;
};

// Accepts a whole decimal number from 0 to 100000000 and throws for anything else: "12x" leaves
// text behind, "" has no digits, and a number too large for long comes back as LONG_MAX, which is
// above the limit.
int integer(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 100000000) {
        throw std::invalid_argument(std::string("not a number: ") + text);
    }
    return static_cast<int>(value);
}

// Reads the options from left to right, so a repeated option takes its last value, and --demo
// undoes a --company or --generate before it but not one after it. The ledger check waits for the
// end because --ledgers may come before or after --generate.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so that the loop does not read it as an option of its own.
        const auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--port") {
            o.port = integer(next());
        } else if (arg == "--host") {
            o.host = next();
        } else if (arg == "--demo") {
            o.companyFile.clear();
            o.generate = false;
        } else if (arg == "--company") {
            o.companyFile = next();
        } else if (arg == "--generate") {
            o.generate = true;
            // The seed has 64 bits and may exceed the limit that integer() sets.
            o.generator.seed = static_cast<std::uint64_t>(std::strtoull(next(), nullptr, 10));
        } else if (arg == "--ledgers") {
            o.generator.ledgers = integer(next());
        } else if (arg == "--stock-items") {
            o.generator.stockItems = integer(next());
        } else if (arg == "--vouchers-per-month") {
            o.generator.vouchersPerMonth = integer(next());
        } else if (arg == "--months") {
            o.generator.months = integer(next());
        } else if (arg == "--name") {
            o.generator.name = next();
        } else if (arg == "--later") {
            o.later = integer(next());
        } else if (arg == "--save") {
            o.saveFile = next();
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    // The generator would quietly make more ledgers than asked for; saying so up front is plainer.
    if (o.generate && o.generator.ledgers < tallysim::minimumLedgers()) {
        throw std::invalid_argument("--ledgers " + std::to_string(o.generator.ledgers) +
                                    " is too few: a generated company has at least " +
                                    std::to_string(tallysim::minimumLedgers()) +
                                    ", its books' own ledgers and one customer and one supplier");
    }
    return o;
}

// The demo's books stop short of the last days of December: the user enters them later (POST
// /sim/enter-later), so that a sync after an earlier one has new vouchers to read, and to propose for
// approval under two-way sync.
const tallysim::Date demoLaterDay{2026, 12, 24};

bool isDemo(const Options& o) {
    return o.companyFile.empty() && !o.generate;
}

// A company file wins over --generate and brings its own lists of open and active companies. A
// generated or demo company comes alone, so it is opened and made active here.
tallysim::CompanyFile companies(const Options& o) {
    if (!o.companyFile.empty()) {
        return tallysim::loadCompanies(o.companyFile);
    }
    tallysim::CompanyFile file;
    file.companies.push_back(o.generate ? tallysim::generateCompany(o.generator) : tallysim::demoCompany());
    file.open.push_back(file.companies.back().name);
    file.active = file.companies.back().name;
    return file;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally-sim: %s\n%s", e.what(), usage);
        return 2;
    }
    try {
        tallysim::CompanyFile file = companies(options);
        tallysim::LaterWork later;
        if (isDemo(options)) {
            later = tallysim::holdBackFrom(file.companies.front(), demoLaterDay);
        } else if (options.generate && options.later > 0) {
            later = tallysim::holdBackNewest(file.companies.front(), static_cast<std::size_t>(options.later));
        }
        // Saved after the holding back, so the file has the shortened books and none of the later
        // work.
        if (!options.saveFile.empty()) {
            tallysim::saveCompanies(options.saveFile, file);
        }
        // The name must be read before the file is moved into the server. With no companies it
        // stays empty, and then there is no later work to hold back either.
        const std::string first = file.companies.empty() ? std::string() : file.companies.front().name;
        tallysim::Server server(std::move(file));
        // Done before the server starts, so that no request can ask for the later work before it
        // is there.
        if (!later.empty()) {
            server.simulator().holdBack(first, std::move(later));
        }
        if (!server.start(options.port, options.host)) {
            std::fprintf(stderr, "tally-sim: cannot listen on %s:%d\n", options.host.c_str(), options.port);
            return 1;
        }
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::printf("tally-sim listening on %s\n", server.url().c_str());
        // Output to a pipe or file is buffered in blocks; without the flush a script waiting for
        // this line would not see it.
        std::fflush(stdout);
        // Looks at the flag about every 50 ms, so the server is stopped from this thread and not
        // from the handler.
        while (!stopRequested) {
            usleep(50 * 1000);
        }
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally-sim: %s\n", e.what());
        return 1;
    }
}
