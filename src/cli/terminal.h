#pragma once

// Whether standard error is a terminal, where a line can be redrawn in place.
[[nodiscard]] bool standardErrorIsTerminal();

// Whether standard input is a terminal, which shows what is typed unless told not to.
[[nodiscard]] bool standardInputIsTerminal();

// Whether the terminal on standard input shows what is typed; a password is typed hidden. Does nothing
// when standard input is not a terminal.
enum class Typing { shown, hidden };
void setTyping(Typing typing);
