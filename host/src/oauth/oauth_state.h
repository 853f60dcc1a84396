#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

namespace vellumora::host {

// The host's own sign-ins waiting for their code: state → PKCE code verifier. Shared by the
// commands that start and complete them, which may run at once on the runtime's threads;
// the lock is held only while the map is touched, never across a request.
class OAuthState
{
public:
    // A value already there for this state is replaced.
    void insertPending(const QString &state, const QString &codeVerifier);

    struct Taken
    {
        std::optional<QString> codeVerifier; // none when the state was not pending
        std::size_t pendingBefore = 0;
        QStringList pendingStates; // what was pending, when the state was not
    };
    // Removes the entry: a state is good for one exchange, whatever its outcome.
    Taken takePending(const QString &state);

private:
    std::mutex m_mutex;
    std::map<QString, QString> m_pending;
};

} // namespace vellumora::host
