#include "terminal.h"

#include <windows.h>

#include <io.h>
#include <stdio.h>

bool standardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
}

// A console shows what is typed while its input mode has ENABLE_ECHO_INPUT.
void setTyping(Typing typing) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        return;
    }
    SetConsoleMode(input,
                   typing == Typing::shown ? mode | ENABLE_ECHO_INPUT : mode & ~DWORD{ENABLE_ECHO_INPUT});
}
