/*
 * A parent's console wins even when a debugger is present; the function itself opens nothing.
 */
#include "console.h"

ConsoleChoice consoleChoice(bool attachedToParent, bool debuggerPresent) {
    if (attachedToParent) {
        return ConsoleChoice::parent;
    }
    return debuggerPresent ? ConsoleChoice::own : ConsoleChoice::none;
}
