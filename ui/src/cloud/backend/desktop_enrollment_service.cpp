/*
 * Enrolls the device through the host and supplies the certificate pins the host needs.
 * ensureEnrolled() reads the status and then leaves it, enrolls, or unenrolls and enrolls again,
 * depending on the expiry. Enrolling and the connection check both start with
 * getCertificatePins(), which asks the backend through fetchPins() and falls back to the built-in
 * pins. Callbacks are guarded by a QPointer or bound to this object, so done is not called once
 * the service is destroyed.
 */
#include "cloud/backend/desktop_enrollment_service.h"
#include "core/log_categories.h"

#include "endpoints/backend_settings.h"
#include "host_api/host_api.h"
#include "cloud/backend/backend_network.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

namespace vellumora::ui {
namespace {
// The pins in the order the host expects them: primary, then backup.
Outcome<QStringList> pinsFromAnswer(int status, const QByteArray &body)
{
    // An error answer may carry a body too, so the status is judged before the body is parsed.
    if (status < 200 || status > 299)
        return Outcome<QStringList>::failure(QStringLiteral("Failed to get certificate pins: ") + QString::number(status));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Outcome<QStringList>::failure(error.errorString());
    QStringList pins;
    // A member that is missing or not a string reads as empty and is skipped. With only the backup
    // present, the list holds that one pin, in first place.
    for (const char *member : {"sha256_base64", "backup_pin_base64"}) {
        const QString pin = document.object().value(QLatin1String(member)).toString();
        if (!pin.isEmpty())
            pins.append(pin);
    }
    // Also reached when the body is valid JSON but not an object, since object() is then empty.
    if (pins.isEmpty())
        return Outcome<QStringList>::failure(QStringLiteral("No certificate pins received from backend"));
    return Outcome<QStringList>::success(pins);
}
} // namespace

DesktopEnrollmentService::DesktopEnrollmentService(HostApi &host, BackendNetwork &network, const endpoints::BackendSettings &settings,
                                                   QString baseUrl, Clock clock, QObject *parent)
      : QObject(parent), m_host(host), m_network(network), m_baseUrl(baseUrl.isEmpty() ? settings.baseUrl : std::move(baseUrl)),
        m_builtInPins(settings.builtInPins), m_tunnelDomain(settings.tunnelDomain),
        m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{}

void DesktopEnrollmentService::getDeviceInfo(Callback<DesktopDeviceInfo> done)
{
    m_host.getDesktopDeviceInfo([self = QPointer(this), done = std::move(done)](const Outcome<DesktopDeviceInfo> &answer) {
        if (self)
            done(answer);
    });
}

void DesktopEnrollmentService::checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done)
{
    m_host.checkEnrollmentStatus([self = QPointer(this), done = std::move(done)](const Outcome<DesktopEnrollmentResult> &answer) {
        if (self)
            done(answer);
    });
}

void DesktopEnrollmentService::enrollDevice(Callback<DesktopEnrollmentResult> done)
{
    getCertificatePins([self = QPointer(this), done = std::move(done)](const Outcome<QStringList> &pins) {
        if (!self)
            return;
        if (!pins.ok()) {
            // The kind is passed on with the text, so that callers can still tell an unreachable
            // backend from other failures.
            done(Outcome<DesktopEnrollmentResult>::failure(pins.error(), pins.kind()));
            return;
        }
        self->m_host.enrollDesktopDevice(self->m_baseUrl, pins.value(), [self, done](const Outcome<DesktopEnrollmentResult> &answer) {
            if (!self)
                return;
            // Logged but passed on as an ok outcome: callers must check both ok() and success.
            if (answer.ok() && !answer.value().success)
                qCWarning(lcBackend).noquote() << "❌ [Desktop Enrollment] Enrollment did not succeed:"
                                               << answer.value().error.value_or(QString());
            done(answer);
        });
    });
}

void DesktopEnrollmentService::unenrollDevice(Callback<void> done)
{
    m_host.unenrollDesktopDevice([self = QPointer(this), done = std::move(done)](const Outcome<void> &answer) {
        if (self)
            done(answer);
    });
}

void DesktopEnrollmentService::forceReEnroll(Callback<DesktopEnrollmentResult> done)
{
    unenrollDevice([self = QPointer(this), done = std::move(done)](const Outcome<void> &unenrolled) {
        if (!self)
            return;
        if (!unenrolled.ok()) {
            done(Outcome<DesktopEnrollmentResult>::failure(unenrolled.error()));
            return;
        }
        // Enrolling starts only after the host has confirmed the unenroll. From here on the former
        // enrollment is gone, even if fetching the pins or enrolling then fails.
        self->enrollDevice(done);
    });
}

