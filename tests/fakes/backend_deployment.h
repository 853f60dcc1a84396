#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace vellumora::testing {

class FakeOAuthProvider;

// A real vellumora-backend on 127.0.0.1 (any free port), set up with `init` in a folder of
// its own: its own authorities and a server certificate for localhost and 127.0.0.1. With a
// provider, both storage providers are enabled and point at it.
class BackendDeployment
{
public:
    ~BackendDeployment();

    // Empty on success, otherwise what went wrong (with the backend's output).
    QString start(const QString &directory, const FakeOAuthProvider *provider = nullptr);
    void stop();

    QString baseUrl() const { return m_baseUrl; }
    QString caFile() const; // the authority that signed the server's certificate
    QString primaryPin() const;
    QString backupPin() const;
    QString apiKey() const;
    // Everything the backend printed so far: one JSON line per request.
    QByteArray output();

    static const QString kClientId;
    static const QString kClientSecret;

private:
    QString m_directory;
    QString m_baseUrl;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace vellumora::testing
