#pragma once

#include <QFile>
#include <QString>

// What the fatal-signal handler leaves at the path when the program crashes while showing the
// script of that fingerprint; tests stand in for the crash with it.
inline bool leaveCrashRecord(const QString &path, const QString &fingerprint)
{
    QFile record(path);
    return record.open(QIODevice::WriteOnly | QIODevice::Truncate) && record.write(fingerprint.toLatin1()) == fingerprint.size();
}