void DesktopEnrollmentService::ensureEnrolled(Callback<DesktopEnrollmentResult> done)
{
    checkEnrollmentStatus([self = QPointer(this), done = std::move(done)](const Outcome<DesktopEnrollmentResult> &status) {
        if (!self)
            return;
        // A status that could not be read does not count as not enrolled: nothing is changed and
        // the failure goes back to the caller.
        if (!status.ok()) {
            done(status);
            return;
        }
        if (!status.value().enrolled) {
            self->enrollDevice(done);
            return;
        }
        // A missing or unreadable expiry also leads here, so such a certificate is replaced on
        // each call.
        if (self->isExpiringSoon(status.value().certificateExpiresAt)) {
            qCInfo(lcBackend).noquote() << "🔄 [Desktop Enrollment] Certificate expiring soon, enrolling again";
            self->forceReEnroll(done);
            return;
        }
        qCInfo(lcBackend).noquote() << "✅ Device already enrolled and certificate is valid";
        done(status);
    });
}

void DesktopEnrollmentService::getCertificatePins(Callback<QStringList> done)
{
    fetchPins([self = QPointer(this), done = std::move(done)](const Outcome<QStringList> &fetched) {
        if (!self)
            return;
        if (fetched.ok()) {
            done(fetched);
            return;
        }
        // The failure ends here if there is something to fall back on. With built-in pins even an
        // unreachable backend yields a success, and the host then makes its own attempt.
        qCWarning(lcBackend).noquote() << "❌ [Desktop Enrollment] Certificate pins unavailable:" << fetched.error();
        // Nothing answered: no pin would help the host reach it, and saying so is clearer.
        if (fetched.kind() == FailureKind::Unreachable && self->m_builtInPins.isEmpty()) {
            done(fetched);
            return;
        }
        qCWarning(lcBackend).noquote() << "⚠️  Falling back to default pins";
        done(Outcome<QStringList>::success(self->m_builtInPins));
    });
}

void DesktopEnrollmentService::fetchPins(std::function<void(const Outcome<QStringList> &)> done)
{
    // The development tunnel presents its own certificate, never the backend's CA.
    if (!m_tunnelDomain.isEmpty() && m_baseUrl.contains(m_tunnelDomain)) {
        // The built-in pins are the answer here and no request is made. They are copied into the
        // closure, which therefore does not read the service's members later.
        deliverLater(this, [done = std::move(done), pins = m_builtInPins] { done(Outcome<QStringList>::success(pins)); });
        return;
    }
    QNetworkReply *reply = m_network.send(QUrl(m_baseUrl + QStringLiteral("/public/ca-certificate-pin")), "GET", {}, {});
    // With this object as the context, the connection goes away with the service, so the closure
    // needs no QPointer.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        // Deletion waits for the event loop, so the reply can still be read below, and asking for
        // it first covers both ways out.
        reply->deleteLater();
        // Only a missing answer counts as a failure here. A 404 passes on to pinsFromAnswer(),
        // which fails with "Failed to get certificate pins: 404".
        if (const QString failure = BackendNetwork::failureOf(*reply); !failure.isEmpty()) {
            done(Outcome<QStringList>::failure(failure, BackendNetwork::failureKindOf(*reply)));
            return;
        }
        done(pinsFromAnswer(BackendNetwork::statusOf(*reply), reply->readAll()));
    });
}

void DesktopEnrollmentService::checkBackendConnection(Callback<BackendConnectionCheck> done)
{
    getCertificatePins([self = QPointer(this), done = std::move(done)](const Outcome<QStringList> &pins) {
        if (!self)
            return;
        // Without pins the host is not asked, and the network's reason and kind reach the caller.
        if (!pins.ok()) {
            done(Outcome<BackendConnectionCheck>::failure(pins.error(), pins.kind()));
            return;
        }
        self->m_host.checkBackendConnection(self->m_baseUrl, pins.value(), [self, done](const Outcome<BackendConnectionCheck> &answer) {
            if (self)
                done(answer);
        });
    });
}

bool DesktopEnrollmentService::isExpiringSoon(const std::optional<QString> &expiresAt) const
{
    const std::optional<QDateTime> expiry = expiresAt ? parseExpiry(*expiresAt) : std::nullopt;
    // The window is 48 hours. With 47 hours left, 169,200,000 ms is below 172,800,000 and the
    // answer is true; with exactly 48 hours left it is false. A past expiry gives a negative
    // number, which is also true.
    return !expiry || m_clock().msecsTo(*expiry) < kRenewalWindowMs;
}

std::optional<QDateTime> DesktopEnrollmentService::parseExpiry(const QString &text)
{
    // Checks the shape only, and anchors it so that text around a date is refused. Group 2 is the
    // zone, which may be absent.
    static const QRegularExpression rfc3339(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch match = rfc3339.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString normalized = text.trimmed();
    // The date fills positions 0 to 9, so position 10 is the separator: a T, a t or a space.
    normalized[10] = QLatin1Char('T');
    // Without a zone Qt would read the text as local time, and the expiry would shift with the
    // machine's time zone.
    if (match.captured(2).isEmpty())
        normalized += QLatin1Char('Z');
    // Upper case turns a trailing z into the Z of the ISO form. "2025-03-01 12:00:00+02:00" is
    // parsed as "2025-03-01T12:00:00+02:00" and returned as 10:00 UTC.
    QDateTime parsed = QDateTime::fromString(normalized.toUpper(), Qt::ISODateWithMs);
    // Catches what the pattern lets through, such as February 30.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace vellumora::ui
