#pragma once

#include <QByteArray>
#include <QUrl>

// The proxy that the PC's own settings name for a request to the address, as curl takes a proxy
// ("http://host:port"), or empty for a direct connection. On Windows that is the proxy of the system's
// internet settings, as the browsers on the PC use it; elsewhere every request goes direct. An address on
// this PC (Tally's) always goes direct.
[[nodiscard]] QByteArray systemProxyFor(const QUrl& address);
