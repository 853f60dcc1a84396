#pragma once

#include "host_api/enrollment_records.h"
#include "core/outcome.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellumora::endpoints {
struct BackendSettings;
}

namespace vellumora::ui {

class BackendNetwork;
class HostApi;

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
    DesktopEnrollmentService(HostApi &host, BackendNetwork &network, const endpoints::BackendSettings &settings, QString baseUrl = {},
                             Clock clock = {}, QObject *parent = nullptr);

    const QString &baseUrl() const { return m_baseUrl; }

    void getDeviceInfo(Callback<DesktopDeviceInfo> done);
    void checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done);
    // Fetches the pins first; a rejected call is logged and passed on. Fails as Unreachable,
    // without asking the host, when nothing answers at the backend's address.
    void enrollDevice(Callback<DesktopEnrollmentResult> done);
    void unenrollDevice(Callback<void> done);
    // Unenrolls, then enrolls; a failed unenroll stops it.
    void forceReEnroll(Callback<DesktopEnrollmentResult> done);
    // Enrolls when not enrolled, re-enrolls when the certificate is expiring soon.
    void ensureEnrolled(Callback<DesktopEnrollmentResult> done);
    // The backend's pins, or the built-in ones when they cannot be had. Fails only when
    // nothing answers and no pin is built in: Unreachable, with the network's reason.
    void getCertificatePins(Callback<QStringList> done);
    // Asks the host to reach the backend with the pins of getCertificatePins(); fails as
    // Unreachable, without asking the host, when nothing answers.
    void checkBackendConnection(Callback<BackendConnectionCheck> done);

    // Absent or unreadable counts as expiring soon.
    bool isExpiringSoon(const std::optional<QString> &expiresAt) const;
    // RFC 3339; a date-time without a zone is UTC.
    static std::optional<QDateTime> parseExpiry(const QString &text);

private:
    void fetchPins(std::function<void(const Outcome<QStringList> &)> done);

    HostApi &m_host;
    BackendNetwork &m_network;
    QString m_baseUrl;
    QStringList m_builtInPins;
    QString m_tunnelDomain;
    Clock m_clock;
};

} // namespace vellumora::ui
