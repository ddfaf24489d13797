// quillset-cli: a headless front end on the agent's core, for support staff and scripted checks.

#include "common/allocator.h"
#include "json_output.h"
#include "link_old_command.h"
#include "staged_commands.h"
#include "sync_command.h"
#include "tally_commands.h"
#include "write_back_command.h"

#include "common/task.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <exception>

namespace {

QString usage() {
    return QStringLiteral("Usage: quillset-cli [--verbose] COMMAND ...\n") + tallyUsage() +
           QLatin1Char('\n') + syncUsage() + QLatin1Char('\n') + stagedUsage() + QLatin1Char('\n') +
           writeBackUsage() + QLatin1Char('\n') + linkOldUsage() +
           QStringLiteral("\nsync, staged, write-back and link-old read the password from standard input.");
}

Task<int> runCommand(QStringList arguments) {
    const QString group = arguments.value(0);
    if (group == QLatin1String("tally")) {
        co_return co_await runTallyCommand(arguments.mid(1));
    }
    if (group == QLatin1String("sync")) {
        co_return co_await runSyncCommand(arguments.mid(1));
    }
    if (group == QLatin1String("staged")) {
        co_return co_await runStagedCommand(arguments.mid(1));
    }
    if (group == QLatin1String("write-back")) {
        co_return co_await runWriteBackCommand(arguments.mid(1));
    }
    if (group == QLatin1String("link-old")) {
        co_return co_await runLinkOldCommand(arguments.mid(1));
    }
    if (arguments == QStringList{QStringLiteral("--help")} ||
        arguments == QStringList{QStringLiteral("-h")}) {
        json_output::printText(usage());
        co_return 0;
    }
    const QString mistake = group.isEmpty() ? QString() : QStringLiteral("unknown command: %1\n").arg(group);
    json_output::printFailure(mistake + usage());
    co_return 2;
}

Task<> runAndQuit(QStringList arguments) {
    int status = 1;
    try {
        status = co_await runCommand(std::move(arguments));
    } catch (const std::exception& unexpected) {
        json_output::printFailure(QString::fromUtf8(unexpected.what()));
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char** argv) {
    setUpAllocator();
    // The diagnostic log goes to standard error, where the command's caller reads it, also where Qt would
    // hand it to a debugger instead (on Windows, when no console is attached).
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillset-cli"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // Standard error carries only the failure's message unless the diagnostic log is asked for.
    if (!arguments.removeAll(QStringLiteral("--verbose"))) {
        QLoggingCategory::setFilterRules(QStringLiteral("quillset.*=false"));
    }
    QTimer::singleShot(0, &app,
                       [arguments] { startDetached(runAndQuit(arguments), QStringLiteral("quillset-cli")); });
    return QCoreApplication::exec();
}
