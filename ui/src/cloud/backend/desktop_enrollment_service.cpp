#include "cloud/backend/desktop_enrollment_service.h"

#include "config/backend_settings.h"
#include "bridge/command_bridge.h"
#include "cloud/backend/backend_network.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

namespace vellumora::ui {
namespace {
std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The pins in the order the host expects them: primary, then backup.
Outcome<QStringList> pinsFromAnswer(int status, const QByteArray &body)
{
    if (status < 200 || status > 299)
        return Outcome<QStringList>::failure(QStringLiteral("Failed to get certificate pins: ") + QString::number(status));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Outcome<QStringList>::failure(error.errorString());
    QStringList pins;
    for (const char *member : {"sha256_base64", "backup_pin_base64"}) {
        const QString pin = document.object().value(QLatin1String(member)).toString();
        if (!pin.isEmpty())
            pins.append(pin);
    }
    if (pins.isEmpty())
        return Outcome<QStringList>::failure(QStringLiteral("No certificate pins received from backend"));
    return Outcome<QStringList>::success(pins);
}
} // namespace

DesktopDeviceInfo DesktopDeviceInfo::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("device_id")).toString(), json.value(QLatin1String("platform")).toString(),
            json.value(QLatin1String("device_model")).toString(), json.value(QLatin1String("os_version")).toString(),
            json.value(QLatin1String("has_certificate")).toBool()};
}

DesktopEnrollmentResult DesktopEnrollmentResult::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("success")).toBool(),
            json.value(QLatin1String("enrolled")).toBool(),
            json.value(QLatin1String("device_id")).toString(),
            json.value(QLatin1String("already_enrolled")).toBool(),
            optionalText(json.value(QLatin1String("certificate_expires_at"))),
            optionalText(json.value(QLatin1String("error")))};
}

BackendConnectionCheck BackendConnectionCheck::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("reachable")).toBool(), json.value(QLatin1String("status")).toInt(),
            json.value(QLatin1String("pinMatched")).toBool(), optionalText(json.value(QLatin1String("error")))};
}

DesktopEnrollmentService::DesktopEnrollmentService(host::CommandBridge &bridge, BackendNetwork &network,
                                                   const BackendSettings &settings, QString baseUrl, Clock clock,
                                                   QObject *parent)
    : QObject(parent),
      m_bridge(bridge),
      m_network(network),
      m_baseUrl(baseUrl.isEmpty() ? settings.baseUrl : std::move(baseUrl)),
      m_builtInPins(settings.builtInPins),
      m_tunnelDomain(settings.tunnelDomain),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

void DesktopEnrollmentService::invokeHost(const QString &command, const QJsonObject &arguments, Callback<QJsonObject> done)
{
    m_bridge.invoke(command, arguments, [self = QPointer(this), command, done = std::move(done)](const host::CommandOutcome &outcome) {
        if (!self)
            return;
        if (!outcome.ok()) {
            qWarning().noquote() << "❌ [Desktop Enrollment]" << command << "failed:" << outcome.error();
            done(Outcome<QJsonObject>::failure(outcome.error()));
            return;
        }
        // unenroll_desktop_device answers null; the others an object.
        if (!outcome.value().isObject() && !outcome.value().isNull()) {
            const QString error = QStringLiteral("Unexpected answer from ") + command;
            qWarning().noquote() << "❌ [Desktop Enrollment]" << error;
            done(Outcome<QJsonObject>::failure(error));
            return;
        }
        done(Outcome<QJsonObject>::success(outcome.value().toObject()));
    });
}

void DesktopEnrollmentService::getDeviceInfo(Callback<DesktopDeviceInfo> done)
{
    invokeHost(QStringLiteral("get_desktop_device_info"), {}, [done = std::move(done)](const Outcome<QJsonObject> &answer) {
        done(answer.ok() ? Outcome<DesktopDeviceInfo>::success(DesktopDeviceInfo::fromJson(answer.value()))
                         : Outcome<DesktopDeviceInfo>::failure(answer.error()));
    });
}

void DesktopEnrollmentService::checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done)
{
    invokeHost(QStringLiteral("check_enrollment_status"), {}, [done = std::move(done)](const Outcome<QJsonObject> &answer) {
        done(answer.ok() ? Outcome<DesktopEnrollmentResult>::success(DesktopEnrollmentResult::fromJson(answer.value()))
                         : Outcome<DesktopEnrollmentResult>::failure(answer.error()));
    });
}

