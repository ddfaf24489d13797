/*
 * Runs one sync for the command line and turns its result into printed text and an exit status.
 * runSignedIn is given the option parser and the run itself, which receives the password as an
 * argument. The run opens a session, ties the controller's log and progress signals to one redraw
 * function, signs in and syncs. The summary is printed only after those signals are cut, so that
 * nothing is drawn into it.
 */
#include "sync_command.h"

#include "cli_session.h"
#include "json_output.h"
#include "progress_line.h"
#include "terminal.h"
#include "usage_error.h"

#include <QCommandLineParser>

#include <iostream>

namespace {

struct SyncOptions {
    SessionOptions session;
    // The plain-text report of the run and the log, printed after the summary.
    bool report = false;
};

SyncOptions parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    addSessionOptions(parser);
    parser.addOption({QStringLiteral("report"), QStringLiteral("print the report after the summary")});
    parseArguments(parser, arguments);
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError(QStringLiteral("sync takes no arguments besides its options"));
    }
    return SyncOptions{.session = sessionOptions(parser, QStringLiteral("sync")),
                       .report = parser.isSet(QStringLiteral("report"))};
}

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

Task<int> syncWith(SyncOptions options, QString password) {
    const std::unique_ptr<CliSession> session = co_await CliSession::open(std::move(options.session));
    AppController& controller = session->controller();
    LogPrinter printer(controller);
    ProgressLine progress(controller);
    const bool showProgress = standardErrorIsTerminal();
    // The log's new lines go above the progress line, which is drawn again below them.
    const auto show = [&] {
        if (showProgress) {
            progress.clear();
        }
        printer.printNew();
        if (showProgress) {
            progress.redraw();
        }
    };
    const QMetaObject::Connection lines = QObject::connect(&controller, &AppController::logAppended, show);
    const QMetaObject::Connection moves =
        QObject::connect(&controller, &AppController::runProgressChanged, show);
    // show refers to printer and progress, locals of this coroutine, so the connections are cut
    // before each co_return.
    const auto stopWatching = [lines, moves] {
        QObject::disconnect(lines);
        QObject::disconnect(moves);
    };
    if (!co_await session->signIn(std::move(password))) {
        stopWatching();
        co_return 1;
    }

    co_await controller.syncNow();
    co_await session->settle();
    // Cut first, so that no late signal draws the progress line again after it is cleared; the
    // last printNew then takes what the log gained since.
    stopWatching();
    progress.clear();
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
    if (options.report) {
        std::cout << '\n' << controller.report().toStdString() << '\n';
    }
    std::cout.flush();
    // A run short of success has its summary told twice, on standard output above and as a failure
    // here.
    if (summary->status != RunStatus::success) {
        json_output::printFailure(summary->text());
    }
    // Being signed out by the end of the run adds a message but leaves the exit status to the
    // summary: a successful run still completes with 0.
    if (!controller.signedIn() && controller.message()) {
        json_output::printFailure(*controller.message());
    }
    co_return exitStatusOf(*summary);
}

} // namespace

QString syncUsage() {
    return QStringLiteral("  quillset-cli sync [--report] ") + sessionUsage();
}

Task<int> runSyncCommand(QStringList arguments) {
    return runSignedIn(std::move(arguments), &parseOptions, &syncWith, syncUsage());
}
