/*
 * Runs the link-old command: parseOptions turns the arguments into options, and linkWith signs in,
 * has the controller link or count the entries, and prints the answer. Both are handed to
 * runSignedIn, which tells a mistake in the arguments, then reads the password and only after that
 * calls linkWith.
 */
#include "link_old_command.h"

#include "cli_session.h"
#include "json_output.h"
#include "usage_error.h"

#include <QCommandLineParser>

namespace {

struct LinkOldOptions {
    SessionOptions session;
    BackfillMode mode = BackfillMode::count;
};

LinkOldOptions parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    addSessionOptions(parser);
    parser.addOption({QStringLiteral("apply"), QStringLiteral("link the entries instead of counting them")});
    parseArguments(parser, arguments);
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError(QStringLiteral("link-old takes no arguments besides its options"));
    }
    return LinkOldOptions{
        .session = sessionOptions(parser, QStringLiteral("link-old")),
        .mode = parser.isSet(QStringLiteral("apply")) ? BackfillMode::apply : BackfillMode::count,
    };
}

Task<int> linkWith(LinkOldOptions options, QString password) {
    // Held until the coroutine ends, because controller below is a reference into the session.
    const std::unique_ptr<CliSession> session = co_await CliSession::open(options.session);
    AppController& controller = session->controller();
    const std::optional<TallyCompany> company = co_await session->signInToCheckedCompany(std::move(password));
    if (!company) {
        co_return 1;
    }
    const std::optional<BackfillResult> linked = co_await controller.linkOldEntries(*company, options.mode);
    // An absent result carries no reason of its own, so the newest line of the activity log is
    // printed instead.
    if (!linked) {
        json_output::printFailure(session->newestLogText());
        co_return 1;
    }
    json_output::printLine(linked->counts);
    for (const Json& row : linked->rows) {
        json_output::printLine(row);
    }
    co_return 0;
}

} // namespace

QString linkOldUsage() {
    return QStringLiteral("  quillset-cli link-old [--apply]\n               ") + sessionUsage();
}

Task<int> runLinkOldCommand(QStringList arguments) {
    return runSignedIn(std::move(arguments), &parseOptions, &linkWith, linkOldUsage());
}
