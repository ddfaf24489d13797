/*
 * Lists, counts and decides the staged entries of one company. parseCommand turns the arguments
 * into a Command, whose Request variant both tells which of the three was asked for and holds its
 * options. runSignedIn then signs in, finds the service's id of the company and calls the function
 * that fits the variant. Mistakes in the arguments are thrown as UsageError before the password is
 * read, so a mistyped command does not prompt for one.
 */
#include "staged_commands.h"

#include "cli_session.h"
#include "json_output.h"
#include "staged_json.h"
#include "usage_error.h"

#include "api/stage_decisions.h"

#include <QCommandLineParser>

#include <variant>

namespace {

// The accepted values of --status, matched exactly, case included. The usage line and the message
// about a wrong value are built from this list too.
const QStringList statuses = {QStringLiteral("Pending"), QStringLiteral("Approved"), QStringLiteral("Failed"),
                              QStringLiteral("Applied"), QStringLiteral("Rejected")};

struct ListRequest {
    std::optional<QString> status;
    qint64 page = 1;
};

// Empty because counts has no options of its own: holding this type in the variant is the whole
// request.
struct CountsRequest {};

struct DecideRequest {
    StageDecision decision = StageDecision::approve;
    QList<qint64> ids;
    QString note;
};

using Request = std::variant<ListRequest, CountsRequest, DecideRequest>;

struct Command {
    SessionOptions session;
    Request request;
};

std::optional<QString> statusOption(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("status"))) {
        return std::nullopt;
    }
    const QString status = parser.value(QStringLiteral("status"));
    if (!statuses.contains(status)) {
        throw UsageError(QStringLiteral("--status takes one of %1").arg(statuses.join(QLatin1Char('|'))));
    }
    return status;
}

qint64 pageOption(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("page"))) {
        return 1;
    }
    bool ok = false;
    const qint64 page = parser.value(QStringLiteral("page")).toLongLong(&ok);
    // ok is false for text that is no whole number and for one too large for 64 bits; 0 and
    // negative numbers do parse and are refused by the second test.
    if (!ok || page < 1) {
        throw UsageError(QStringLiteral("--page takes a whole number of 1 or more"));
    }
    return page;
}

QList<qint64> stageIds(const QStringList& written) {
    if (written.isEmpty()) {
        throw UsageError(QStringLiteral("decide needs the ids of the entries"));
    }
    if (written.size() > stage_decisions::mostIds) {
        throw UsageError(QStringLiteral("decide takes at most %1 ids at once").arg(stage_decisions::mostIds));
    }
    QList<qint64> ids;
    for (const QString& each : written) {
        bool ok = false;
        // The value is appended before ok is looked at, but a failed one throws and the list is
        // dropped with it, so no 0 from a failed conversion is returned. The ids keep the order
        // typed, and repeated ones stay.
        ids.append(each.toLongLong(&ok));
        if (!ok) {
            throw UsageError(QStringLiteral("not a stage id: %1").arg(each));
        }
    }
    return ids;
}

Request ownOptions(const QString& command, const QCommandLineParser& parser) {
    if (command == QLatin1String("decide")) {
        const bool approve = parser.isSet(QStringLiteral("approve"));
        // The two flags are equal when both or neither were given, so one comparison refuses both
        // cases.
        if (approve == parser.isSet(QStringLiteral("reject"))) {
            throw UsageError(QStringLiteral("decide takes either --approve or --reject"));
        }
        return DecideRequest{.decision = approve ? StageDecision::approve : StageDecision::reject,
                             .ids = stageIds(parser.positionalArguments()),
                             .note = parser.value(QStringLiteral("note"))};
    }
    // Only decide, handled above, takes plain arguments; after list or counts a stray word is told
    // as a mistake rather than ignored.
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError(QStringLiteral("%1 takes no arguments besides its options").arg(command));
    }
    if (command == QLatin1String("list")) {
        return ListRequest{.status = statusOption(parser), .page = pageOption(parser)};
    }
    // Only counts is left here, because parseCommand refuses unknown names before it calls this
    // function.
    return CountsRequest{};
}

Command parseCommand(const QStringList& arguments) {
    // Without arguments value(0) gives an empty string, which ends in the "missing command"
    // message below.
    const QString command = arguments.value(0);
    QCommandLineParser parser;
    addSessionOptions(parser);
    // Each command registers just its own options, so the parser does not know --note under list,
    // nor --page under decide.
    if (command == QLatin1String("list")) {
        parser.addOption(
            {QStringLiteral("status"), QStringLiteral("status shown"), QStringLiteral("STATUS")});
        parser.addOption({QStringLiteral("page"), QStringLiteral("page number"), QStringLiteral("N")});
    } else if (command == QLatin1String("decide")) {
        parser.addOption({QStringLiteral("approve"), QStringLiteral("approve the entries")});
        parser.addOption({QStringLiteral("reject"), QStringLiteral("reject the entries")});
        parser.addOption(
            {QStringLiteral("note"), QStringLiteral("note of the decision"), QStringLiteral("TEXT")});
    } else if (command != QLatin1String("counts")) {
        throw UsageError(command.isEmpty() ? QStringLiteral("missing command")
                                           : QStringLiteral("unknown command: %1").arg(command));
    }
    parseArguments(parser, arguments.mid(1));
    // Checked before the session options: with a wrong --page and no --user, the message is about
    // --page.
    Request request = ownOptions(command, parser);
    return Command{.session = sessionOptions(parser, QStringLiteral("staged ") + command),
                   .request = std::move(request)};
}

