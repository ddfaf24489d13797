/*
 * Carries a command from its parsed options to a signed-in controller, and prints what the
 * controller reports. addSessionOptions must prepare a parser before it reads the arguments;
 * sessionOptions then turns the result into the values that open and the constructor use.
 * signInToCheckedCompany builds on signIn, and both print the reason before they report that they
 * could not go on, so a caller only has to end with a failing status. failureTold wraps a whole
 * command and turns a Failure it throws into a message and status 1.
 */
#include "cli_session.h"

#include "json_output.h"
#include "terminal.h"
#include "usage_error.h"

#include "common/failures.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

// "HH:mm:ss" and two spaces before the text of every log line.
constexpr qsizetype logStampLength = 10;

// Keeps an option that was left out (absent) apart from one given an empty value (present but
// empty); value() alone returns an empty string for both.
std::optional<QString> optionalValue(const QCommandLineParser& parser, const char* name) {
    const QString option = QString::fromLatin1(name);
    return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
}

// The GUID of the listed company that has this GUID or name.
std::optional<QString> listedGuid(const QList<TallyCompany>& companies, const QString& wanted) {
    // The comparison is exact, case and spaces included, and the first match in the list wins, so
    // of two companies with one name the earlier is taken.
    for (const TallyCompany& listed : companies) {
        if (listed.guid == wanted || listed.name == wanted) {
            return listed.guid;
        }
    }
    return std::nullopt;
}

} // namespace

QString sessionUsage() {
    return QStringLiteral(
        "--user NAME [--company GUID|NAME] [--tally URL] [--service URL] [--settings FILE]");
}

QString passwordUsage() {
    return QStringLiteral("The password is read from standard input.");
}

void addSessionOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("user"), QStringLiteral("user name"), QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("company"), QStringLiteral("company GUID or name"), QStringLiteral("COMPANY")});
    parser.addOption({QStringLiteral("tally"), QStringLiteral("Tally's address"), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("service"), QStringLiteral("Kovra's address"), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("settings"), QStringLiteral("settings file"), QStringLiteral("FILE")});
}

SessionOptions sessionOptions(const QCommandLineParser& parser, const QString& command) {
    // A missing --user and one of blanks only are both refused. Trimming serves this test alone:
    // the name is passed on as typed.
    if (parser.value(QStringLiteral("user")).trimmed().isEmpty()) {
        throw UsageError(QStringLiteral("%1 needs --user NAME").arg(command));
    }
    return SessionOptions{
        .user = parser.value(QStringLiteral("user")),
        .company = optionalValue(parser, "company"),
        .tally = optionalValue(parser, "tally"),
        .service = optionalValue(parser, "service"),
        // The command line keeps its own settings, apart from the window's, so that its runs never move the
        // window's memories.
        .settings = optionalValue(parser, "settings").value_or(SettingsStore::defaultPath()),
    };
}

// Never taken from the command line or the environment, where other users of the machine could read it.
QString readPassword() {
    const bool terminal = standardInputIsTerminal();
    if (terminal) {
        // The prompt goes to standard error, so that it does not mix with the records on standard
        // output.
        std::cerr << "Password: " << std::flush;
        setTyping(Typing::hidden);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        // Echo has to be restored before returning, or the terminal would stay silent after the
        // command. The newline replaces the one the user typed unseen.
        setTyping(Typing::shown);
        std::cerr << '\n';
    }
    // Input piped with CRLF line ends can leave a carriage return that would count as part of the
    // password: "abc\r" becomes "abc". If nothing could be read, the line and the password are
    // empty.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

// Members are initialised in the order of their declaration, so store is filled before
// appController is built from *store. Destruction runs the other way, and the controller goes
// before the store it was given.
CliSession::CliSession(SessionOptions sessionOptions, std::unique_ptr<SettingsStore> settingsStore)
    : options(std::move(sessionOptions))
    , store(std::move(settingsStore))
    , appController(*store) {
    appController.setUpdateSource(std::nullopt);
    if (options.tally) {
        appController.setTallyUrl(*options.tally);
    }
}

Task<std::unique_ptr<CliSession>> CliSession::open(SessionOptions options) {
    std::unique_ptr<SettingsStore> store = co_await SettingsStore::open(options.settings);
    // The constructor is private and out of reach of std::make_unique, hence the plain new.
    // options may be moved only now, after its settings path has been used.
    co_return std::unique_ptr<CliSession>(new CliSession(std::move(options), std::move(store)));
}

Task<bool> CliSession::signIn(QString password) {
    const QString service = options.service.value_or(appController.apiUrl());
    co_await appController.signIn(service, options.user, std::move(password));
    // A command does one thing and ends: no timer of the signed-in agent may start a sync beside it.
    appController.stopTimers();
    // The listing that sign-in starts, and the reads after it, end before the company is chosen.
    co_await settle();
    // The sign-in call hands back no result here: the outcome is read from the controller's state
    // once everything has settled.
    if (!appController.signedIn()) {
        json_output::printFailure(appController.message().value_or(QStringLiteral("Sign-in failed")));
        co_return false;
    }
    if (appController.companies().isEmpty()) {
        // Tally could not be read or lists no company: its own sentence says why.
        json_output::printFailure(
            appController.message().value_or(QStringLiteral("Tally lists no open company")));
        co_return false;
    }
    if (!options.company) {
        co_return true;
    }
    const std::optional<QString> guid = listedGuid(appController.companies(), *options.company);
    if (!guid) {
        json_output::printFailure(appController.message().value_or(
            QStringLiteral("Tally has no open company \"%1\"").arg(*options.company)));
        co_return false;
    }
    co_await appController.select(*guid);
    co_return true;
}

Task<> CliSession::settle() const {
    // Looks every 20 ms and gives the event loop back in between, so that the awaited tasks can go
    // on. The count is read anew each time, so tasks started during the wait are waited for too.
    while (appController.tasksInFlight() > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

QString CliSession::newestLogText() const {
    // "10:15:30  Done" loses its first 10 characters and gives "Done"; an empty log gives an empty
    // string.
    return appController.log().isEmpty() ? QString() : appController.log().last().mid(logStampLength);
}

Task<int> failureTold(Task<int> command) {
    try {
        // Only Failure and types derived from it are turned into a status; other exceptions go on
        // to the caller.
        co_return co_await std::move(command);
    } catch (const Failure& failure) {
        json_output::printFailure(failure.message());
        co_return 1;
    }
}

Task<std::optional<TallyCompany>> CliSession::signInToCheckedCompany(QString password) {
    if (!co_await signIn(std::move(password))) {
        co_return std::nullopt;
    }
    const std::optional<TallyCompany> company = co_await appController.checkSelected();
    if (!company) {
        json_output::printFailure(appController.message().value_or(QStringLiteral("No company is chosen")));
    }
    co_return company;
}

void LogPrinter::printNew() {
    // With 120 lines added so far, 115 of them printed and 100 held in the log, 5 are fresh and
    // printing starts at index 95. If more are fresh than the log holds, the start is kept at 0.
    const qint64 fresh = controller.logLinesAdded() - printed;
    const QStringList& log = controller.log();
    for (qsizetype index = std::max<qsizetype>(0, log.size() - fresh); index < log.size(); ++index) {
        std::cout << log.at(index).toStdString() << '\n';
    }
    std::cout.flush();
    // Taken from the controller's counter, not from the number of lines written, so that both stay
    // on the same scale when the log holds fewer lines than were added.
    printed = controller.logLinesAdded();
}
