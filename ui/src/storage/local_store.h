#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vellumora::ui {

// Synchronous key→text store that survives restarts and crashes: every set is one SQLite
// transaction. Failures are logged and reported through the return value, never thrown.
// A file found damaged when opening (not a database, corrupt, wrong table, a directory) is
// moved aside and a fresh store takes its place, so later writes are kept again.
class LocalStore
{
public:
    static constexpr auto kDefaultTable = "local_storage";

    // label names the store in log lines; table is the key/value table it keeps.
    explicit LocalStore(const QString &filePath, const QString &table = QString::fromLatin1(kDefaultTable),
                        const QString &label = QStringLiteral("Local storage"));
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    bool isOpen() const { return m_open; }
    // Where a damaged file found at opening went; empty when there was none.
    QString setAsidePath() const { return m_setAsidePath; }

    std::optional<QString> getItem(const QString &key) const;
    bool setItem(const QString &key, const QString &value);
    bool removeItem(const QString &key);
    bool clear();
    QStringList keys() const;
    // nullopt when the store cannot be read; error then says why.
    std::optional<QStringList> readKeys(QString *error) const;

    // Values kept with the number of the write that left them, so that two stores holding
    // copies can tell which copy is newer. A removal leaves its number behind.
    struct Versioned
    {
        std::optional<QString> value; // nullopt: absent
        qint64 sequence = 0; // 0: written before numbering, or never
    };
    // nullopt when the store cannot be read; error then says why.
    std::optional<Versioned> readVersioned(const QString &key, QString *error) const;
    // Writes the value (or removes the key for nullopt) and its number in one transaction.
    bool writeVersioned(const QString &key, const std::optional<QString> &value, qint64 sequence, QString *error);

private:
    enum class Opening { Ready, Damaged, Unavailable };
    Opening open(QString *why);
    void close();
    bool setAside(const QString &reason);

    QString m_path;
    QString m_table;
    QString m_label;
    QString m_connectionName;
    QString m_setAsidePath;
    bool m_open = false;
};

} // namespace vellumora::ui
