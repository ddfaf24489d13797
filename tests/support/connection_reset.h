#pragma once

class QTcpSocket;

namespace testing_support {

// Drops the connection with a reset instead of an orderly close: no lingering, so the peer gets RST.
void resetConnection(QTcpSocket& socket);

} // namespace testing_support
