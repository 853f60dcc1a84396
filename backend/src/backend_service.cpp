/*
 * Answers the HTTP requests of a service that issues certificates to devices and carries out their
 * OAuth sign-ins with cloud storage providers. load reads the keys and builds the shared helpers
 * once, and handle then picks a route by method and path. Enrolment and the provider list ask for
 * the API key, while the provider routes go through openProviderStep, which checks the device
 * certificate, the provider and the body. A sign-in starts in authorize, whose signed state
 * returns with the provider's code and lets exchange check that the same device is finishing it.
 * The client secret is added here on the way to the provider and is not sent to the device.
 */
#include "backend_service.h"

#include "device_registry.h"
#include "provider_client.h"
#include "state_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/pem.h>

namespace vellumora::backend {
namespace {
// The time a user has to finish signing in: authorize at second 1000 signs a state that expires at
// 1600.
constexpr qint64 kStateLifetimeSeconds = 10 * 60;
constexpr int kLongestDeviceDetail = 128;

// A device's model or system version, as the registry keeps and an operator reads it.
bool isDeviceDetail(const QString &detail)
{
    // size() counts UTF-16 units, so the limit is 128 units and not 128 bytes of the UTF-8 text
    // stored later.
    if (detail.isEmpty() || detail.size() > kLongestDeviceDetail)
        return false;
    // Spaces pass, while tabs and line breaks do not, which keeps each value on one line. The test
    // sees single UTF-16 units, so an emoji, stored as two surrogates, is refused as well.
    return std::all_of(detail.begin(), detail.end(), [](QChar c) { return c.isPrint(); });
}

HttpResponse text(int status, const QString &message)
{
    return HttpResponse{status, "text/plain; charset=utf-8", message.toStdString(), {}};
}

HttpResponse json(int status, const QJsonObject &object)
{
    return HttpResponse{status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), {}};
}

// nullopt means only that the file could not be opened. An empty file gives an empty array, which
// the callers' own checks have to catch.
std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

// Returns an empty key when the text is no public key in PEM form, and load tests for that. Only
// the public half of the backup authority's key is needed, because it serves for nothing but the
// pin.
pki::Key readPublicKeyPem(const QByteArray &pem)
{
    // The BIO reads the bytes of pem in place, so pem must stay alive until BIO_free. BIO_free
    // accepts null, so a failed allocation needs no branch of its own.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    pki::Key key(bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    return key;
}

// The members of a JSON object body that must all be texts; nullopt when one is missing.
std::optional<QJsonObject> bodyWith(const HttpRequest &request, std::initializer_list<const char *> members, QString *problem)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parseError);
    if (!document.isObject()) {
        *problem = QStringLiteral("the body must be a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    for (const char *member : members) {
        // An absent member is undefined and fails isString like one of the wrong kind. Empty texts
        // pass, so a route that needs content must check it, and members not listed are ignored.
        if (!object.value(QLatin1String(member)).isString()) {
            *problem = QStringLiteral("%1 must be a text").arg(QLatin1String(member));
            return std::nullopt;
        }
    }
    return object;
}

