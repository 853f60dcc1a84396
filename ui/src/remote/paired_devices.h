#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vellumora::ui {

// The phones paired with the remote. Only a digest of each device's token is kept, in a file
// only the user can read; the token itself lives on the phone.
class PairedDevices
{
public:
    explicit PairedDevices(QString file);

    // Pairs a device and gives the token it will present from now on; empty when the record
    // cannot be written (the pairing would not survive a restart).
    QByteArray pair(const QString &deviceName);
    bool knows(const QByteArray &token) const;
    int count() const { return int(m_devices.size()); }
    // False when the record could not be emptied.
    bool forgetAll();

private:
    struct Device
    {
        QByteArray digest;
        QString name;
        QString pairedAt;
    };
    void load();
    bool save(const QList<Device> &devices) const;

    QString m_file;
    QList<Device> m_devices;
};

} // namespace vellumora::ui
