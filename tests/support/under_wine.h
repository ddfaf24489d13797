#pragma once

#include <gtest/gtest.h>

namespace testing_support {

// Whether the test runs under wine rather than on Windows itself.
[[nodiscard]] bool runningUnderWine();

} // namespace testing_support

// Skips the rest of the test under wine, with the reason. Only for what wine does otherwise than Windows,
// never for a fault of the program: the test still runs on Windows and on Linux.
#define QUILLSET_SKIP_UNDER_WINE(reason)                                                                     \
    if (testing_support::runningUnderWine())                                                                 \
    GTEST_SKIP() << "under wine: " << (reason)