// The allow list, and for Google, whose desktop clients take any loopback port (RFC 8252,
// 7.3), the callback path on 127.0.0.1 at any port.
bool isAllowedRedirect(const QString &provider, const QString &redirect, const QStringList &allowList)
{
    // Entries are compared whole and as written; a different port or a trailing slash makes
    // another address.
    if (allowList.contains(redirect))
        return true;
    if (provider != QLatin1String("googledrive"))
        return false;
    const QUrl url(redirect, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") && url.port() > 0
           && url.path() == QLatin1String("/oauth/callback") && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty()
           && redirect == url.toString(QUrl::FullyEncoded);
}

// RFC 7636: 43 to 128 characters of A-Z, a-z, 0-9, "-", ".", "_" and "~".
bool isCodeVerifier(const QString &verifier)
{
    if (verifier.size() < 43 || verifier.size() > 128)
        return false;
    for (const QChar c : verifier) {
        // Spelled out as ASCII ranges because QChar::isLetterOrNumber would also let in letters
        // such as é. authorize relies on this when it hashes the verifier through toLatin1, which
        // loses nothing only for such characters.
        const bool unreserved = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.')
                                || c == QLatin1Char('_') || c == QLatin1Char('~');
        if (!unreserved)
            return false;
    }
    return true;
}

// Escapes everything but unreserved characters, so a value cannot end its own query parameter:
// "a&b c" becomes "a%26b%20c". The result is plain ASCII, which makes fromLatin1 exact.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The provider's answer as ours: its token set on success, otherwise why not, without
// passing on whatever else it said.
HttpResponse fromProvider(const ProviderAnswer &answer, const char *step)
{
    // Status 0 stands for no HTTP answer at all, and only then is answer.error used. It has to be
    // tested first, or the range check below would report it as a refusal with status 0.
    if (answer.status == 0)
        return text(
            504, QStringLiteral("the provider did not answer the %1: %2").arg(QLatin1String(step), QString::fromStdString(answer.error)));
    if (answer.status < 200 || answer.status > 299)
        return text(502, QStringLiteral("the provider refused the %1 (status %2)").arg(QLatin1String(step)).arg(answer.status));
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body));
    // A 2xx status alone does not prove success, so the body must also hold an access token.
    if (!document.isObject() || !document.object().value(QLatin1String("access_token")).isString())
        return text(502, QStringLiteral("the provider's answer to the %1 holds no access token").arg(QLatin1String(step)));
    // The body goes on unchanged, so further members such as refresh_token or expires_in reach the
    // device too.
    return HttpResponse{200, "application/json", answer.body, {}};
}
} // namespace

// clock is a callable member giving whole seconds since the epoch, the unit of
// kStateLifetimeSeconds. The quota and the state checks all ask it, so replacing it moves them
// together.
BackendService::BackendService() : clock([] { return QDateTime::currentSecsSinceEpoch(); }) {}

// Defined here because unique_ptr needs the complete types of what it holds in order to delete
// them.
BackendService::~BackendService() = default;

// Returns nullptr with the reason in error if any key is missing or unusable. devices is taken by
// value, so it is destroyed with the call on failure. It must not be null: the device checks and
// enroll use it without testing.
std::unique_ptr<BackendService> BackendService::load(const BackendConfig &config, std::unique_ptr<DeviceRegistry> devices, QString *error)
{
    std::unique_ptr<BackendService> service(new BackendService);
    service->m_config = config;
    // Each file is read only if the one before it was, so error names the first that failed and
    // testing apiKey alone covers all five.
    const auto caPem = readFile(config.resolve(config.caCertificateFile), error);
    const auto caKeyPem = caPem ? readFile(config.resolve(config.caKeyFile), error) : std::nullopt;
    const auto backupPem = caKeyPem ? readFile(config.resolve(config.backupCaPublicKeyFile), error) : std::nullopt;
    const auto stateKey = backupPem ? readFile(config.resolve(config.stateKeyFile), error) : std::nullopt;
    const auto apiKey = stateKey ? readFile(config.resolve(config.apiKeyFile), error) : std::nullopt;
    if (!apiKey)
        return nullptr;
    service->m_caCertificate = pki::readCertificatePem(caPem->toStdString());
    service->m_caKey = pki::readPrivateKeyPem(caKeyPem->toStdString());
    const pki::Key backupKey = readPublicKeyPem(*backupPem);
    if (!service->m_caCertificate || !service->m_caKey || !backupKey) {
        *error = QStringLiteral("the certificate authority's certificate or keys cannot be read");
        return nullptr;
    }
    // Trimmed so that the line break an editor leaves at the end of the file is not part of the
    // key. The state key is used byte for byte instead: adding a line break to its file makes it a
    // different key, and states signed before no longer match.
    service->m_apiKey = apiKey->trimmed();
    if (service->m_apiKey.size() < 32 || stateKey->size() < 32) {
        *error = QStringLiteral("the API key and the state key must have at least 32 characters");
        return nullptr;
    }
    // Pins cover the public key and not the whole certificate, so a certificate renewed with the
    // same key keeps its pin.
    service->m_primaryPin = pki::spkiPinBase64(service->m_caCertificate.get());
    service->m_backupPin = pki::spkiPinBase64(backupKey.get());
    service->m_states = std::make_unique<StateSigner>(*stateKey);
    service->m_enrollments = std::make_unique<EnrollmentQuota>(config.enrollmentsPerAddressPerHour);
    // One worker is kept out of provider calls: with 4 workers there are 3 seats in total,
    // whatever one address may take. With a single worker, max keeps 1 seat, since 0 would refuse
    // every provider call.
    service->m_providerSeats = std::make_unique<ProviderCallSeats>(std::max(1, config.workerThreads - 1), config.providerCallsPerAddress);
    service->m_devices = std::move(devices);
    return service;
}

