// The host's Windows parts that need no Qt, run on Windows or under wine: the title-bar theme read from
// the registry, the conversion of the arguments, the console rules and the program's resources, which
// this test program carries as the agent does. A small harness of its own, so that
// it builds with nothing but a cross compiler.

#include "arguments.h"
#include "check.h"
#include "console.h"
#include "title_bar_theme.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs a program under the same Windows (wine's own reg.exe, say) and gives its exit code and what it
// wrote to standard output.
struct Ran {
    // Starts as a failure, so a program that could not be started does not look successful.
    DWORD exitCode = 1;
    std::string output;
};

// Taken by value because CreateProcessW may write into the command line it is given.
Ran run(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    Ran ran;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return ran;
    }
    // Both ends were created inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The parent's copy has to go before the reading starts: while any write end is open, ReadFile
    // waits for more and the loop would never end.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[512];
        DWORD got = 0;
        // Read to the end before waiting for the process; a child that fills the pipe would
        // otherwise block on writing while this side waits for its exit.
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
            ran.output.append(buffer, got);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &ran.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return ran;
}

const wchar_t* personalize = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Stores the value, or deletes it when absent. The /f keeps reg from asking for confirmation,
// which would hang the run.
bool setAppsUseLightTheme(std::optional<int> value) {
    std::wstring command = value
                               ? std::wstring(L"reg add \"") + personalize +
                                     L"\" /v AppsUseLightTheme /t REG_DWORD /f /d " + std::to_wstring(*value)
                               : std::wstring(L"reg delete \"") + personalize + L"\" /v AppsUseLightTheme /f";
    const Ran ran = run(command);
    // Deleting a value that is already missing makes reg fail, yet leaves the wanted state, so the
    // exit code counts only when storing.
    return ran.exitCode == 0 || !value;
}

void theThemeFollowsTheRegistry() {
    struct Case {
        std::optional<int> stored;
        std::optional<bool> dark;
        const char* name;
    };
    const Case cases[] = {
        {0, true, "AppsUseLightTheme 0 gives a dark title bar"},
        {1, false, "AppsUseLightTheme 1 gives a light title bar"},
        {std::nullopt, std::nullopt, "a missing AppsUseLightTheme changes nothing"},
    };
    for (const Case& item : cases) {
        if (!setAppsUseLightTheme(item.stored)) {
            check(false, "reg could set the value");
            continue;
        }
        const std::optional<unsigned long> read = readAppsUseLightTheme();
        // The value read must agree with the one stored, or be absent when it was deleted; only
        // then does the answer of darkTitleBar say anything.
        const bool readBack = item.stored ? read && *read == static_cast<unsigned long>(*item.stored) : !read;
        check(readBack && darkTitleBar(read) == item.dark, item.name);
    }
    // An empty answer does not equal false, so this also demands that there is one.
    check(darkTitleBar(2) == false, "any value other than 0 is light");
}

void argumentsComeAsUtf8() {
    struct Case {
        std::wstring text;
        std::string utf8;
        const char* name;
    };
    const Case cases[] = {
        {L"plain", "plain", "plain text"},
        {L"", "", "an empty argument"},
        {L"na\u00efve \u20b9", "na\xc3\xafve \xe2\x82\xb9", "accents and the rupee sign"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xf0\x9f\x98\x80", "a surrogate pair"},
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, "", "a lone high surrogate empties the argument"},
        {std::wstring{wchar_t(0xDC00)}, "", "a lone low surrogate empties the argument"},
    };
    for (const Case& item : cases) {
        check(utf8FromUtf16(item.text) == item.utf8, item.name);
    }
}

void theArgumentsLeaveOutTheProgramName(const std::vector<std::string>& expected) {
    // The expected list went through utf8FromUtf16 as well, so this tests the splitting and the
    // left-out name, not the conversion. Run without arguments, it only compares with an empty
    // list.
    check(commandLineArguments() == expected, "the command line's arguments, without the program name");
}

// The four calls cover each combination of the two flags; the first flag decides when both are
// set.
void theConsoleRules() {
    check(consoleChoice(true, false) == ConsoleChoice::parent, "a parent's console is used");
    check(consoleChoice(true, true) == ConsoleChoice::parent, "a parent's console is used under a debugger");
    check(consoleChoice(false, true) == ConsoleChoice::own, "a debugger without a console gets one");
    check(consoleChoice(false, false) == ConsoleChoice::none, "from the desktop no console opens");
}

// The probe is a window program, as the agent is; what it prints must reach the output it was given.
void aWindowProgramWritesToTheOutputItWasGiven(const std::wstring& probe) {
    // The quotes keep a path with spaces in one piece, as run gives CreateProcessW no separate
    // program name.
    const Ran ran = run(L"\"" + probe + L"\"");
    // Searched for and not compared whole, since the C runtime writes the line end as \r\n in text
    // mode.
    check(ran.exitCode == 0 && ran.output.find("probe output") != std::string::npos,
          "a window program's output reaches the output it was started with");
}

// The icon Explorer and the taskbar show, and the version the installer and the file's properties show.
void theProgramCarriesItsIconAndVersion(const wchar_t* program) {
    check(FindResourceW(nullptr, L"IDI_ICON1", RT_GROUP_ICON) != nullptr,
          "the icon is the resource IDI_ICON1, which Qt gives the windows");
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    std::vector<char> info(size);
    wchar_t* version = nullptr;
    UINT length = 0;
    const bool read = size > 0 && GetFileVersionInfoW(program, 0, size, info.data()) &&
                      VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                                     reinterpret_cast<void**>(&version), &length);
    check(read && std::wstring(version) == L"0.2.5", "the version information says 0.2.5");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> expected;
    for (int index = 1; index < argc; ++index) {
        expected.push_back(utf8FromUtf16(argv[index]));
    }
    theThemeFollowsTheRegistry();
    argumentsComeAsUtf8();
    theArgumentsLeaveOutTheProgramName(expected);
    theConsoleRules();
    theProgramCarriesItsIconAndVersion(argv[0]);
    std::wstring probe = argv[0];
    // Keeps the folder with its separator: C:\t\host.exe gives C:\t\console_probe.exe. With no
    // separator, npos + 1 wraps to 0 and the bare name is left.
    probe = probe.substr(0, probe.find_last_of(L"\\/") + 1) + L"console_probe.exe";
    aWindowProgramWritesToTheOutputItWasGiven(probe);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
