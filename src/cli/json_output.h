#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// What the command line prints: records as JSON, one object per line on standard output, and failures as
// their message on standard error; the help asked for is plain text on standard output.
namespace json_output {

void printLine(const nlohmann::ordered_json& object);
void printFailure(const QString& message);
void printText(const QString& text);

} // namespace json_output
