/*
 * Offers loopback and this computer's other IPv4 addresses for binding, and reads a port from the
 * environment.
 */
#include "remote/listening_addresses.h"

#include <QNetworkInterface>

namespace vellumora::ui {

QStringList listeningAddresses()
{
    QStringList addresses{QStringLiteral("127.0.0.1")};
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        // Loopback is skipped here because it already stands first.
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            addresses.append(address.toString());
    }
    return addresses;
}

quint16 portFromEnvironment(const char *variable, quint16 fallback)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(variable).toUInt(&ok);
    // 70000 parses as a number but exceeds 65535, so it gives the fallback; 0 is kept.
    return ok && port <= 65535 ? quint16(port) : fallback;
}

} // namespace vellumora::ui