HttpResponse BackendService::handle(const HttpRequest &request, const PeerCertificate &peer)
{
    const std::string &target = request.target;
    // Without a '?' find returns npos, and substr then takes the whole target.
    const std::string path = target.substr(0, target.find('?'));
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    // The rest of the path is the provider id as sent, without percent-decoding, so
    // "/oauth/token/dropbox/" asks for "dropbox/", which no provider matches.
    const auto providerAfter = [&path](const std::string &prefix) { return QString::fromStdString(path.substr(prefix.size())); };
    // The path must be longer than the prefix, so a provider route without an id falls through to
    // 404.
    const auto startsWith
        = [&path](const std::string &prefix) { return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0; };

    if (get && path == "/healthz")
        return json(200, QJsonObject{{"status", "ok"}});
    if (get && path == "/config/providers")
        return providerConfiguration(request);
    if (get && path == "/public/ca-certificate-pin")
        return pins();
    if (post && path == "/device/enroll")
        return enroll(request);
    // Carries neither API key nor device certificate, because it is the user's browser that
    // arrives here from the provider.
    if (get && path == "/oauth/callback")
        return forwardCallback(request);
    if (post && startsWith("/oauth/authorize/"))
        return authorize(providerAfter("/oauth/authorize/"), request, peer);
    // Must stay ahead of the "/oauth/token/" test, which also matches this path and would take
    // "refresh/dropbox" for the provider's name.
    if (post && startsWith("/oauth/token/refresh/"))
        return refresh(providerAfter("/oauth/token/refresh/"), request, peer);
    if (post && startsWith("/oauth/token/"))
        return exchange(providerAfter("/oauth/token/"), request, peer);
    if (post && startsWith("/oauth/revoke/"))
        return revoke(providerAfter("/oauth/revoke/"), request, peer);
    // A known path with the wrong method ends here too, as 404 and not 405.
    return text(404, QStringLiteral("Not Found"));
}

bool BackendService::carriesApiKey(const HttpRequest &request) const
{
    const std::string authorization = request.header("authorization");
    const std::string prefix = "Bearer ";
    // Anything without the exact prefix "Bearer " becomes an empty string, which cannot match
    // because load insists on at least 32 characters. The lengths are compared first because
    // CRYPTO_memcmp reads the same number of bytes from both sides.
    const std::string offered = authorization.compare(0, prefix.size(), prefix) == 0 ? authorization.substr(prefix.size()) : std::string();
    // Compared in constant time, so the answer's timing says nothing about how much was right.
    return offered.size() == size_t(m_apiKey.size()) && CRYPTO_memcmp(offered.data(), m_apiKey.constData(), offered.size()) == 0;
}

