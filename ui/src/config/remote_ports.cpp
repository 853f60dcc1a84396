/*
 * Reads each listener's port from its environment variable, falling back to the defaults in
 * RemotePorts.
 */
#include "config/remote_ports.h"

#include <QString>

namespace vellumora::ui {
namespace {
quint16 port(const char *variable, quint16 builtIn)
{
    bool ok = false;
    const uint asked = qEnvironmentVariable(variable).trimmed().toUInt(&ok);
    // An unset variable fails to parse, and 70000 parses but exceeds the range; both give builtIn.
    return ok && asked <= 65535 ? quint16(asked) : builtIn;
}
} // namespace

RemotePorts RemotePorts::fromEnvironment()
{
    const RemotePorts builtIn;
    return {port("VELLUMORA_CONTROL_PORT", builtIn.control), port("VELLUMORA_CONTROL_SOCKET_PORT", builtIn.controlSocket),
            port("VELLUMORA_OSC_PORT", builtIn.osc), port("VELLUMORA_REMOTE_PORT", builtIn.phone)};
}

} // namespace vellumora::ui
