#pragma once

#include <system_error>

// Whether the operating system's error number that a transfer ended with (curl's CURLINFO_OS_ERRNO) is
// the condition. On Windows the number is a Winsock code, which the standard library there does not map
// to std::errc, so each platform reads it in a file of its own.
[[nodiscard]] bool isOsError(long osErrno, std::errc expected);