HttpResponse BackendService::providerConfiguration(const HttpRequest &request) const
{
    if (!carriesApiKey(request))
        return text(401, QStringLiteral("a valid API key is required"));
    QJsonObject providers;
    // Lists disabled providers too, so a client can tell "switched off" from "unknown". Client
    // ids, secrets and addresses stay out of this answer.
    for (const auto &[id, provider] : m_config.providers)
        providers.insert(id, QJsonObject{{"enabled", provider.enabled}, {"requiresMtls", provider.requiresMtls}});
    return json(200,
                QJsonObject{{"providers", providers}, {"version", m_config.configVersion}, {"cacheTtl", m_config.configCacheTtlSeconds}});
}

HttpResponse BackendService::pins() const
{
    return json(200, QJsonObject{{"sha256_base64", QString::fromStdString(m_primaryPin)},
                                 {"backup_pin_base64", QString::fromStdString(m_backupPin)}});
}

// The steps run from cheap to lasting: key, body, certificate request, quota, issue, record. The
// certificate is handed over only once the registry has it, since refuseDevice turns away serials
// the registry does not know.
HttpResponse BackendService::enroll(const HttpRequest &request)
{
    if (!carriesApiKey(request))
        return text(401, QStringLiteral("a valid API key is required"));
    QString problem;
    const auto body = bodyWith(request, {"csr", "device_id", "platform", "device_model", "os_version"}, &problem);
    if (!body)
        return text(400, problem);
    // The other three members are passed to checkEnrollmentRequest below; these two are only
    // stored, so they are checked here.
    for (const char *member : {"device_model", "os_version"}) {
        if (!isDeviceDetail(body->value(QLatin1String(member)).toString()))
            return text(400,
                        QStringLiteral("%1 must be 1 to %2 printable characters").arg(QLatin1String(member)).arg(kLongestDeviceDetail));
    }
    const std::string deviceId = body->value(QLatin1String("device_id")).toString().toStdString();
    const std::string platform = body->value(QLatin1String("platform")).toString().toStdString();
    const std::string csr = body->value(QLatin1String("csr")).toString().toStdString();
    // The optional holds a reason for refusal, so an empty one means the request may go on.
    if (const auto refusal = pki::checkEnrollmentRequest(csr, deviceId, platform, m_config.serviceDomain.toStdString()))
        return text(400, QString::fromStdString(*refusal));
    // Counted once the request is sound, so a client's mistakes do not use up its hour.
    if (const auto wait = m_enrollments->take(request.clientAddress, clock())) {
        // The message rounds up to whole minutes: 61 seconds give (61 + 59) / 60 = 2, and 60 give
        // 1. Retry-After carries the exact seconds.
        HttpResponse refusal
            = text(429, QStringLiteral("too many devices enrolled from this address: try again in %1 minutes").arg((*wait + 59) / 60));
        refusal.headers.emplace_back("Retry-After", std::to_string(*wait));
        return refusal;
    }
    // The place in the quota is already taken and is not given back if issuing or recording fails.
    const auto issued = pki::issueClientCertificate(csr, m_caCertificate.get(), m_caKey.get(), m_config.clientCertificateDays);
    if (const auto *failure = std::get_if<std::string>(&issued))
        return text(500, QStringLiteral("the certificate cannot be issued: ") + QString::fromStdString(*failure));
    const auto &certificate = std::get<pki::IssuedCertificate>(issued);
    const DeviceRecord device{deviceId,
                              certificate.serialHex,
                              pki::rfc3339Utc(certificate.notBefore),
                              pki::rfc3339Utc(certificate.notAfter),
                              platform,
                              body->value(QLatin1String("device_model")).toString().toStdString(),
                              body->value(QLatin1String("os_version")).toString().toStdString(),
                              {}};
    const RegistryOutcome recorded = m_devices->record(device);
    // Only an unreachable registry is worth an early retry, hence 503 here and 500 for any other
    // failure. In both cases the new certificate is dropped without reaching the device.
    if (recorded.kind == RegistryOutcome::Kind::Unreachable)
        return registryUnavailable(recorded.reason);
    if (!recorded.done())
        return text(500, QStringLiteral("the device cannot be recorded"));
    return json(200, QJsonObject{{"certificate", QString::fromStdString(certificate.pem)},
                                 {"serial", QString::fromStdString(device.serialHex)},
                                 {"issued_at", QString::fromStdString(device.issuedAt)},
                                 {"expires_at", QString::fromStdString(device.expiresAt)}});
}

