#pragma once

#include <QStringList>
#include <QtGlobal>

namespace vellumora::ui {

// The addresses a listener may bind to: the loopback first, then this computer's IPv4 addresses.
QStringList listeningAddresses();
// The port an environment variable asks for (0: any free one), or the fallback when it is
// unset or not a port.
quint16 portFromEnvironment(const char *variable, quint16 fallback);

} // namespace vellumora::ui
