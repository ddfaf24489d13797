/*
 * Runs one sync from the command line, using the AppController without a window. Options are
 * checked first, then the password is read, and syncWith takes the controller through sign-in,
 * choice of company and sync. The controller starts work that outlives the awaited calls, so
 * settle() has to follow sign-in and sync before their results are read. Log lines and the summary
 * go to standard output, failures to standard error, and the outcome becomes the exit status.
 */
#include "sync_command.h"

#include "json_output.h"

#include "app_controller.h"
#include "common/failures.h"
#include "settings_store.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTimer>
#include <QStandardPaths>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef __unix__
#include <termios.h>
#include <unistd.h>
#endif

namespace {

const char* const usage =
    "Usage:\n"
    "  quillset-cli sync --user NAME [--company GUID|NAME] [--tally URL] [--service URL] [--settings FILE]\n"
    "The password is read from standard input.";

struct SyncOptions {
    QString user;
    std::optional<QString> company;
    std::optional<QString> tally;
    std::optional<QString> service;
    QString settings;
};

// Returns nothing and fills problem when the arguments cannot be used. Otherwise problem is left
// untouched.
std::optional<SyncOptions> parseOptions(const QStringList& arguments, QString& problem) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("user"), QStringLiteral("user name"), QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("company"), QStringLiteral("company GUID or name"), QStringLiteral("COMPANY")});
    parser.addOption({QStringLiteral("tally"), QStringLiteral("Tally's address"), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("service"), QStringLiteral("Kovra's address"), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("settings"), QStringLiteral("settings file"), QStringLiteral("FILE")});
    // The parser takes the first element for the program's name and skips it, so without this
    // prefix the first real option would be lost. parse() leaves error handling to the caller,
    // where process() would end the program.
    if (!parser.parse(QStringList{QStringLiteral("quillset-cli")} + arguments)) {
        problem = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        problem = QStringLiteral("sync takes no arguments besides its options");
        return std::nullopt;
    }
    // An absent option reads as empty text, so this one check covers a missing name and a blank
    // one.
    if (parser.value(QStringLiteral("user")).trimmed().isEmpty()) {
        problem = QStringLiteral("sync needs --user NAME");
        return std::nullopt;
    }
    // Keeps an option that was not given apart from one given as empty text, since value() returns
    // an empty string for both. The callers' fallbacks apply only to the first case.
    const auto optional = [&](const char* name) -> std::optional<QString> {
        const QString option = QString::fromLatin1(name);
        return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
    };
    return SyncOptions{
        .user = parser.value(QStringLiteral("user")),
        .company = optional("company"),
        .tally = optional("tally"),
        .service = optional("service"),
        // The command line keeps its own settings, apart from the window's, so that its runs never move the
        // window's memories.
        .settings = optional("settings").value_or(SettingsStore::defaultPath()),
    };
}

// One line of standard input, without echo when it is a terminal; never taken from the command line or the
// environment, where other users of the machine could read it.
QString readPassword() {
#ifdef __unix__
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error, so redirected output holds only the log and the
        // summary.
        std::cerr << "Password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        // Only the echo is switched off. The terminal still hands over whole lines, so backspace
        // works while typing.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
#endif
    std::string line;
    std::getline(std::cin, line);
#ifdef __unix__
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's own Enter was not echoed, so the cursor is still on the prompt's line.
        std::cerr << '\n';
    }
#endif
    // Input piped with Windows line endings keeps its carriage return after getline, and "abc\r"
    // would not match the password "abc".
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

// Prints the lines added to the controller's log since the last call.
class LogPrinter {
public:
    explicit LogPrinter(const AppController& controller)
        : controller(controller) {}

    // Works from the running total of lines, not from a position in the list, so it stays right if
    // old lines are dropped. With 10 printed, 13 added and 50 held, it starts at index 47. If more
    // lines are new than the list still holds, it starts at 0 and prints what is left.
    void printNew() {
        const qint64 fresh = controller.logLinesAdded() - printed;
        const QStringList& log = controller.log();
        for (qsizetype index = std::max<qsizetype>(0, log.size() - fresh); index < log.size(); ++index) {
            std::cout << log.at(index).toStdString() << '\n';
        }
        std::cout.flush();
        printed = controller.logLinesAdded();
    }

private:
    // Held by reference, so the controller has to outlive the printer.
    const AppController& controller;
    qint64 printed = 0;
};