// nullopt means the device may proceed; a response is the refusal to send. 401 asks for a
// certificate where none came, while 403 rejects the one presented.
std::optional<HttpResponse> BackendService::refuseDevice(const PeerCertificate &peer)
{
    if (!peer.presented)
        return text(401, QStringLiteral("a device certificate is required: enroll the device first"));
    if (!peer.verified)
        return text(403, QStringLiteral("the device certificate is not accepted: ") + QString::fromStdString(peer.problem));
    bool known = false;
    // known counts only when the lookup succeeded. If the registry cannot answer, the device is
    // refused with 503 and not waved through.
    if (const RegistryOutcome looked = m_devices->knowsSerial(peer.serialHex, &known); !looked.done())
        return registryUnavailable(looked.reason);
    // A certificate that still verifies is refused once its serial is missing from the registry,
    // so removing the entry shuts the device out before the certificate expires.
    if (!known)
        return text(403, QStringLiteral("the device certificate is not known to this service: enroll the device again"));
    return std::nullopt;
}

// The reason goes to the registryUnreachable callback, if one is set, and is kept out of the
// client's answer.
HttpResponse BackendService::registryUnavailable(const std::string &reason) const
{
    if (registryUnreachable)
        registryUnreachable(reason);
    HttpResponse busy = text(503, QStringLiteral("the device registry cannot be reached: try again shortly"));
    busy.headers.emplace_back("Retry-After", "5");
    return busy;
}

// Null for unknown and disabled providers alike, so callers give both the same answer. The pointer
// leads into m_config.providers and is valid only while that map keeps its entry.
const ProviderSettings *BackendService::enabledProvider(const QString &provider) const
{
    const auto found = m_config.providers.find(provider);
    return found == m_config.providers.end() || !found->second.enabled ? nullptr : &found->second;
}

// The common entry of the four provider routes: yields either what the route needs or the response
// that ends it. The device is checked first, so an unenrolled client learns nothing about the
// providers offered, and the seat is taken last, so a request refused earlier does not use one up.
std::variant<BackendService::ProviderStep, HttpResponse>
BackendService::openProviderStep(const QString &provider, const HttpRequest &request, const PeerCertificate &peer,
                                 std::initializer_list<const char *> members, bool callsProvider)
{
    if (auto refusal = refuseDevice(peer))
        return *refusal;
    const ProviderSettings *settings = enabledProvider(provider);
    if (!settings)
        return text(404, QStringLiteral("the provider %1 is not offered by this service").arg(provider));
    QString problem;
    std::optional<QJsonObject> body = bodyWith(request, members, &problem);
    if (!body)
        return text(400, problem);
    // The seat moves into the returned step, so the route holds it for as long as it keeps that
    // step, including the wait for the provider.
    std::optional<ProviderCallSeats::Seat> seat
        = callsProvider ? m_providerSeats->take(request.clientAddress) : std::optional<ProviderCallSeats::Seat>();
    // An empty seat is a refusal only if one was asked for; authorize asks for none.
    if (callsProvider && !seat) {
        HttpResponse busy = text(503, QStringLiteral("the service is waiting on the provider for other sign-ins: try again shortly"));
        busy.headers.emplace_back("Retry-After", "5");
        return busy;
    }
    return ProviderStep{settings, std::move(*body), std::move(seat)};
}

