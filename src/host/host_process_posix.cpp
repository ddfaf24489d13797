#include "host/host_process.h"

#include "host/host_window.h"

// Elsewhere than on Windows the arguments already are UTF-8 and the toolkit frames the window.
HostProcess::HostProcess(int argc, char** argv)
    : words(argv, argv + argc) {
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
}

HostProcess::~HostProcess() = default;

HostHooks HostProcess::hooks() const {
    return HostHooks{.windowCreated = [](QMainWindow& window) { placeHostWindow(window); }};
}