// Waits until the controller has no task running, however long that takes. The sleep is awaited,
// which hands the thread back to the event loop so that those tasks can advance.
Task<> settle(const AppController& controller) {
    while (controller.tasksInFlight() > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

// Status 2 stands for a partial sync here, and runSyncCommand also returns it for unusable
// options.
int exitStatusOf(const SyncSummary& summary) {
    switch (summary.status) {
    case RunStatus::success:
        return 0;
    case RunStatus::partial:
        return 2;
    case RunStatus::failed:
        return 1;
    }
    return 1;
}

// Takes its arguments by value because the coroutine outlives the caller's expressions and needs
// them after it suspends.
Task<int> syncWith(SyncOptions options, QString password) {
    std::unique_ptr<SettingsStore> store = co_await SettingsStore::open(options.settings);
    AppController controller(*store);
    controller.setUpdateSource(std::nullopt);
    LogPrinter printer(controller);
    controller.addListener([&printer] { printer.printNew(); });
    // Has to come before sign-in, which already starts listing the companies from this address.
    if (options.tally) {
        controller.setTallyUrl(*options.tally);
    }

    const QString service = options.service.value_or(controller.apiUrl());
    co_await controller.signIn(service, options.user, std::move(password));
    // The listing that sign-in starts, and the reads after it, end before the company is chosen.
    co_await settle(controller);
    if (!controller.signedIn()) {
        json_output::printFailure(controller.message().value_or(QStringLiteral("Sign-in failed")));
        co_return 1;
    }

    if (controller.companies().isEmpty()) {
        // Tally could not be read or lists no company: its own sentence says why.
        json_output::printFailure(
            controller.message().value_or(QStringLiteral("Tally lists no open company")));
        co_return 1;
    }
    // Without the option, the company the controller has chosen by itself is synced.
    if (options.company) {
        std::optional<QString> guid;
        for (const TallyCompany& listed : controller.companies()) {
            // The match is exact and the first one wins, so of two companies with the same name
            // only a GUID can pick the second.
            if (listed.guid == *options.company || listed.name == *options.company) {
                guid = listed.guid;
                break;
            }
        }
        if (!guid) {
            json_output::printFailure(controller.message().value_or(
                QStringLiteral("Tally has no open company \"%1\"").arg(*options.company)));
            co_return 1;
        }
        co_await controller.select(*guid);
    }

    co_await controller.syncNow();
    co_await settle(controller);
    // Prints lines added since the controller last notified its listener, so that they come before
    // the summary.
    printer.printNew();
    const std::optional<SyncSummary>& summary = controller.lastSummary();
    if (!summary) {
        json_output::printFailure(controller.message().value_or(QStringLiteral("The sync did not run")));
        co_return 1;
    }
    std::cout << "Summary: " << summary->text().toStdString() << '\n';
    for (const QString& problem : summary->problems) {
        std::cout << "  - " << problem.toStdString() << '\n';
    }
    std::cout.flush();
    // Repeats the summary on standard error, so a partial or failed run is noticed even when
    // standard output is discarded.
    if (summary->status != RunStatus::success) {
        json_output::printFailure(summary->text());
    }
    // The session can end during the sync. Its message is printed as well, but the exit status
    // still follows the summary.
    if (!controller.signedIn() && controller.message()) {
        json_output::printFailure(*controller.message());
    }
    co_return exitStatusOf(*summary);
}

} // namespace

Task<int> runSyncCommand(QStringList arguments) {
    QString problem;
    std::optional<SyncOptions> options = parseOptions(arguments, problem);
    if (!options) {
        json_output::printFailure(problem + QLatin1Char('\n') + QString::fromLatin1(usage));
        co_return 2;
    }
    try {
        // The password is asked for only once the options are accepted. Awaiting inside the try
        // block is what brings a Failure from the sync to this handler, and other exceptions pass
        // through.
        co_return co_await syncWith(std::move(*options), readPassword());
    } catch (const Failure& failure) {
        json_output::printFailure(failure.message());
        co_return 1;
    }
}
