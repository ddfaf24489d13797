/*
 * Puts a pseudo-terminal on standard input: the constructor opens both ends and swaps the terminal
 * end onto descriptor 0, echoes() reads the settings back through that descriptor, and the
 * destructor undoes the swap before closing both ends.
 */
#include "test_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

struct TestTerminal::Parts {
    int controller = -1;
    int terminal = -1;
    int savedInput = -1;
};

TestTerminal::TestTerminal()
    : parts(std::make_unique<Parts>()) {
    parts->controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (parts->controller < 0 || grantpt(parts->controller) != 0 || unlockpt(parts->controller) != 0) {
        return;
    }
    parts->terminal = open(ptsname(parts->controller), O_RDWR | O_NOCTTY);
    if (parts->terminal < 0) {
        return;
    }
    // An earlier return leaves savedInput at -1, which tells ready() and the destructor that
    // standard input was not replaced.
    parts->savedInput = dup(STDIN_FILENO);
    dup2(parts->terminal, STDIN_FILENO);
}

TestTerminal::~TestTerminal() {
    if (parts->savedInput >= 0) {
        dup2(parts->savedInput, STDIN_FILENO);
        close(parts->savedInput);
    }
    for (const int descriptor : {parts->terminal, parts->controller}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

bool TestTerminal::ready() const {
    return parts->savedInput >= 0;
}

bool TestTerminal::echoes() const {
    termios settings{};
    return tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}
