/*
 * Puts a console's input handle in the process's standard input slot and puts the former handle
 * back on destruction. If the process has no console input it can use, the constructor gives it a
 * new console and opens that one.
 */
#include "test_terminal.h"

#include <windows.h>

struct TestTerminal::Parts {
    HANDLE savedInput = nullptr;
    HANDLE input = INVALID_HANDLE_VALUE;
};

namespace {

HANDLE openConsoleInput() {
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// GetConsoleMode succeeds only on a console handle, so the call itself is the test and the mode is
// dropped.
bool isConsoleInput(HANDLE input) {
    DWORD mode = 0;
    return input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
}

} // namespace

TestTerminal::TestTerminal()
    : parts(std::make_unique<Parts>()) {
    parts->input = openConsoleInput();
    // A test started without a console it can read from (under ctest, or wine's console without a window)
    // gets a console of its own.
    if (!isConsoleInput(parts->input)) {
        if (parts->input != INVALID_HANDLE_VALUE) {
            CloseHandle(parts->input);
        }
        // A process can have one console only, so AllocConsole fails unless the old one is let go
        // first.
        FreeConsole();
        AllocConsole();
        parts->input = openConsoleInput();
    }
    if (parts->input == INVALID_HANDLE_VALUE) {
        return;
    }
    parts->savedInput = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, parts->input);
}

TestTerminal::~TestTerminal() {
    if (parts->input != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_INPUT_HANDLE, parts->savedInput);
        CloseHandle(parts->input);
    }
}

bool TestTerminal::ready() const {
    return isConsoleInput(parts->input);
}

bool TestTerminal::echoes() const {
    DWORD mode = 0;
    return GetConsoleMode(parts->input, &mode) && (mode & ENABLE_ECHO_INPUT) != 0;
}
