#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace vellumora::backend {

// What a sign-in state vouches for: which provider, which redirect, which device asked, until when.
struct StateClaims
{
    QString provider;
    QString redirectUri;
    QString deviceSerial;
    qint64 expiresAt = 0; // seconds since the epoch
};

// States are signed (HMAC-SHA256) rather than remembered: any instance holding the key can
// check one, and nothing grows with abandoned sign-ins.
class StateSigner
{
public:
    explicit StateSigner(QByteArray key);
    ~StateSigner();
    StateSigner(const StateSigner &) = delete;
    StateSigner &operator=(const StateSigner &) = delete;

    QString sign(const StateClaims &claims) const;
    // The claims, or why the state is refused.
    std::variant<StateClaims, QString> verify(const QString &state, qint64 now) const;

private:
    QByteArray mac(const QByteArray &payload) const;

    QByteArray m_key;
};

} // namespace vellumora::backend
