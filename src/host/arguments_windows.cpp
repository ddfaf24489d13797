/*
 * Splits the process's wide command line into words by Windows' rules and converts each to UTF-8.
 * A word that cannot be converted stays in the list as an empty string, so later arguments keep
 * their positions.
 */
#include "arguments.h"

#include <windows.h>

#include <shellapi.h>

std::string utf8FromUtf16(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Without an output buffer the call only returns the byte count; as the length is passed
    // explicitly, no terminator is included.
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, converted.data(), needed,
                            nullptr, nullptr) != needed) {
        return {};
    }
    return converted;
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!words) {
        return arguments;
    }
    for (int index = 1; index < count; ++index) {
        arguments.push_back(utf8FromUtf16(words[index]));
    }
    LocalFree(words);
    return arguments;
}
