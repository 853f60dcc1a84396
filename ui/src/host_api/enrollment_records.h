/*
 * Plain value records for the device and backend commands, each filled in one step from a JSON
 * object by its fromJson. The factories list their values by position, so the order of the fields
 * is part of the contract with them.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vellumora::ui {

// get_desktop_device_info's answer.
struct DesktopDeviceInfo
{
    QString deviceId;
    QString platform;
    QString deviceModel;
    QString osVersion;
    bool hasCertificate = false;

    static DesktopDeviceInfo fromJson(const QJsonObject &json);
};

// check_enrollment_status's and enroll_desktop_device's answer.
struct DesktopEnrollmentResult
{
    bool success = false;
    bool enrolled = false;
    QString deviceId;
    bool alreadyEnrolled = false;
    // Empty unless the answer holds a text; the text is kept as received, not parsed as a date.
    std::optional<QString> certificateExpiresAt;
    std::optional<QString> error;

    static DesktopEnrollmentResult fromJson(const QJsonObject &json);
};

// check_backend_connection's answer: whether the backend answered over the pinned client.
struct BackendConnectionCheck
{
    bool reachable = false;
    // Stays 0 when the answer carries no whole number.
    int status = 0;
    bool pinMatched = false;
    std::optional<QString> error;

    static BackendConnectionCheck fromJson(const QJsonObject &json);
};

} // namespace vellumora::ui
