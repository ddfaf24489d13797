/*
 * Sets a zero linger time on the native descriptor first, because abort() closes the socket and
 * the option must already hold.
 */
#include "connection_reset.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace testing_support {

void resetConnection(QTcpSocket& socket) {
    const linger immediately{.l_onoff = 1, .l_linger = 0};
    setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
               sizeof immediately);
    socket.abort();
}

} // namespace testing_support
