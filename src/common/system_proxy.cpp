#include "common/system_proxy.h"

#include <QHostAddress>
#include <QString>

#include <algorithm>
#include <iterator>

bool reachedDirectly(const QUrl& address) {
    const QString host = address.host();
    const QHostAddress ip(host);
    if (ip.isNull()) {
        // A name without a dot (localhost, or the name of the office's server) is a name of the local
        // network, as Windows' own proxy settings take it.
        return !host.isEmpty() && !host.contains(QLatin1Char('.'));
    }
    static const char* const localRanges[] = {"10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16",
                                              "169.254.0.0/16", "fc00::/7",      "fe80::/10"};
    return ip.isLoopback() ||
           std::any_of(std::begin(localRanges), std::end(localRanges), [&ip](const char* range) {
               return ip.isInSubnet(QHostAddress::parseSubnet(QLatin1String(range)));
           });
}
