/*
 * Turns a failed parse into a UsageError, and a UsageError into printed text and exit status 2.
 */
#include "usage_error.h"

#include "json_output.h"

#include <QCommandLineParser>
#include <QStringList>

int toldMistake(const UsageError& mistake, const QString& usageLines) {
    // what() holds the UTF-8 that UsageError made from its QString.
    json_output::printFailure(QString::fromStdString(mistake.what()) + QStringLiteral("\nUsage:\n") +
                              usageLines);
    return 2;
}

void parseArguments(QCommandLineParser& parser, const QStringList& arguments) {
    // The parser takes the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("quillset-cli")} + arguments)) {
        throw UsageError(parser.errorText());
    }
}
