/*
 * Writes results to standard output and failures to standard error.
 */
#include "json_output.h"

#include <cstdio>
#include <iostream>

namespace json_output {

void printLine(const nlohmann::ordered_json& object) {
    // Indent -1 keeps the object on one line; replace puts U+FFFD for invalid UTF-8 instead of
    // throwing.
    std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void printFailure(const QString& message) {
    // Flushed first so that earlier results appear before the message.
    std::cout.flush();
    std::cerr << message.toStdString() << '\n';
}

void printText(const QString& text) {
    std::cout << text.toStdString() << '\n';
}

} // namespace json_output
