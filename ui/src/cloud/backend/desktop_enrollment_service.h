#pragma once

#include "core/outcome.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellumora::host {
class CommandBridge;
}

namespace vellumora::ui {

class BackendNetwork;
struct BackendSettings;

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
    std::optional<QString> certificateExpiresAt;
    std::optional<QString> error;

    static DesktopEnrollmentResult fromJson(const QJsonObject &json);
};

// check_backend_connection's answer: whether the backend answered over the pinned client.
struct BackendConnectionCheck
{
    bool reachable = false;
    int status = 0;
    bool pinMatched = false;
    std::optional<QString> error;

    static BackendConnectionCheck fromJson(const QJsonObject &json);
};

// The UI side of device enrollment: fetches the backend's certificate pins and decides when
// the host must enroll the device again.
class DesktopEnrollmentService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT FINAL)
public:
    // A certificate with less than two days left is renewed before it is needed.
    static constexpr qint64 kRenewalWindowMs = 172'800'000;
    using Clock = std::function<QDateTime()>;

    // baseUrl: the service backend's unless given; clock: the system's unless given.
    DesktopEnrollmentService(host::CommandBridge &bridge, BackendNetwork &network, const BackendSettings &settings,
                             QString baseUrl = {}, Clock clock = {}, QObject *parent = nullptr);

    const QString &baseUrl() const { return m_baseUrl; }

    void getDeviceInfo(Callback<DesktopDeviceInfo> done);
    void checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done);
    // Fetches the pins first; a rejected call is logged and passed on.
    void enrollDevice(Callback<DesktopEnrollmentResult> done);
    void unenrollDevice(Callback<void> done);
    // Unenrolls, then enrolls; a failed unenroll stops it.
    void forceReEnroll(Callback<DesktopEnrollmentResult> done);
    // Enrolls when not enrolled, re-enrolls when the certificate is expiring soon.
    void ensureEnrolled(Callback<DesktopEnrollmentResult> done);
    // The backend's pins, or the built-in ones when they cannot be had.
    void getCertificatePins(std::function<void(const QStringList &pins)> done);
    // Asks the host to reach the backend with the pins of getCertificatePins().
    void checkBackendConnection(Callback<BackendConnectionCheck> done);

    // Absent or unreadable counts as expiring soon.
    bool isExpiringSoon(const std::optional<QString> &expiresAt) const;
    // RFC 3339; a date-time without a zone is UTC.
    static std::optional<QDateTime> parseExpiry(const QString &text);

private:
    void invokeHost(const QString &command, const QJsonObject &arguments, Callback<QJsonObject> done);
    void fetchPins(std::function<void(const Outcome<QStringList> &)> done);

    host::CommandBridge &m_bridge;
    BackendNetwork &m_network;
    QString m_baseUrl;
    QStringList m_builtInPins;
    QString m_tunnelDomain;
    Clock m_clock;
};

} // namespace vellumora::ui
