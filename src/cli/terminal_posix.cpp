/*
 * Answers the terminal questions with isatty and switches typing on or off through termios.
 */
#include "terminal.h"

#include <termios.h>
#include <unistd.h>

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

void setTyping(Typing typing) {
    termios settings{};
    // The current settings are read first so that only ECHO changes.
    if (tcgetattr(STDIN_FILENO, &settings) != 0) {
        return;
    }
    if (typing == Typing::shown) {
        settings.c_lflag |= static_cast<tcflag_t>(ECHO);
    } else {
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}
