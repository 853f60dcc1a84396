#pragma once

#include "core/outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vellumora::ui {

class UnifiedMTLSService;

struct CertificateInfo
{
    QString subject;
    QString issuer;
    QString serial;
    QString notBefore;
    QString notAfter;
};

struct CertificateStatus
{
    bool isValid = false;
    bool isEnrolled = false;
    bool isExpired = false;
    std::optional<int> daysUntilExpiry;
    std::optional<CertificateInfo> certificateInfo;
    std::optional<QString> error;
    // The enrollment found nothing answering at the service backend's address.
    bool backendUnreachable = false;
};

struct CertificateAndConfig
{
    CertificateStatus certStatus;
    QJsonObject providerConfig;
};

// The certificate gate run before every cloud connection: it enrolls the device when it
// holds no certificate, and turns every failure into a status that is not valid.
class CertificateValidator : public QObject
{
    Q_OBJECT
public:
    // Fetches the cloud providers' configuration from the service backend.
    using ProviderConfigFetch = std::function<void(Callback<QJsonObject> done)>;

    CertificateValidator(UnifiedMTLSService &router, ProviderConfigFetch fetchProviderConfig, QObject *parent = nullptr);

    void validate(std::function<void(const CertificateStatus &)> done);
    void needsRenewal(std::function<void(bool)> done);
    static QString getStatusMessage(const CertificateStatus &status);
    void ensureValidCertificate(std::function<void(const CertificateStatus &)> done);
    // Fails only when the provider configuration cannot be fetched.
    void ensureValidCertificateAndConfig(Callback<CertificateAndConfig> done);

private:
    bool isWeb() const;
    void enrollAndRevalidate(std::function<void(const CertificateStatus &)> done);

    UnifiedMTLSService &m_router;
    ProviderConfigFetch m_fetchProviderConfig;
};

} // namespace vellumora::ui
