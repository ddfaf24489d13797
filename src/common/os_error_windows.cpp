#include "common/os_error.h"

#include <winsock2.h>

#include <algorithm>
#include <array>

namespace {

// Winsock's codes of the conditions a connection meets; mingw's system_category leaves them unmapped
// (10061 stays 10061), so they are compared here.
struct WinsockCode {
    std::errc condition;
    long code;
};

constexpr std::array<WinsockCode, 6> winsockCodes{{
    {std::errc::connection_refused, WSAECONNREFUSED},
    {std::errc::connection_reset, WSAECONNRESET},
    {std::errc::connection_aborted, WSAECONNABORTED},
    {std::errc::timed_out, WSAETIMEDOUT},
    {std::errc::host_unreachable, WSAEHOSTUNREACH},
    {std::errc::network_unreachable, WSAENETUNREACH},
}};

} // namespace

bool isOsError(long osErrno, std::errc expected) {
    if (osErrno == 0) {
        return false;
    }
    const auto found =
        std::find_if(winsockCodes.begin(), winsockCodes.end(),
                     [expected](const WinsockCode& each) { return each.condition == expected; });
    if (found != winsockCodes.end() && found->code == osErrno) {
        return true;
    }
    return std::system_category().default_error_condition(static_cast<int>(osErrno)) == expected;
}
