#pragma once

#include <QString>

namespace vellumora::host {

// A random UUID v4 (lower case) that names this installation to the service backend. Made
// once and kept in <dataDirectory>/device-id so that every run, and the certificate issued
// for it, speak of the same device.
class DeviceIdentity
{
public:
    explicit DeviceIdentity(const QString &dataDirectory);

    const QString &deviceId() const { return m_deviceId; }

    static QString newDeviceId();

private:
    QString m_deviceId;
};

} // namespace vellumora::host
