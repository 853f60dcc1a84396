#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellumora::host {

struct HttpsAnswer
{
    long status = 0;
    QString reasonPhrase;
    QByteArray body;

    QString statusText() const; // e.g. "201 Created"
};

struct HttpsFailure
{
    QString message;
    bool pinRefused = false; // the chain verified, but none of its keys is pinned
};

// The certificate and PKCS#8 key a mutual-TLS client presents; handed to the TLS library
// from memory, never through a file.
struct ClientIdentity
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// An HTTPS client (libcurl) for the service backend. It accepts a server only when the
// chain verifies against the given trust anchors, the name matches, and some certificate of
// the verified chain has a public key whose SHA-256 (base64) is one of the pins: the pins
// name the backend's authority, which a pin on the server's own key would not cover.
class PinnedHttpsClient
{
public:
    // Fails, with the reason, when no pin is given, a pin is not a base64 SHA-256 digest or
    // the anchors hold no certificate.
    static std::variant<std::unique_ptr<PinnedHttpsClient>, QString> create(const QStringList &pins, std::string trustAnchorsPem,
                                                                            std::optional<ClientIdentity> identity = std::nullopt);
    ~PinnedHttpsClient();
    PinnedHttpsClient(const PinnedHttpsClient &) = delete;
    PinnedHttpsClient &operator=(const PinnedHttpsClient &) = delete;

    // Blocks until the answer is read or the request failed (at most kTimeoutSeconds). Only
    // https addresses are followed; redirects are not. jsonBody goes with POST, and a bearer
    // token, when given, in its Authorization header.
    std::variant<HttpsAnswer, HttpsFailure> get(const QString &url);
    std::variant<HttpsAnswer, HttpsFailure> post(const QString &url, const QByteArray &jsonBody, const QByteArray &bearerToken = {});

    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr long kTimeoutSeconds = 30;
    static constexpr qsizetype kLargestAnswer = 1024 * 1024;

private:
    PinnedHttpsClient() = default;
    std::variant<HttpsAnswer, HttpsFailure> send(const QString &url, const QByteArray *jsonBody, const QByteArray &bearerToken);

    std::string m_anchors;
    std::vector<std::string> m_pins;
    std::optional<ClientIdentity> m_identity;
};

// ["pin one", "pin two"]: how the host prints a pin list.
std::string quotedList(const QStringList &items);

} // namespace vellumora::host
