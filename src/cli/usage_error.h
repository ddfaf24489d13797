#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A mistake in the command line itself: reported with the usage text of its command, exit status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& problem)
        : std::runtime_error(problem.toStdString()) {}
};

// Prints the mistake and then "Usage:" over the command's usage lines; answers the exit status 2.
[[nodiscard]] int toldMistake(const UsageError& mistake, const QString& usageLines);

class QCommandLineParser;

// Parses the arguments that follow the command's name; an unknown option or a missing value is a mistake.
void parseArguments(QCommandLineParser& parser, const QStringList& arguments);
