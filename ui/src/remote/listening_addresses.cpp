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

} // namespace vellumora::ui
