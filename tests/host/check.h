#pragma once

#include <cstdio>

// The harness of the Windows test programs that build with nothing but a cross compiler: each check prints
// its line, and the program ends with the count of those that failed.
inline int failures = 0;

inline void check(bool passed, const char* what) {
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what);
    if (!passed) {
        ++failures;
    }
}
