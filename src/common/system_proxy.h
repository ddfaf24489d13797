#pragma once

#include <QByteArray>
#include <QUrl>

// The proxy that the PC's own settings name for a request to the address, as curl takes a proxy
// ("http://host:port"), or empty for a direct connection. On Windows that is the proxy of the system's
// internet settings, as the browsers on the PC use it; elsewhere every request goes direct. An
// address that reachedDirectly names always goes direct.
[[nodiscard]] QByteArray systemProxyFor(const QUrl& address);

// An address on this PC or on the office's own network (loopback, private and link-local ranges, a host
// name without a dot), where Tally may run on another PC: never through a proxy.
[[nodiscard]] bool reachedDirectly(const QUrl& address);
