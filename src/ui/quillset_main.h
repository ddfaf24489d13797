#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMainWindow;

// What the program that the user starts adds around the application: the main window's place and frame.
struct HostHooks {
    // Called once the main window exists and before it is shown.
    std::function<void(QMainWindow& window)> windowCreated;
    // Called when a second start is about to ask the first one to bring its window to the front.
    std::function<void()> handingOver;
    // Puts the program into the user's start at sign-in, started with --minimised, or takes it out; absent
    // when done, else why not. Empty where the platform offers no such start.
    std::function<std::optional<QString>(bool on)> startAtSignIn;
};

// The application's entry, which the program that the user starts calls with its arguments (UTF-8):
// prepares the toolkit and the theme, opens the user's settings store, builds the controller, shows the
// shell and runs the event loop until the window closes or the controller ends the program. Returns the
// exit code: 1 when the window could not be created. The window is one per user: a second start brings
// the first one's window to the front and returns 0 (1 when the first does not answer) without opening
// anything.
int quillsetMain(int argc, char** argv, HostHooks hooks = {});
