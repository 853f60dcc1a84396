#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vellumora::ui {

// Seals short texts (tokens) so they never reach the disk in the clear: AES-256-GCM under a
// key kept in the OS credential store, or in a file only the user can read where there is none.
class SecretBox
{
public:
    enum class KeySource { CredentialStoreThenFile, FileOnly }; // FileOnly for tests and portable use

    // Returns nullptr (and logs why) only when no key can be had at all (e.g. the key file
    // exists but is unreadable or has the wrong size). The key file is <dataDirectory>/storage.key.
    static std::unique_ptr<SecretBox> open(const QString &dataDirectory, KeySource source = KeySource::CredentialStoreThenFile);

    // A key of any size other than 32 bytes makes a box that seals nothing and opens nothing.
    // A former key (the one left in formerKeyFile when the credential store holds another)
    // still opens what it sealed, until everything is sealed again under the key.
    explicit SecretBox(QByteArray key32, QByteArray formerKey32 = {}, QString formerKeyFile = {});
    ~SecretBox();
    SecretBox(const SecretBox &) = delete;
    SecretBox &operator=(const SecretBox &) = delete;

    // "vsealed:2:" + base64url(12-byte random nonce | ciphertext | 16-byte tag), no padding,
    // bound to the slot (the name it is stored under): it opens in that slot only.
    // Empty (and logged) only if sealing is impossible: bad key or crypto library failure.
    QString seal(const QString &plain, const QString &slot) const;
    // nullopt on wrong prefix, bad base64, wrong key, another slot, tampering. A "vsealed:1:"
    // value, sealed before values were bound to slots, opens in any slot. underFormerKey says
    // whether only the former key opened it: it should then be sealed again.
    std::optional<QString> unseal(const QString &sealed, const QString &slot, bool *underFormerKey = nullptr) const;
    bool hasFormerKey() const;
    // Once nothing sealed under the former key is left, its file goes.
    void retireFormerKey() const;
    static bool isSealed(const QString &text); // has one of the prefixes

private:
    QByteArray m_key;
    QByteArray m_formerKey;
    QString m_formerKeyFile;
};

} // namespace vellumora::ui
