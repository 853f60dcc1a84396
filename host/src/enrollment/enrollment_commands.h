#pragma once

#include "endpoints/backend_settings.h"

#include <QDateTime>

#include <functional>

namespace vellumora::host {

class CommandBridge;
class CertificateStore;
class DeviceIdentity;

struct EnrollmentDependencies
{
    const DeviceIdentity &identity;
    CertificateStore &store;
    endpoints::BackendSettings settings;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

// get_desktop_device_info, check_enrollment_status, enroll_desktop_device,
// unenroll_desktop_device, and check_backend_connection for the diagnostic page. The
// dependencies must outlive the bridge's commands.
void registerEnrollmentCommands(CommandBridge &bridge, EnrollmentDependencies dependencies);

} // namespace vellumora::host
