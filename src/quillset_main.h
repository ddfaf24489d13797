#pragma once

#include <functional>

class QMainWindow;

// What the program that the user starts adds around the application: the main window's place and frame.
struct HostHooks {
    // Called once the main window exists and before it is shown.
    std::function<void(QMainWindow& window)> windowCreated;
};

// The application's entry, which the program that the user starts calls with its arguments (UTF-8):
// prepares the toolkit and the theme, opens the user's settings store, builds the controller, shows the
// shell and runs the event loop until the window closes or the controller ends the program. Returns the
// exit code: 1 when the window could not be created.
int quillsetMain(int argc, char** argv, HostHooks hooks = {});