HttpResponse BackendService::authorize(const QString &provider, const HttpRequest &request, const PeerCertificate &peer)
{
    // Passes false because authorize only builds an address and never contacts the provider.
    auto step = openProviderStep(provider, request, peer, {"code_verifier", "redirect_uri"}, false);
    if (auto *refusal = std::get_if<HttpResponse>(&step))
        return std::move(*refusal);
    // Points into step, as does body, so step must stay alive and unmoved for the rest of the
    // method. The other provider routes do the same.
    const ProviderSettings *settings = std::get<ProviderStep>(step).settings;
    const QJsonObject *body = &std::get<ProviderStep>(step).body;
    const QString verifier = body->value(QLatin1String("code_verifier")).toString();
    const QString redirect = body->value(QLatin1String("redirect_uri")).toString();
    if (!isCodeVerifier(verifier))
        return text(400, QStringLiteral("code_verifier must be 43 to 128 characters of A-Z, a-z, 0-9, -, ., _ and ~"));
    if (!isAllowedRedirect(provider, redirect, m_config.redirectAllowList))
        return text(400, QStringLiteral("redirect_uri is not an address this service sends sign-ins back to"));
    // The 32-byte hash gives 44 Base64 characters, or 43 without the trailing "=". The URL
    // alphabet has no "+" or "/", so the challenge goes into the address without encoding.
    const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Ties the sign-in to this provider, redirect address and device serial; exchange reads them
    // back from the state and not from the request.
    const QString state = m_states->sign({provider, redirect, QString::fromStdString(peer.serialHex), clock() + kStateLifetimeSeconds});
    // The query is started here with "?", so a configured authorize_url must not bring one of its
    // own.
    QString address = settings->authorizeUrl + QStringLiteral("?response_type=code&client_id=") + encoded(settings->clientId)
                      + QStringLiteral("&redirect_uri=") + encoded(redirect) + QStringLiteral("&scope=") + encoded(settings->scopes)
                      + QStringLiteral("&code_challenge=") + challenge + QStringLiteral("&code_challenge_method=S256&state=")
                      + encoded(state);
    for (const auto &[name, value] : settings->extraAuthorizeParameters)
        address += QLatin1Char('&') + encoded(name) + QLatin1Char('=') + encoded(value);
    return json(200, QJsonObject{{"authorization_url", address}, {"state", state}});
}

HttpResponse BackendService::exchange(const QString &provider, const HttpRequest &request, const PeerCertificate &peer)
{
    auto step = openProviderStep(provider, request, peer, {"code", "code_verifier", "state"}, true);
    if (auto *refusal = std::get_if<HttpResponse>(&step))
        return std::move(*refusal);
    const ProviderSettings *settings = std::get<ProviderStep>(step).settings;
    const QJsonObject *body = &std::get<ProviderStep>(step).body;
    // Checked before anything is sent, so a forged or expired state costs no provider call.
    const auto verified = m_states->verify(body->value(QLatin1String("state")).toString(), clock());
    if (const auto *why = std::get_if<QString>(&verified))
        return text(400, *why);
    const StateClaims &claims = std::get<StateClaims>(verified);
    // Stops a state issued for dropbox from being used at /oauth/token/googledrive.
    if (claims.provider != provider)
        return text(400, QStringLiteral("the state was issued for another provider"));
    // Another enrolled device cannot finish this sign-in even if it gets hold of code and state. A
    // device that has received a new serial in the meantime has to start again as well.
    if (claims.deviceSerial != QString::fromStdString(peer.serialHex))
        return text(403, QStringLiteral("the state was issued to another device"));
    // OAuth requires the same redirect_uri here as in the authorization request, so it comes from
    // the signed claims and the device does not send it again.
    const ProviderAnswer answer = postToProvider(settings->tokenUrl.toStdString(),
                                                 {{"grant_type", "authorization_code"},
                                                  {"code", body->value(QLatin1String("code")).toString().toStdString()},
                                                  {"redirect_uri", claims.redirectUri.toStdString()},
                                                  {"client_id", settings->clientId.toStdString()},
                                                  {"client_secret", settings->clientSecret.toStdString()},
                                                  {"code_verifier", body->value(QLatin1String("code_verifier")).toString().toStdString()}},
                                                 {}, m_config.providerTimeoutSeconds);
    return fromProvider(answer, "code exchange");
}

