#pragma once

#include "backend_config.h"
#include "client_limits.h"
#include "http/http_exchange.h"
#include "pki/certificates.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>

namespace vellumora::backend {

using http::HttpRequest;
using http::HttpResponse;
using http::PeerCertificate;

class DeviceRegistry;
class StateSigner;

// The service's routes: provider configuration, the authority's pins, device enrollment,
// the OAuth steps that need a device certificate, revocation and the redirect forwarding.
// Everything it needs is loaded once, at start; handle() is safe to call from many threads.
class BackendService
{
public:
    // nullptr with the reason when a file the configuration names is missing or unusable.
    static std::unique_ptr<BackendService> load(const BackendConfig &config, std::unique_ptr<DeviceRegistry> devices, QString *error);
    ~BackendService();
    BackendService(const BackendService &) = delete;
    BackendService &operator=(const BackendService &) = delete;

    HttpResponse handle(const HttpRequest &request, const PeerCertificate &peer);

    // Seconds since the epoch; tests move it.
    std::function<qint64()> clock;
    // Told why, each time a request is answered 503 because the registry cannot be reached.
    std::function<void(const std::string &reason)> registryUnreachable;

private:
    BackendService();
    bool carriesApiKey(const HttpRequest &request) const;
    HttpResponse providerConfiguration(const HttpRequest &request) const;
    HttpResponse pins() const;
    HttpResponse enroll(const HttpRequest &request);
    HttpResponse authorize(const QString &provider, const HttpRequest &request, const PeerCertificate &peer);
    HttpResponse exchange(const QString &provider, const HttpRequest &request, const PeerCertificate &peer);
    HttpResponse refresh(const QString &provider, const HttpRequest &request, const PeerCertificate &peer);
    HttpResponse revoke(const QString &provider, const HttpRequest &request, const PeerCertificate &peer);
    HttpResponse forwardCallback(const HttpRequest &request) const;
    HttpResponse registryUnavailable(const std::string &reason) const;
    // Empty when the connection's certificate opens the OAuth routes, otherwise the refusal.
    std::optional<HttpResponse> refuseDevice(const PeerCertificate &peer);
    const ProviderSettings *enabledProvider(const QString &provider) const;
    struct ProviderStep
    {
        const ProviderSettings *settings;
        QJsonObject body;
        // Held while the step waits on the provider.
        std::optional<ProviderCallSeats::Seat> seat;
    };
    // What every provider step checks first: the enrolled device's certificate, that the
    // provider is offered, that the body is a JSON object with those members and, for a step
    // that calls the provider, a free seat for the call. The refusal to answer with otherwise.
    std::variant<ProviderStep, HttpResponse> openProviderStep(const QString &provider, const HttpRequest &request,
                                                              const PeerCertificate &peer, std::initializer_list<const char *> members,
                                                              bool callsProvider);

    BackendConfig m_config;
    QByteArray m_apiKey;
    std::string m_primaryPin;
    std::string m_backupPin;
    pki::Certificate m_caCertificate;
    pki::Key m_caKey;
    std::unique_ptr<StateSigner> m_states;
    std::unique_ptr<DeviceRegistry> m_devices;
    std::unique_ptr<EnrollmentQuota> m_enrollments;
    std::unique_ptr<ProviderCallSeats> m_providerSeats;
};

} // namespace vellumora::backend
