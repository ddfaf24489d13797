#include "common/os_error.h"

bool isOsError(long osErrno, std::errc expected) {
    return osErrno != 0 &&
           std::system_category().default_error_condition(static_cast<int>(osErrno)) == expected;
}
