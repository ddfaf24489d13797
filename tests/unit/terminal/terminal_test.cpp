#include "terminal.h"
#include "test_terminal.h"

#include <gtest/gtest.h>

// A password typed at the terminal is never shown, and the terminal shows typing again afterwards.
TEST(Terminal, HidesTypingOnlyWhileAPasswordIsReadFromIt) {
    const TestTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    ASSERT_TRUE(standardInputIsTerminal());
    ASSERT_TRUE(terminal.echoes());

    setTyping(Typing::hidden);
    EXPECT_FALSE(terminal.echoes());
    setTyping(Typing::hidden);
    EXPECT_FALSE(terminal.echoes());
    setTyping(Typing::shown);
    EXPECT_TRUE(terminal.echoes());
}
