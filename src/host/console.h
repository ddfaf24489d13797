#pragma once

// Where the program's output goes. Started from a console, the program writes to that console; started
// from the desktop, no console opens, unless a debugger is attached, when it gets a console of its own so
// that the developer sees the output.
enum class ConsoleChoice { parent, own, none };

[[nodiscard]] ConsoleChoice consoleChoice(bool attachedToParent, bool debuggerPresent);

// Attaches to the parent's console or, by the rule above, creates one, and points standard output and
// standard error at it. Answers what it did.
ConsoleChoice setUpConsole();