// Page n is reached by following the service's cursor n - 1 times from the first page; a page past the
// last one has no rows.
Task<int> printPage(std::shared_ptr<KovraApi> api, qint64 companyId, ListRequest request) {
    StageList page = co_await api->stageList(companyId, std::nullopt, request.status);
    qint64 number = 1;
    // For --page 3 the loop makes two more calls and stops with number at 3. If the second page
    // has no cursor, it stops at 2, so reached is false and that page's rows are not printed as if
    // they were the third's.
    while (number < request.page && page.nextCursor) {
        page = co_await api->stageList(companyId, page.nextCursor, request.status);
        ++number;
    }
    const bool reached = number == request.page;
    if (reached) {
        for (const Json& row : page.rows) {
            json_output::printLine(staged_json::entry(StagedEntry::fromRow(row)));
        }
    }
    // Printed for a page past the end as well: it then carries the page asked for, no next page,
    // and the counts that came with the last page read.
    json_output::printLine(staged_json::paging(request.page, reached && page.nextCursor, page.counts));
    co_return 0;
}

Task<int> printDecisions(std::shared_ptr<KovraApi> api, qint64 companyId, DecideRequest request) {
    const QList<Json> rows =
        co_await api->stageDecide(companyId, request.ids, request.decision, request.note);
    // The answers are gathered while they are printed, so that the outcome of each entry stands on
    // standard output before those not done are summed up on standard error with status 1.
    QList<StagedEntry> answers;
    for (const Json& row : rows) {
        answers.append(StagedEntry::fromRow(row));
        json_output::printLine(staged_json::decision(answers.last()));
    }
    if (const std::optional<QString> problems = stage_decisions::notDoneText(answers)) {
        json_output::printFailure(*problems);
        co_return 1;
    }
    co_return 0;
}

int printCounts(const std::optional<AppController::WaitingCounts>& waiting, const CliSession& session) {
    if (!waiting) {
        // The controller tells why in the activity log.
        json_output::printFailure(session.newestLogText());
        return 1;
    }
    nlohmann::ordered_json counts;
    counts["approved"] = waiting->approved;
    counts["pending"] = waiting->pending;
    json_output::printLine(counts);
    return 0;
}

// The company must belong to the firm and be registered before any of its entries is read or decided.
Task<int> runSignedIn(Command command, QString password) {
    // Only the session part is moved out of command; its request is still needed below.
    const std::unique_ptr<CliSession> session = co_await CliSession::open(std::move(command.session));
    AppController& controller = session->controller();
    if (!co_await session->signIn(std::move(password))) {
        co_return 1;
    }
    const std::optional<TallyCompany> company = co_await controller.checkSelected();
    if (!company) {
        json_output::printFailure(
            controller.message().value_or(QStringLiteral("Pick a Tally company first")));
        co_return 1;
    }
    // The calls to the service below take this number, not the GUID from Tally.
    const std::optional<qint64> companyId = co_await controller.companyId(*company);
    if (!companyId) {
        json_output::printFailure(session->newestLogText());
        co_return 1;
    }
    // get_if gives null when the variant holds another type, so a request that passes both tests
    // is a CountsRequest.
    if (const auto* list = std::get_if<ListRequest>(&command.request)) {
        co_return co_await printPage(controller.sharedApi(), *companyId, *list);
    }
    if (const auto* decide = std::get_if<DecideRequest>(&command.request)) {
        co_return co_await printDecisions(controller.sharedApi(), *companyId, *decide);
    }
    // The numbers are not returned but left in controller.waiting(), which is therefore read only
    // after this has completed.
    co_await controller.readWaiting(*companyId);
    co_return printCounts(controller.waiting(), *session);
}

} // namespace

QString stagedUsage() {
    const QString signIn = QStringLiteral("\n               ") + sessionUsage();
    // arg() applies to this first literal alone, before the pieces are joined, so it does not
    // touch the text of signIn.
    return QStringLiteral("  quillset-cli staged list [--status %1] [--page N]")
               .arg(statuses.join(QLatin1Char('|'))) +
           signIn + QStringLiteral("\n  quillset-cli staged counts") + signIn +
           QStringLiteral("\n  quillset-cli staged decide --approve|--reject ID... [--note TEXT]") + signIn;
}

Task<int> runStagedCommand(QStringList arguments) {
    // Optional so that it can be filled inside the try block and used after it; the co_return in
    // the handler means it holds a value below.
    std::optional<Command> command;
    try {
        command = parseCommand(arguments);
    } catch (const UsageError& mistake) {
        co_return toldMistake(mistake, stagedUsage() + QLatin1Char('\n') + passwordUsage());
    }
    co_return co_await failureTold(runSignedIn(std::move(*command), readPassword()));
}
