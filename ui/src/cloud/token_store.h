#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

class Storage;

// A provider's two stored tokens. The storage layer seals them; values are JSON strings,
// and an empty string, null or an absent key all mean "no token".
class TokenStore
{
public:
    using Read = std::function<void(const std::optional<QString> &token)>;
    using Done = std::function<void()>;

    TokenStore(Storage &storage, QString accessKey, QString refreshKey);

    void readAccess(Read done) const;
    void readRefresh(Read done) const;
    // An empty token leaves the key holding "", which reads back as none.
    void writeAccess(const QString &token, Done done = {});
    void writeRefresh(const QString &token, Done done = {});
    void removeBoth(Done done = {});

private:
    void read(const QString &key, Read done) const;

    Storage &m_storage;
    QString m_accessKey;
    QString m_refreshKey;
};

} // namespace vellumora::ui
