#pragma once

#include <optional>
#include <string>

// The program in the current user's Run key, which Windows starts when the user signs in:
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, one value of the program's own.
inline constexpr const wchar_t* runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* runValueName = L"Quillset";
// What the program is started with from the Run key: it opens in the notification area.
inline constexpr const wchar_t* minimisedFlag = L"--minimised";

// The command Windows runs: the program's path in quotes (it holds spaces, "Program Files" or a user
// name), then the flag.
[[nodiscard]] std::wstring runCommand(const std::wstring& programPath);

// The path of the running program.
[[nodiscard]] std::wstring thisProgramPath();

// Each answers absent when done, else Windows' reason as a sentence.
[[nodiscard]] std::optional<std::wstring> writeRunValue(const std::wstring& command,
                                                        const wchar_t* valueName = runValueName);
// A value that is not there is already removed.
[[nodiscard]] std::optional<std::wstring> removeRunValue(const wchar_t* valueName = runValueName);
// The command stored under the value; absent when there is none.
[[nodiscard]] std::optional<std::wstring> readRunValue(const wchar_t* valueName = runValueName);
