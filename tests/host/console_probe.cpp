// A window program (no console of its own) that sets up its console as the agent does and prints a line.

#include "console.h"

#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    setUpConsole();
    std::printf("probe output\n");
    std::fflush(stdout);
    return 0;
}
