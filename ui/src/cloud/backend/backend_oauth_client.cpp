/*
 * Runs one provider's PKCE sign-in through the host. authorize() makes a verifier and keeps it
 * once the host has returned an address; handleCallback() reads it back, exchanges the code and
 * forgets it. The verifier lives either in memory or sealed in the local store, and keepVerifier()
 * clears one place when it fills the other. Renewal and revocation work without it. The host
 * callbacks hold a QPointer, so once the client is destroyed they return without calling done.
 */
#include "cloud/backend/backend_oauth_client.h"
#include "core/log_categories.h"

#include "storage/local_store.h"
#include "host_api/host_api.h"
#include "secrets/secret_box.h"

#include <QByteArray>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include <array>

namespace vellumora::ui {

BackendOAuthClient::BackendOAuthClient(BackendOAuthConfig config, HostApi &host, LocalStore &local,
                                       std::shared_ptr<const SecretBox> secrets, QObject *parent)
      : QObject(parent), m_config(std::move(config)), m_host(host), m_local(local), m_secrets(std::move(secrets))
{}

void BackendOAuthClient::keepVerifier(const QString &verifier)
{
    // The item's key is also passed to seal(), and storedVerifier() must pass the same key to
    // unseal(). An empty result, or no SecretBox, selects the memory path.
    const QString sealed = m_secrets ? m_secrets->seal(verifier, verifierKey()) : QString();
    if (sealed.isEmpty()) {
        qCWarning(lcBackend).noquote() << "⚠️ [BackendOAuth] No storage key: the sign-in's verifier is kept in memory only";
        // A sealed value from an earlier sign-in must go too, or it would be found once the copy
        // in memory is gone.
        m_local.removeItem(verifierKey());
        m_unsealedVerifier = verifier;
        return;
    }
    // storedVerifier() looks in memory first, so a verifier left there would hide the one stored
    // on the next line.
    m_unsealedVerifier.reset();
    m_local.setItem(verifierKey(), sealed);
}

std::optional<QString> BackendOAuthClient::storedVerifier() const
{
    if (m_unsealedVerifier)
        return m_unsealedVerifier;
    const std::optional<QString> stored = m_local.getItem(verifierKey());
    // A value that does not open (another key, another slot, or left in the clear by an
    // older version) is no verifier of ours.
    return stored && m_secrets ? m_secrets->unseal(*stored, verifierKey()) : std::nullopt;
}

void BackendOAuthClient::forgetVerifier()
{
    // Both places are cleared because the caller does not know which one keepVerifier() chose.
    m_unsealedVerifier.reset();
    m_local.removeItem(verifierKey());
}

QString BackendOAuthClient::generateCodeVerifier()
{
    // Eight words of 4 bytes make 32 bytes. Base64 turns them into 44 characters, the last one
    // padding, and dropping it leaves 43, the shortest verifier PKCE accepts.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString BackendOAuthClient::verifierKey() const
{
    // For the provider "dropbox" this gives "dropbox_code_verifier", so each provider has its own
    // slot. Changing the format would leave a stored verifier unreachable in the middle of a
    // sign-in.
    return m_config.provider + QStringLiteral("_code_verifier");
}

void BackendOAuthClient::authorize(Callback<AuthorizeResponse> done)
{
    // The verifier travels in the closure until the host answers, so a failed attempt leaves what
    // was stored before untouched.
    const QString verifier = generateCodeVerifier();
    QPointer<BackendOAuthClient> self(this);
    m_host.backendOAuthAuthorize(m_config.provider, verifier, m_config.redirectUri,
                                 [self, verifier, done = std::move(done)](const Outcome<AuthorizeResponse> &outcome) {
                                     if (!self)
                                         return;
                                     if (!outcome.ok()) {
                                         qCCritical(lcBackend).noquote()
                                             << "❌ [BackendOAuth] Authorization failed (host command):" << outcome.error()
                                             << "backend:" << self->m_config.backendUrl;
                                         done(outcome);
                                         return;
                                     }
                                     // Stored before done runs, because the caller may open the
                                     // address at once and the exchange needs this verifier.
                                     self->keepVerifier(verifier);
                                     self->m_local.setItem(QString::fromLatin1(kCurrentProviderKey), self->m_config.provider);
                                     qCInfo(lcBackend).noquote()
                                         << "🔐 [BackendOAuth] Authorization address received for" << self->m_config.provider;
                                     done(outcome);
                                 });
}

void BackendOAuthClient::handleCallback(const QString &code, const QString &state, Callback<OAuthTokens> done)
{
    const std::optional<QString> verifier = storedVerifier();
    // Nothing is sent to the host without a verifier: the exchange has to present the one
    // authorize() supplied. This happens when no sign-in was started, when it was already
    // forgotten, or when the stored value does not open.
    if (!verifier) {
        deliverLater(this, [done = std::move(done)] {
            done(Outcome<OAuthTokens>::failure(QStringLiteral("Code verifier not found. Please restart the OAuth flow.")));
        });
        return;
    }
    QPointer<BackendOAuthClient> self(this);
    m_host.backendOAuthTokenExchange(
        m_config.provider, code, *verifier, state, [self, done = std::move(done)](const Outcome<OAuthTokens> &outcome) {
            if (!self)
                return;
            // Forgotten before done runs, so a sign-in started from inside done does not lose its
            // new verifier.
            self->forgetVerifier();
            if (outcome.ok())
                qCInfo(lcBackend).noquote() << "✅ [BackendOAuth] Tokens received, type" << outcome.value().tokenType << "expires in"
                                            << outcome.value().expiresIn.value_or(0) << "s";
            else
                qCCritical(lcBackend).noquote() << "❌ [BackendOAuth] Token exchange failed:" << outcome.error();
            done(outcome);
        });
}

void BackendOAuthClient::revokeToken(const QString &token, Callback<void> done)
{
    QPointer<BackendOAuthClient> self(this);
    // Only the host is asked; the stored verifier and the current provider stay as they are. A
    // failure is passed on to done as well as logged.
    m_host.backendOAuthRevoke(m_config.provider, token, [self, done = std::move(done)](const Outcome<void> &outcome) {
        if (!self)
            return;
        if (outcome.ok())
            qCInfo(lcBackend).noquote() << "✅ [BackendOAuth] Token revoked";
        else
            qCWarning(lcBackend).noquote() << "⚠️ Token revocation failed:" << outcome.error();
        done(outcome);
    });
}

void BackendOAuthClient::refreshToken(const QString &refreshToken, Callback<OAuthTokens> done)
{
    QPointer<BackendOAuthClient> self(this);
    m_host.backendOAuthRefresh(m_config.provider, refreshToken, [self, done = std::move(done)](const Outcome<OAuthTokens> &outcome) {
        if (!self)
            return;
        // A success is passed on unchanged; a failure gets a prefix, so "timeout" reaches the
        // caller as "Token refresh failed: timeout".
        done(outcome.ok() ? outcome : Outcome<OAuthTokens>::failure(QStringLiteral("Token refresh failed: ") + outcome.error()));
    });
}

} // namespace vellumora::ui
