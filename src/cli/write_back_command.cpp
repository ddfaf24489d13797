/*
 * Writes approved entries into Tally from the command line and reports each outcome. runSignedIn
 * is given the option parser and the run, which opens a session, prints the log as it grows, signs
 * in to a company and hands that company to the controller's pullApproved. The outcomes are
 * printed as JSON lines first, and those that were not written are then gathered into one failure
 * text.
 */
#include "write_back_command.h"

#include "cli_session.h"
#include "json_output.h"
#include "usage_error.h"

#include <QCommandLineParser>
#include <QScopeGuard>
#include <QStringList>

namespace {

SessionOptions parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    addSessionOptions(parser);
    parseArguments(parser, arguments);
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError(QStringLiteral("write-back takes no arguments besides its options"));
    }
    return sessionOptions(parser, QStringLiteral("write-back"));
}

nlohmann::ordered_json outcomeJson(const PullOutcome& outcome) {
    nlohmann::ordered_json object;
    object["amount"] = outcome.amount.toStdString();
    object["date"] = outcome.date.toStdString();
    object["kind"] = outcome.kind.toStdString();
    object["name"] = outcome.name.toStdString();
    object["result"] = outcome.result.toStdString();
    object["warning"] = outcome.warning.toStdString();
    return object;
}

Task<int> writeBackWith(SessionOptions options, QString password) {
    const std::unique_ptr<CliSession> session = co_await CliSession::open(std::move(options));
    AppController& controller = session->controller();
    LogPrinter printer(controller);
    const QMetaObject::Connection printing =
        QObject::connect(&controller, &AppController::logAppended, [&printer] { printer.printNew(); });
    // Declared after printer, so it is destroyed first: the connection is cut before the printer
    // it refers to goes, also when an exception ends the run.
    const auto stopPrinting = qScopeGuard([printing] { QObject::disconnect(printing); });
    const std::optional<TallyCompany> company = co_await session->signInToCheckedCompany(std::move(password));
    if (!company) {
        co_return 1;
    }
    const std::optional<QList<PullOutcome>> outcomes = co_await controller.pullApproved(*company);
    co_await session->settle();
    printer.printNew();
    // Absent outcomes mean failure, told with the log's newest text; an empty list passes on and
    // completes with 0.
    if (!outcomes) {
        json_output::printFailure(session->newestLogText());
        co_return 1;
    }
    for (const PullOutcome& outcome : *outcomes) {
        json_output::printLine(outcomeJson(outcome));
    }
    QStringList notWritten;
    for (const PullOutcome& outcome : *outcomes) {
        if (outcome.result != QLatin1String("written")) {
            // One arg call fills all three places at once, so a "%1" inside a name stays as it is.
            notWritten.append(QStringLiteral("%1 %2: %3").arg(outcome.kind, outcome.name, outcome.result));
        }
    }
    if (notWritten.isEmpty()) {
        co_return 0;
    }
    // The size is taken before the line is added: one failure among three outcomes gives "1 of 3
    // not written."
    notWritten.prepend(QStringLiteral("%1 of %2 not written.").arg(notWritten.size()).arg(outcomes->size()));
    json_output::printFailure(notWritten.join(QLatin1Char('\n')));
    co_return 2;
}

} // namespace

QString writeBackUsage() {
    return QStringLiteral("  quillset-cli write-back\n               ") + sessionUsage();
}

Task<int> runWriteBackCommand(QStringList arguments) {
    return runSignedIn(std::move(arguments), &parseOptions, &writeBackWith, writeBackUsage());
}
