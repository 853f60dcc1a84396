/*
 * Keeps two tokens in Storage under separate keys, each as a JSON string. Reads and writes report
 * through callbacks, and both reads share one helper that decides what counts as a token.
 */
#include "cloud/token_store.h"

#include "core/ordered_json.h"
#include "storage/storage.h"

namespace vellumora::ui {

TokenStore::TokenStore(Storage &storage, QString accessKey, QString refreshKey)
      : m_storage(storage), m_accessKey(std::move(accessKey)), m_refreshKey(std::move(refreshKey))
{}

void TokenStore::readAccess(Read done) const
{
    read(m_accessKey, std::move(done));
}

void TokenStore::readRefresh(Read done) const
{
    read(m_refreshKey, std::move(done));
}

void TokenStore::read(const QString &key, Read done) const
{
    // The callback holds only done, not this, so it does not need the TokenStore to outlive the
    // read.
    m_storage.get(key, [done = std::move(done)](const std::optional<QByteArray> &json) {
        const std::optional<JsonNode> node = json ? JsonNode::parse(*json) : std::nullopt;
        // Text that does not parse and JSON of another type also count as no token.
        if (node && node->isString() && !node->toString().isEmpty())
            done(node->toString());
        else
            done(std::nullopt);
    });
}

void TokenStore::writeAccess(const QString &token, Done done)
{
    m_storage.set(m_accessKey, JsonNode::string(token).toJson(), std::move(done));
}

void TokenStore::writeRefresh(const QString &token, Done done)
{
    m_storage.set(m_refreshKey, JsonNode::string(token).toJson(), std::move(done));
}

void TokenStore::removeBoth(Done done)
{
    // Only the second removal carries done, so the caller is not called back twice.
    m_storage.remove(m_accessKey);
    m_storage.remove(m_refreshKey, std::move(done));
}

} // namespace vellumora::ui
