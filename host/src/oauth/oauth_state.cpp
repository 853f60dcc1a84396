#include "oauth/oauth_state.h"

namespace vellumora::host {

void OAuthState::insertPending(const QString &state, const QString &codeVerifier)
{
    const std::lock_guard lock(m_mutex);
    m_pending.insert_or_assign(state, codeVerifier);
}

OAuthState::Taken OAuthState::takePending(const QString &state)
{
    const std::lock_guard lock(m_mutex);
    Taken taken;
    taken.pendingBefore = m_pending.size();
    const auto found = m_pending.find(state);
    if (found == m_pending.end()) {
        for (const auto &[pending, verifier] : m_pending)
            taken.pendingStates.append(pending);
        return taken;
    }
    taken.codeVerifier = found->second;
    m_pending.erase(found);
    return taken;
}

} // namespace vellumora::host
