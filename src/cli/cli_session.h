#pragma once

#include "app/app_controller.h"
#include "app/settings_store.h"
#include "common/task.h"
#include "usage_error.h"

#include <QString>

#include <memory>
#include <optional>

class QCommandLineParser;

// What the commands that sign in to the service share: their options, the password read from standard
// input, and an AppController signed in with the Tally company chosen, as the window would have it.

struct SessionOptions {
    QString user;
    std::optional<QString> company;
    std::optional<QString> tally;
    std::optional<QString> service;
    QString settings;
};

// The options of every signed-in command, as its usage line writes them, and the line that tells where
// the password comes from.
[[nodiscard]] QString sessionUsage();
[[nodiscard]] QString passwordUsage();
void addSessionOptions(QCommandLineParser& parser);
// The options once the parser has read the command line; UsageError without --user.
[[nodiscard]] SessionOptions sessionOptions(const QCommandLineParser& parser, const QString& command);

// One line of standard input, without echo when it is a terminal.
[[nodiscard]] QString readPassword();

// The settings store and the controller of one command. The controller never looks for updates: support
// staff script these commands, and a script must not be offered an installer.
class CliSession {
public:
    [[nodiscard]] static Task<std::unique_ptr<CliSession>> open(SessionOptions options);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    [[nodiscard]] AppController& controller() { return appController; }

    // Signs in, lists Tally's companies and chooses the one of --company, else the one the controller
    // picks. False once the reason has been printed: a refused sign-in, no company in Tally, or an unknown
    // --company.
    [[nodiscard]] Task<bool> signIn(QString password);
    // Signs in as signIn does, then checks that the chosen company is still open in Tally and the firm's,
    // as before any request about it. Absent once the reason has been printed.
    [[nodiscard]] Task<std::optional<TallyCompany>> signInToCheckedCompany(QString password);
    // Waits until the tasks that the controller started without waiting have ended.
    [[nodiscard]] Task<> settle() const;
    // The text of the newest line of the activity log, without its time: the controller tells some
    // refusals only there.
    [[nodiscard]] QString newestLogText() const;

private:
    CliSession(SessionOptions options, std::unique_ptr<SettingsStore> store);

    SessionOptions options;
    std::unique_ptr<SettingsStore> store;
    AppController appController;
};

// Prints the lines added to the controller's log since the last call, as they come when it listens to the
// controller.
class LogPrinter {
public:
    explicit LogPrinter(const AppController& controller)
        : controller(controller) {}

    void printNew();

private:
    const AppController& controller;
    qint64 printed = 0;
};

// The command's exit status; a failure that escapes it is printed and gives 1.
[[nodiscard]] Task<int> failureTold(Task<int> command);

// The whole of a signed-in command: its options read from the arguments (a mistake is told with its usage
// lines and gives 2), then the command run with the password read from standard input.
template <typename Options>
[[nodiscard]] Task<int> runSignedIn(QStringList arguments, Options (*parse)(const QStringList&),
                                    Task<int> (*command)(Options, QString), QString usageLines) {
    Options options;
    try {
        options = parse(arguments);
    } catch (const UsageError& mistake) {
        co_return toldMistake(mistake, usageLines + QLatin1Char('\n') + passwordUsage());
    }
    co_return co_await failureTold(command(std::move(options), readPassword()));
}