void DesktopEnrollmentService::enrollDevice(Callback<DesktopEnrollmentResult> done)
{
    getCertificatePins([self = QPointer(this), done = std::move(done)](const QStringList &pins) {
        if (!self)
            return;
        const QJsonObject arguments{{QStringLiteral("backendUrl"), self->m_baseUrl},
                                    {QStringLiteral("certificatePins"), QJsonArray::fromStringList(pins)}};
        self->invokeHost(QStringLiteral("enroll_desktop_device"), arguments, [done](const Outcome<QJsonObject> &answer) {
            if (!answer.ok()) {
                done(Outcome<DesktopEnrollmentResult>::failure(answer.error()));
                return;
            }
            const DesktopEnrollmentResult result = DesktopEnrollmentResult::fromJson(answer.value());
            if (!result.success)
                qWarning().noquote() << "❌ [Desktop Enrollment] Enrollment did not succeed:" << result.error.value_or(QString());
            done(Outcome<DesktopEnrollmentResult>::success(result));
        });
    });
}

void DesktopEnrollmentService::unenrollDevice(Callback<void> done)
{
    invokeHost(QStringLiteral("unenroll_desktop_device"), {}, [done = std::move(done)](const Outcome<QJsonObject> &answer) {
        done(answer.ok() ? Outcome<void>::success() : Outcome<void>::failure(answer.error()));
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
        self->enrollDevice(done);
    });
}

void DesktopEnrollmentService::ensureEnrolled(Callback<DesktopEnrollmentResult> done)
{
    checkEnrollmentStatus([self = QPointer(this), done = std::move(done)](const Outcome<DesktopEnrollmentResult> &status) {
        if (!self)
            return;
        if (!status.ok()) {
            done(status);
            return;
        }
        if (!status.value().enrolled) {
            self->enrollDevice(done);
            return;
        }
        if (self->isExpiringSoon(status.value().certificateExpiresAt)) {
            qInfo().noquote() << "🔄 [Desktop Enrollment] Certificate expiring soon, enrolling again";
            self->forceReEnroll(done);
            return;
        }
        qInfo().noquote() << "✅ Device already enrolled and certificate is valid";
        done(status);
    });
}

void DesktopEnrollmentService::getCertificatePins(std::function<void(const QStringList &)> done)
{
    fetchPins([self = QPointer(this), done = std::move(done)](const Outcome<QStringList> &fetched) {
        if (!self)
            return;
        if (fetched.ok()) {
            done(fetched.value());
            return;
        }
        qWarning().noquote() << "❌ [Desktop Enrollment] Certificate pins unavailable:" << fetched.error();
        qWarning().noquote() << "⚠️  Falling back to default pins";
        done(self->m_builtInPins);
    });
}

void DesktopEnrollmentService::fetchPins(std::function<void(const Outcome<QStringList> &)> done)
{
    // The development tunnel presents its own certificate, never the backend's CA.
    if (!m_tunnelDomain.isEmpty() && m_baseUrl.contains(m_tunnelDomain)) {
        deliverLater(this, [done = std::move(done), pins = m_builtInPins] { done(Outcome<QStringList>::success(pins)); });
        return;
    }
    QNetworkReply *reply = m_network.send(QUrl(m_baseUrl + QStringLiteral("/public/ca-certificate-pin")), "GET", {}, {});
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        if (const QString failure = BackendNetwork::failureOf(*reply); !failure.isEmpty()) {
            done(Outcome<QStringList>::failure(failure));
            return;
        }
        done(pinsFromAnswer(BackendNetwork::statusOf(*reply), reply->readAll()));
    });
}

void DesktopEnrollmentService::checkBackendConnection(Callback<BackendConnectionCheck> done)
{
    getCertificatePins([self = QPointer(this), done = std::move(done)](const QStringList &pins) {
        if (!self)
            return;
        const QJsonObject arguments{{QStringLiteral("backendUrl"), self->m_baseUrl},
                                    {QStringLiteral("certificatePins"), QJsonArray::fromStringList(pins)}};
        self->invokeHost(QStringLiteral("check_backend_connection"), arguments, [done](const Outcome<QJsonObject> &answer) {
            done(answer.ok() ? Outcome<BackendConnectionCheck>::success(BackendConnectionCheck::fromJson(answer.value()))
                             : Outcome<BackendConnectionCheck>::failure(answer.error()));
        });
    });
}

bool DesktopEnrollmentService::isExpiringSoon(const std::optional<QString> &expiresAt) const
{
    const std::optional<QDateTime> expiry = expiresAt ? parseExpiry(*expiresAt) : std::nullopt;
    return !expiry || m_clock().msecsTo(*expiry) < kRenewalWindowMs;
}

std::optional<QDateTime> DesktopEnrollmentService::parseExpiry(const QString &text)
{
    static const QRegularExpression rfc3339(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch match = rfc3339.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString normalized = text.trimmed();
    normalized[10] = QLatin1Char('T');
    if (match.captured(2).isEmpty())
        normalized += QLatin1Char('Z');
    QDateTime parsed = QDateTime::fromString(normalized.toUpper(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace vellumora::ui
