/*
 * Sets a zero linger time through Winsock, whose setsockopt takes the option as const char*,
 * before abort() closes the socket.
 */
#include "connection_reset.h"

#include <QTcpSocket>

#include <winsock2.h>

namespace testing_support {

void resetConnection(QTcpSocket& socket) {
    const linger immediately{.l_onoff = 1, .l_linger = 0};
    setsockopt(static_cast<SOCKET>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&immediately), sizeof immediately);
    socket.abort();
}

} // namespace testing_support
