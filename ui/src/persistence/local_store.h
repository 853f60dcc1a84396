#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vellumora::ui {

// Synchronous key→text store that survives restarts and crashes: every set is one SQLite
// transaction. Failures are logged and reported through the return value, never thrown.
class LocalStore
{
public:
    explicit LocalStore(const QString &filePath);
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    bool isOpen() const { return m_open; }
    std::optional<QString> getItem(const QString &key) const;
    bool setItem(const QString &key, const QString &value);
    bool removeItem(const QString &key);
    bool clear();
    QStringList keys() const;

private:
    QString m_connectionName;
    bool m_open = false;
};

} // namespace vellumora::ui
