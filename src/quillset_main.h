#pragma once

// The application's entry, which the program that the user starts calls with its arguments: prepares the
// toolkit and the theme, opens the user's settings store, builds the controller, shows the shell and runs
// the event loop until the window closes or the controller ends the program. Returns the exit code.
int quillsetMain(int argc, char** argv);
