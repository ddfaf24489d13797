#include "common/system_proxy.h"

// Outside Windows the agent runs only for development and tests, where no proxy is wanted.
QByteArray systemProxyFor(const QUrl&) {
    return {};
}