// Needs no state: the device certificate and the refresh token itself are what it goes by. The
// token is passed through and not stored here.
HttpResponse BackendService::refresh(const QString &provider, const HttpRequest &request, const PeerCertificate &peer)
{
    auto step = openProviderStep(provider, request, peer, {"refresh_token"}, true);
    if (auto *refusal = std::get_if<HttpResponse>(&step))
        return std::move(*refusal);
    const ProviderSettings *settings = std::get<ProviderStep>(step).settings;
    const QJsonObject *body = &std::get<ProviderStep>(step).body;
    const ProviderAnswer answer = postToProvider(settings->tokenUrl.toStdString(),
                                                 {{"grant_type", "refresh_token"},
                                                  {"refresh_token", body->value(QLatin1String("refresh_token")).toString().toStdString()},
                                                  {"client_id", settings->clientId.toStdString()},
                                                  {"client_secret", settings->clientSecret.toStdString()}},
                                                 {}, m_config.providerTimeoutSeconds);
    return fromProvider(answer, "token refresh");
}

HttpResponse BackendService::revoke(const QString &provider, const HttpRequest &request, const PeerCertificate &peer)
{
    auto step = openProviderStep(provider, request, peer, {"token"}, true);
    if (auto *refusal = std::get_if<HttpResponse>(&step))
        return std::move(*refusal);
    const ProviderSettings *settings = std::get<ProviderStep>(step).settings;
    const QJsonObject *body = &std::get<ProviderStep>(step).body;
    const std::string token = body->value(QLatin1String("token")).toString().toStdString();
    // Dropbox revokes the token that authorises the call, an RPC call without arguments;
    // Google takes the token as a form member.
    const ProviderAnswer answer
        = provider == QLatin1String("dropbox")
              ? postToProvider(settings->revokeUrl.toStdString(), {}, token, m_config.providerTimeoutSeconds)
              : postToProvider(settings->revokeUrl.toStdString(), {{"token", token}}, {}, m_config.providerTimeoutSeconds);
    // Sorts out the status itself because fromProvider would turn a successful revocation, which
    // brings no access token, into a 502.
    if (answer.status == 0)
        return text(504, QStringLiteral("the provider did not answer the revocation: ") + QString::fromStdString(answer.error));
    if (answer.status < 200 || answer.status > 299)
        return text(502, QStringLiteral("the provider refused the revocation (status %1)").arg(answer.status));
    return json(200, QJsonObject{{"revoked", true}});
}

HttpResponse BackendService::forwardCallback(const HttpRequest &request) const
{
    const std::string &target = request.target;
    const auto question = target.find('?');
    // A target without "?" gives an empty query and so ends in the 400 below.
    const QUrlQuery query(question == std::string::npos ? QString() : QString::fromStdString(target.substr(question + 1)));
    // Decoded fully here and encoded again for the Location, so "4%2Fab" is read as "4/ab" and
    // leaves as "4%2Fab", and no value can slip in another parameter.
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // One of the two is enough: a state without a code is still forwarded, with code left empty.
    // The state is not verified here; exchange does that.
    if (code.isEmpty() && state.isEmpty())
        return text(400, QStringLiteral("the sign-in sent neither code nor state"));
    HttpResponse response = text(302, QStringLiteral("Found"));
    // The destination comes from the configuration and never from the request, so the query cannot
    // steer the browser elsewhere.
    response.headers.emplace_back(
        "Location",
        (m_config.loopbackCallback + QStringLiteral("?code=") + encoded(code) + QStringLiteral("&state=") + encoded(state)).toStdString());
    return response;
}

} // namespace vellumora::backend
