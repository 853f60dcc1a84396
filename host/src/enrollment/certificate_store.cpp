/*
 * Keeps one enrollment record as a JSON file, with the private key sealed and the other fields in
 * plain text. store() seals the key before it touches the file, and load() checks the record
 * before it unseals the key. A mutex serialises file access within one store object. Failures come
 * back as error texts; store() and remove() return nullopt on success.
 */
#include "enrollment/certificate_store.h"

#include "secrets/secret_box.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vellumora::host {
namespace {
// The sealed key opens under this name only, so it cannot be swapped with a sealed token.
const QString kKeySlot = QStringLiteral("device-private-key");
// load() refuses any other version, so a change to this number makes existing records unreadable.
constexpr int kFormatVersion = 1;
constexpr qint64 kLargestRecord = 1024 * 1024;
} // namespace

CertificateStore::CertificateStore(QString filePath, std::shared_ptr<const ui::SecretBox> secrets)
      : m_filePath(std::move(filePath)), m_secrets(std::move(secrets))
{}

std::optional<QString> CertificateStore::store(const EnrollmentRecord &record)
{
    if (!m_secrets)
        return QStringLiteral("no storage key is available to seal the private key");
    // Sealing comes before the file is opened, so a failure here leaves the stored record as it
    // was.
    const QString sealedKey = m_secrets->seal(record.privateKeyPem, kKeySlot);
    if (sealedKey.isEmpty())
        return QStringLiteral("the private key could not be sealed");
    const QJsonObject object{{"version", kFormatVersion},       {"device_id", record.deviceId},
                             {"platform", record.platform},     {"certificate", record.certificatePem},
                             {"private_key_sealed", sealedKey}, {"serial", record.serial},
                             {"expires_at", record.expiresAt},  {"pins", QJsonArray::fromStringList(record.pins)}};
    std::lock_guard lock(m_mutex);
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed write
    // keeps the previous record.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString());
    // Narrowed to the owner before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // commit() also fails after an earlier write error, which is why the result of write() isn't
    // checked.
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString());
    return std::nullopt;
}

std::variant<EnrollmentRecord, QString> CertificateStore::load() const
{
    std::unique_lock lock(m_mutex);
    QFile file(m_filePath);
    if (!file.exists())
        return QStringLiteral("no certificate is stored for this device");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString());
    // Checked before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > kLargestRecord)
        return QStringLiteral("the stored certificate record is damaged");
    // Text that isn't a JSON object gives an empty object, whose version reads as 0 and is refused
    // below.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    // The rest works on the parsed copy, so other calls needn't wait for the unsealing.
    lock.unlock();

    EnrollmentRecord record;
    record.deviceId = object.value(QLatin1String("device_id")).toString();
    record.platform = object.value(QLatin1String("platform")).toString();
    record.certificatePem = object.value(QLatin1String("certificate")).toString();
    record.serial = object.value(QLatin1String("serial")).toString();
    record.expiresAt = object.value(QLatin1String("expires_at")).toString();
    for (const QJsonValue &pin : object.value(QLatin1String("pins")).toArray())
        record.pins.append(pin.toString());
    // Only these fields are required; an empty platform, serial, expiry or pin list passes.
    if (object.value(QLatin1String("version")).toInt() != kFormatVersion || record.deviceId.isEmpty() || record.certificatePem.isEmpty())
        return QStringLiteral("the stored certificate record is damaged");
    if (!m_secrets)
        return QStringLiteral("no storage key is available to open the private key");
    const std::optional<QString> key = m_secrets->unseal(object.value(QLatin1String("private_key_sealed")).toString(), kKeySlot);
    if (!key)
        return QStringLiteral("the stored private key cannot be opened with this computer's storage key");
    record.privateKeyPem = *key;
    return record;
}

std::optional<QString> CertificateStore::remove()
{
    std::lock_guard lock(m_mutex);
    QFile file(m_filePath);
    // Having no file to remove counts as success.
    if (file.exists() && !file.remove())
        return QStringLiteral("cannot remove %1: %2").arg(m_filePath, file.errorString());
    return std::nullopt;
}

} // namespace vellumora::host
