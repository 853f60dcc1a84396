#pragma once

#include <QtGlobal>

namespace vellumora::ui {

// The ports the remote interfaces listen on. Each is built in and replaceable by an
// environment variable (0: any free one); a value that is not a port keeps the built-in one.
struct RemotePorts
{
    quint16 control = 47615; // VELLUMORA_CONTROL_PORT: the local control interface
    quint16 controlSocket = 47618; // VELLUMORA_CONTROL_SOCKET_PORT: its WebSocket
    quint16 osc = 47616; // VELLUMORA_OSC_PORT
    quint16 phone = 47617; // VELLUMORA_REMOTE_PORT: the phone remote's page

    // Read when a listener starts, so a test may set a variable before switching it on.
    static RemotePorts fromEnvironment();
};

} // namespace vellumora::ui
