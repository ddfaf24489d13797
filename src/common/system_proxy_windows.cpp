#include "common/system_proxy.h"

#include <QMutex>
#include <QNetworkProxyFactory>
#include <QString>

#include <map>

namespace {

QByteArray proxyText(const QNetworkProxy& proxy) {
    const QByteArray where = proxy.hostName().toUtf8() + ':' + QByteArray::number(proxy.port());
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
        return "http://" + where;
    case QNetworkProxy::Socks5Proxy:
        return "socks5h://" + where;
    default:
        return {};
    }
}

} // namespace

// Asking Windows can mean a proxy auto-configuration script found on the network, which takes time; the
// answer is kept for each scheme, host and port for as long as the program runs.
QByteArray systemProxyFor(const QUrl& address) {
    if (reachedDirectly(address)) {
        return {};
    }
    static QMutex guard;
    static std::map<QString, QByteArray> known;
    const QString key = address.scheme() + QLatin1String("://") + address.host() + QLatin1Char(':') +
                        QString::number(address.port());
    const QMutexLocker locked(&guard);
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
    const QByteArray proxy = proxies.isEmpty() ? QByteArray() : proxyText(proxies.first());
    known.emplace(key, proxy);
    return proxy;
}
