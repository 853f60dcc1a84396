#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace vellumora::ui {
class SecretBox;
}

namespace vellumora::host {

// What enrollment leaves behind for the mutual-TLS client.
struct EnrollmentRecord
{
    QString deviceId;
    QString platform;
    QString certificatePem; // as the backend issued it
    QString privateKeyPem; // PKCS#8
    QString serial;
    QString expiresAt;
    QStringList pins; // the backend's authority pins the enrollment was made under
};

// Keeps the one enrollment record in a JSON file readable only by the user. The private
// key is sealed under the storage key that seals the tokens: it never reaches the disk in
// the clear. Safe to use from several threads.
class CertificateStore
{
public:
    CertificateStore(QString filePath, std::shared_ptr<const ui::SecretBox> secrets);

    // Each returns why it failed, in words for the user.
    std::optional<QString> store(const EnrollmentRecord &record);
    std::variant<EnrollmentRecord, QString> load() const;
    std::optional<QString> remove();

    static constexpr const char *kFileName = "device-certificate.json";

private:
    const QString m_filePath;
    const std::shared_ptr<const ui::SecretBox> m_secrets;
    mutable std::mutex m_mutex;
};

} // namespace vellumora::host
