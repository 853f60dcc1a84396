/*
 * Works as a chain of asynchronous steps, each started from the callback of the one before: send,
 * read the refresh token, trade it, store the result, send again. The request, the refused reply
 * and the done callback travel in the lambda captures, so the members hold no per-request state.
 * If the object is destroyed midway, the chain stops and done is not called.
 */
#include "cloud/authorized_request.h"
#include "core/log_categories.h"

#include "cloud/backend/backend_oauth_client.h"
#include "cloud/token_store.h"

#include <QDebug>

namespace vellumora::ui {

AuthorizedRequest::AuthorizedRequest(ProviderNetwork &network, TokenStore &tokens, BackendOAuthClient &backend, QString logName,
                                     Renewed renewed)
      : m_network(network), m_tokens(tokens), m_backend(backend), m_logName(std::move(logName)), m_renewed(std::move(renewed))
{}

void AuthorizedRequest::send(const ProviderRequest &request, const QString &accessToken, Done done, Renewal renewal)
{
    // m_alive is the only owner of the flag, so this weak pointer expires with the object;
    // callbacks must test it before they touch the captured this.
    std::weak_ptr<bool> alive = m_alive;
    m_network.send(request, accessToken, [this, alive, request, renewal, done = std::move(done)](const ProviderReply &reply) {
        if (alive.expired())
            return;
        // Other failures, such as a 403 or 500, go to the caller unchanged.
        if (reply.status != 401 || renewal == Renewal::Skipped) {
            done(reply);
            return;
        }
        renewAndRepeat(request, reply, done);
    });
}

void AuthorizedRequest::renewAndRepeat(const ProviderRequest &request, const ProviderReply &refused, const Done &done)
{
    qCInfo(lcCloud).noquote() << "🔄 [" + m_logName + "] Access token refused (401); renewing it once";
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readRefresh([this, alive, request, refused, done](const std::optional<QString> &refreshToken) {
        if (alive.expired())
            return;
        if (!refreshToken) {
            qCWarning(lcCloud).noquote() << "⚠️ [" + m_logName + "] No refresh token stored; the token cannot be renewed";
            done(refused);
            return;
        }
        m_backend.refreshToken(*refreshToken, [this, alive, request, refused, done](const Outcome<OAuthTokens> &renewed) {
            if (alive.expired())
                return;
            // An empty access token counts as a failure, so it cannot overwrite the stored one.
            if (!renewed.ok() || renewed.value().accessToken.isEmpty()) {
                qCWarning(lcCloud).noquote() << "⚠️ [" + m_logName + "] Token renewal failed:"
                                             << (renewed.ok() ? QStringLiteral("no access token in the answer") : renewed.error());
                done(refused);
                return;
            }
            const OAuthTokens &tokens = renewed.value();
            m_tokens.writeAccess(tokens.accessToken);
            // An answer without a new refresh token leaves the stored one in place for the next
            // renewal.
            if (tokens.refreshToken && !tokens.refreshToken->isEmpty())
                m_tokens.writeRefresh(*tokens.refreshToken);
            qCInfo(lcCloud).noquote() << "✅ [" + m_logName + "] Access token renewed (length" << tokens.accessToken.size() << ")";
            m_renewed(tokens.accessToken);
            // Goes straight to the network, not through send(), so a second 401 reaches done
            // instead of starting another renewal.
            m_network.send(request, tokens.accessToken, [alive, done](const ProviderReply &reply) {
                if (!alive.expired())
                    done(reply);
            });
        });
    });
}

} // namespace vellumora::ui
