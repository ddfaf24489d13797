#pragma once

#include <memory>

// A terminal of the test's own put on standard input for as long as it lives (a pseudo-terminal on Linux, a
// console on Windows), so that the command line's terminal handling can be seen doing its work.
class TestTerminal {
public:
    TestTerminal();
    ~TestTerminal();
    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    [[nodiscard]] bool ready() const;
    // Whether the terminal shows what is typed.
    [[nodiscard]] bool echoes() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
