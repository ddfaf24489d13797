#include "console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace {

// Whether the standard handle already leads somewhere (a console, a file, a pipe the parent gave).
bool leadsSomewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points one C stream at the console; when reopening fails, the console's descriptor is duplicated onto
// the stream's instead.
void reopenOnConsole(FILE* stream, DWORD which) {
    if (leadsSomewhere(which) && _fileno(stream) >= 0 && _get_osfhandle(_fileno(stream)) != -1) {
        return;
    }
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) == 0) {
        setvbuf(stream, nullptr, _IONBF, 0);
        return;
    }
    FILE* console = nullptr;
    if (fopen_s(&console, "CONOUT$", "w") == 0 && console) {
        _dup2(_fileno(console), _fileno(stream));
    }
}

} // namespace

ConsoleChoice setUpConsole() {
    const ConsoleChoice choice =
        consoleChoice(AttachConsole(ATTACH_PARENT_PROCESS) != FALSE, IsDebuggerPresent() != FALSE);
    if (choice == ConsoleChoice::own && !AllocConsole()) {
        return ConsoleChoice::none;
    }
    if (choice != ConsoleChoice::none) {
        reopenOnConsole(stdout, STD_OUTPUT_HANDLE);
        reopenOnConsole(stderr, STD_ERROR_HANDLE);
        std::ios::sync_with_stdio();
    }
    return choice;
}
