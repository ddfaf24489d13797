/*
 * Runs the simulator as a process: reads the arguments, loads the seed file or the demo seed,
 * starts the server and sleeps until SIGINT or SIGTERM asks it to stop. Mistakes in the arguments
 * end with status 2, failures while loading or serving with 1, and an ordered stop with 0.
 */
#include "server.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

struct Options {
    int port = 8080;
    std::string host = "127.0.0.1";
    // Left empty, the demo seed is used.
    std::optional<std::string> seedFile;
    std::optional<kovrasim::TlsFiles> tls;
};

// Never returns, which lets the callers below go on without a return of their own.
[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "kovra-sim: " << problem << "\n"
              << "usage: kovra-sim [--port 8080] [--host 127.0.0.1] [--seed FILE | --demo]"
                 " [--tls-cert FILE --tls-key FILE]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    std::string certificate;
    std::string key;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Takes the next argument and moves the loop's index past it, so in "--port 9000" the
        // number is not read as an option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(argument + " needs a value");
            }
            return argv[++i];
        };
        if (argument == "--port") {
            const std::string text = value();
            try {
                options.port = std::stoi(text);
            } catch (const std::exception&) {
                usage("the port " + text + " is not a number");
            }
        } else if (argument == "--host") {
            options.host = value();
        } else if (argument == "--seed") {
            options.seedFile = value();
        } else if (argument == "--demo") {
            // Undoes an earlier --seed, so the later of the two options wins.
            options.seedFile.reset();
        } else if (argument == "--tls-cert") {
            certificate = value();
        } else if (argument == "--tls-key") {
            key = value();
        } else {
            usage("unknown argument " + argument);
        }
    }
    // True when exactly one of the two was given.
    if (certificate.empty() != key.empty()) {
        usage("--tls-cert and --tls-key go together");
    }
    if (!certificate.empty()) {
        options.tls = kovrasim::TlsFiles{certificate, key};
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // The signals are blocked before the server's threads start, so that they all inherit the mask and
    // only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        const kovrasim::Json seed =
            options.seedFile ? kovrasim::readSeedFile(*options.seedFile) : kovrasim::demoSeed();
        kovrasim::Server server(seed, options.tls);
        server.start(options.port, options.host);
        // endl flushes, so a script that waits for this line sees it at once even through a pipe.
        std::cout << "kovra-sim listening on " << server.url() << std::endl;
        int received = 0;
        // The main thread blocks here while the server's threads answer requests.
        sigwait(&signals, &received);
        std::cout << "kovra-sim stopping" << std::endl;
        server.stop();
    } catch (const std::exception& failure) {
        std::cerr << "kovra-sim: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
