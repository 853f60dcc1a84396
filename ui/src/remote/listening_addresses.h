#pragma once

#include <QStringList>
#include <QtGlobal>

namespace vellumora::ui {

// The addresses a listener may bind to: the loopback first, then this computer's IPv4 addresses.
QStringList listeningAddresses();

} // namespace vellumora::ui
