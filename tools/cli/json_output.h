#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// What the command line prints: records as JSON, one object per line on standard output, and failures as
// their message on standard error.
namespace json_output {

void printLine(const nlohmann::ordered_json& object);
void printFailure(const QString& message);

} // namespace json_output
