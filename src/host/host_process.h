#pragma once

#include "ui/quillset_main.h"

#include <string>
#include <vector>

// The process around the application: what the program that the user starts does before the toolkit
// starts and after it ends, and how it frames the main window. Each platform has its own file.
class HostProcess {
public:
    // Sets up the process (on Windows: its console and COM) and takes the arguments, in UTF-8, without
    // the program's name.
    HostProcess(int argc, char** argv);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The program's name followed by the arguments, as the application's entry takes them.
    [[nodiscard]] int argc() const { return static_cast<int>(pointers.size()); }
    [[nodiscard]] char** argv() { return pointers.data(); }

    // The main window at (10, 10), 1280 by 720 logical pixels, with the platform's frame.
    [[nodiscard]] HostHooks hooks() const;

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};
