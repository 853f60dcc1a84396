/*
 * Decides whether the device holds a certificate and enrolls it when it does not.
 * ensureValidCertificate() validates first and, if that fails, enrolls through the router and
 * validates a second time. Failures on this path arrive as a status with isValid false and a
 * reason in error. ensureValidCertificateAndConfig() adds the provider configuration, which it
 * fetches whatever the certificate's status. On the web platform the router is not asked about
 * enrollment and the status is valid from the start.
 */
#include "cloud/backend/certificate_validator.h"
#include "core/log_categories.h"

#include "cloud/backend/unified_mtls_service.h"

#include <QDebug>
#include <QPointer>

namespace vellumora::ui {
namespace {
CertificateStatus validStatus()
{
    CertificateStatus status;
    status.isValid = true;
    status.isEnrolled = true;
    return status;
}

// Both flags keep their false default; the reason travels in error.
CertificateStatus invalidStatus(const QString &error)
{
    CertificateStatus status;
    status.error = error;
    return status;
}
} // namespace

CertificateValidator::CertificateValidator(UnifiedMTLSService &router, ProviderConfigFetch fetchProviderConfig, QObject *parent)
      : QObject(parent), m_router(router), m_fetchProviderConfig(std::move(fetchProviderConfig))
{}

bool CertificateValidator::isWeb() const
{
    return m_router.getPlatform() == QLatin1String("web");
}

// The closure given to the router does not hold the validator, so done can run after the validator
// is gone. A caller that uses its own members in done has to guard itself, as
// ensureValidCertificate() does with a QPointer.
void CertificateValidator::validate(std::function<void(const CertificateStatus &)> done)
{
    if (isWeb()) {
        deliverLater(this, [done = std::move(done)] { done(validStatus()); });
        return;
    }
    // The expiry is the enrollment's business (ensureEnrolled renews); here only presence counts.
    m_router.checkEnrollmentStatus([done = std::move(done)](const Outcome<MTLSEnrollmentStatus> &status) {
        if (!status.ok()) {
            // A failure without text still gets a reason, so error is never empty here.
            done(invalidStatus(status.error().isEmpty() ? QStringLiteral("Failed to validate certificate") : status.error()));
            return;
        }
        done(status.value().enrolled ? validStatus() : invalidStatus(QStringLiteral("No certificate found or device not enrolled")));
    });
}

void CertificateValidator::needsRenewal(std::function<void(bool)> done)
{
    validate(
        [done = std::move(done)](const CertificateStatus &status) { done(status.isEnrolled && (!status.isValid || status.isExpired)); });
}

QString CertificateValidator::getStatusMessage(const CertificateStatus &status)
{
    // The order of the tests matters: the first match wins, and the day counts are reached only by
    // an enrolled, unexpired status. Valid with 12 days gives "Certificate valid for 12 more
    // days."; not valid with 3 days gives "Certificate expires in 3 days. Please renew soon."
    if (!status.isEnrolled)
        return QStringLiteral("Device not enrolled. Please enroll your device first.");
    if (status.isExpired)
        return QStringLiteral("Certificate has expired. Please renew your enrollment.");
    if (!status.isValid && status.daysUntilExpiry)
        return QStringLiteral("Certificate expires in %1 days. Please renew soon.").arg(*status.daysUntilExpiry);
    if (status.isValid && status.daysUntilExpiry)
        return QStringLiteral("Certificate valid for %1 more days.").arg(*status.daysUntilExpiry);
    return status.error.value_or(QStringLiteral("Certificate status unknown."));
}

void CertificateValidator::ensureValidCertificate(std::function<void(const CertificateStatus &)> done)
{
    if (isWeb()) {
        deliverLater(this, [done = std::move(done)] { done(validStatus()); });
        return;
    }
    validate([self = QPointer(this), done = std::move(done)](const CertificateStatus &status) {
        if (!self)
            return;
        if (status.isValid) {
            done(status);
            return;
        }
        qCInfo(lcBackend).noquote() << "🔐 Certificate not valid, starting automatic enrollment..." << getStatusMessage(status);
        self->enrollAndRevalidate(done);
    });
}

void CertificateValidator::enrollAndRevalidate(std::function<void(const CertificateStatus &)> done)
{
    // Shared by the three ways enrollment can fail. Only a failed call can set unreachable; the
    // other two keep the default false, since the enrollment did get a result.
    auto failed = [done](const QString &reason, bool unreachable = false) {
        const QString error = QStringLiteral("Auto-enrollment failed: ") + reason;
        qCWarning(lcBackend).noquote() << "❌" << error;
        CertificateStatus status = invalidStatus(error);
        status.backendUnreachable = unreachable;
        done(status);
    };
    m_router.ensureEnrolled([self = QPointer(this), done, failed](const Outcome<MTLSEnrollmentResult> &result) {
        if (!self)
            return;
        // Failure comes at two levels: the call itself can fail, or it can succeed and carry a
        // result whose success is false. Both must be checked before the certificate is looked
        // for.
        if (!result.ok()) {
            failed(result.error(), result.kind() == FailureKind::Unreachable);
            return;
        }
        if (!result.value().success) {
            const QString reason = result.value().error.value_or(QString());
            failed(reason.isEmpty() ? QStringLiteral("Enrollment failed - no certificate received") : reason);
            return;
        }
        // A reported success is not taken as proof: the status is read again. A second miss ends
        // in failed() and not in another enrollment, so the sequence cannot loop.
        self->validate([done, failed](const CertificateStatus &after) {
            if (after.isValid)
                done(after);
            else
                failed(QStringLiteral("Certificate still invalid after enrollment"));
        });
    });
}

void CertificateValidator::ensureValidCertificateAndConfig(Callback<CertificateAndConfig> done)
{
    auto withConfig = [self = QPointer(this), done](const CertificateStatus &status) {
        if (!self)
            return;
        // The outcome follows the configuration fetch alone. A certificate failure sits inside a
        // successful outcome, so callers must also look at certStatus.
        self->m_fetchProviderConfig([done, status](const Outcome<QJsonObject> &config) {
            done(config.ok() ? Outcome<CertificateAndConfig>::success({status, config.value()})
                             : Outcome<CertificateAndConfig>::failure(config.error(), config.kind()));
        });
    };
    if (isWeb()) {
        deliverLater(this, [withConfig] { withConfig(validStatus()); });
        return;
    }
    ensureValidCertificate([withConfig](const CertificateStatus &status) {
        if (!status.isValid)
            qCWarning(lcBackend).noquote() << "⚠️  Certificate validation/enrollment failed, fetching provider config anyway...";
        withConfig(status);
    });
}

} // namespace vellumora::ui
