/*
 * Keeps the list of paired phones in memory and in a JSON file. The constructor loads the file
 * once; after that pair and forgetAll write the new list through save and change m_devices only
 * when that succeeds. knows answers from memory alone, by comparing digests.
 */
#include "remote/paired_devices.h"
#include "core/log_categories.h"

#include "storage/private_files.h"
#include "remote/remote_secrets.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace vellumora::ui {
namespace {
// In bytes. No more than this is read, so the JSON of a longer record is cut short.
constexpr qint64 kLargestRecord = 256 * 1024;
constexpr int kLongestName = 80;
} // namespace

PairedDevices::PairedDevices(QString file) : m_file(std::move(file))
{
    load();
}

void PairedDevices::load()
{
    QFile file(m_file);
    // A record that cannot be opened, as before the first pairing, leaves the list empty without a
    // warning.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kLargestRecord));
    if (!document.isObject()) {
        // Unreadable: no phone is paired until one pairs again.
        qCWarning(lcRemote).noquote() << "📱 [Remote] The paired devices' record is unreadable; phones pair again";
        return;
    }
    for (const QJsonValue &entry : document.object().value(QStringLiteral("devices")).toArray()) {
        const QByteArray digest = entry.toObject().value(QStringLiteral("tokenSha256")).toString().toLatin1();
        // A SHA-256 digest in hexadecimal has 64 characters. An entry of another length is
        // skipped, and the next save leaves it out of the file.
        if (digest.size() == 64)
            m_devices.append({digest, entry.toObject().value(QStringLiteral("name")).toString(),
                              entry.toObject().value(QStringLiteral("pairedAt")).toString()});
    }
}

bool PairedDevices::save(const QList<Device> &devices) const
{
    QJsonArray entries;
    for (const Device &device : devices)
        entries.append(QJsonObject{{QStringLiteral("tokenSha256"), QString::fromLatin1(device.digest)},
                                   {QStringLiteral("name"), device.name},
                                   {QStringLiteral("pairedAt"), device.pairedAt}});
    // QSaveFile writes to a temporary file, so the old record stays in place until commit.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("devices"), entries}}).toJson());
    // Private before it holds anything: the rename keeps the temporary file's rights.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.commit() && makePrivateFile(m_file);
}

QByteArray PairedDevices::pair(const QString &deviceName)
{
    const QByteArray token = randomToken();
    // The device is added to a copy, so a failed save leaves m_devices as it was.
    QList<Device> devices = m_devices;
    devices.append({tokenDigest(token), deviceName.left(kLongestName), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
    if (!save(devices))
        return {};
    m_devices = devices;
    return token;
}

bool PairedDevices::knows(const QByteArray &token) const
{
    if (token.isEmpty())
        return false;
    const QByteArray digest = tokenDigest(token);
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const Device &device) { return sameSecret(device.digest.toStdString(), digest.toStdString()); });
}

bool PairedDevices::forgetAll()
{
    // The file is emptied first: clearing only the memory would let the phones back in after a
    // restart.
    if (!save({}))
        return false;
    m_devices.clear();
    return true;
}

} // namespace vellumora::ui
