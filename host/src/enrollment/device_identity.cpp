#include "enrollment/device_identity.h"

#include "bridge/host_log.h"
#include "pki/device_request.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/rand.h>

#include <array>

namespace vellumora::host {

QString DeviceIdentity::newDeviceId()
{
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        qFatal("The system's random source failed: no device identifier can be made");
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20));
}

DeviceIdentity::DeviceIdentity(const QString &dataDirectory)
{
    const QString path = QDir(dataDirectory).filePath(QStringLiteral("device-id"));
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly)) {
        const QByteArray text = stored.read(64).trimmed();
        if (pki::isLowerCaseUuidV4(text.toStdString())) {
            m_deviceId = QString::fromLatin1(text);
            return;
        }
        logErrorLine("⚠️  The stored device identifier is unreadable; this device gets a new one");
    }
    m_deviceId = newDeviceId();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_deviceId.toLatin1() + '\n') < 0 || !file.commit()) {
        logErrorLine("⚠️  The device identifier cannot be kept (" + file.errorString().toStdString() + "); it holds for this run only");
        return;
    }
    // Like every other file of the data folder: the user's alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace vellumora::host
