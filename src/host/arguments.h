#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text in UTF-8; empty when it is not well-formed UTF-16 (a lone surrogate, say), so that a damaged
// argument reaches the application as nothing rather than as a guess.
[[nodiscard]] std::string utf8FromUtf16(std::wstring_view text);

// The program's arguments from Windows' own command line, without the program's name, each in UTF-8.
[[nodiscard]] std::vector<std::string> commandLineArguments();
