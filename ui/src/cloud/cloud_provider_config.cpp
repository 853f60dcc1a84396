/*
 * Serves the provider configuration from the first source that is still fresh: m_memory, then the
 * copy in local storage, then the backend. A successful fetch goes through keep(), which fills
 * both caches with one expiry time. storedCopy() reads the stored copy without judging its age,
 * because getConfig() needs a fresh one while a failed fetch accepts an expired one. Both caches
 * measure time by m_clock, which a caller can replace.
 */
#include "cloud/cloud_provider_config.h"
#include "core/log_categories.h"

#include "storage/local_store.h"
#include "cloud/backend/backend_network.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrl>

namespace vellumora::ui {
namespace {
const QString kStorageKeyText = QString::fromLatin1(CloudProviderConfigService::kStorageKey);
constexpr qsizetype kLoggedBodyCharacters = 200;

// cacheTtl counts seconds: 3600 gives 3600000 ms. When it is missing or not a number the lifetime
// is 0, so the configuration is stale at once and the next getConfig() looks further, though the
// stored copy can still serve as a fallback.
qint64 lifetimeMs(const QJsonObject &config)
{
    return qint64(config.value(QLatin1String("cacheTtl")).toDouble() * 1000);
}
} // namespace

CloudProviderConfigService::CloudProviderConfigService(BackendNetwork &network, LocalStore &local, QString baseUrl, QString apiKey,
                                                       Clock clock, QObject *parent)
      : QObject(parent), m_network(network), m_local(local), m_baseUrl(std::move(baseUrl)), m_apiKey(std::move(apiKey)),
        m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{}

// Unreadable text needs no branch of its own: it parses to an empty object, which then fails the
// type checks and counts as no copy. The expiry is returned unchecked, for the caller to compare.
std::optional<CloudProviderConfigService::Cached> CloudProviderConfigService::storedCopy() const
{
    const std::optional<QString> text = m_local.getItem(kStorageKeyText);
    if (!text)
        return std::nullopt;
    const QJsonObject stored = QJsonDocument::fromJson(text->toUtf8()).object();
    const QJsonValue config = stored.value(QLatin1String("config"));
    const QJsonValue expiresAt = stored.value(QLatin1String("expiresAt"));
    if (!config.isObject() || !expiresAt.isDouble())
        return std::nullopt;
    return Cached{config.toObject(), qint64(expiresAt.toDouble())};
}

void CloudProviderConfigService::keep(const QJsonObject &config)
{
    // Memory is set before the write, so a failed write still leaves this run with a usable
    // configuration.
    m_memory = Cached{config, m_clock() + lifetimeMs(config)};
    const QJsonObject stored{{"config", config}, {"expiresAt", double(m_memory->expiresAt)}};
    if (!m_local.setItem(kStorageKeyText, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))))
        qCWarning(lcCloud).noquote() << "⚠️  [CloudProviderConfig] The configuration could not be stored; it is kept in memory only";
}

void CloudProviderConfigService::getConfig(Callback<QJsonObject> done)
{
    const qint64 now = m_clock();
    // The comparison is strict: a copy that expires at 5000 is already stale when the clock reads
    // 5000. The configuration is copied into the callback, so a later fetch that replaces m_memory
    // does not alter this answer.
    if (m_memory && m_memory->expiresAt > now) {
        deliverLater(this, [done = std::move(done), config = m_memory->config] { done(Outcome<QJsonObject>::success(config)); });
        return;
    }
    if (const std::optional<Cached> stored = storedCopy()) {
        if (stored->expiresAt > now) {
            // A full lifetime from now, as if it had just been fetched.
            m_memory = Cached{stored->config, now + lifetimeMs(stored->config)};
            deliverLater(this, [done = std::move(done), config = stored->config] { done(Outcome<QJsonObject>::success(config)); });
            return;
        }
        // The expired copy is left in storage, since fetchConfig() may need it if the backend
        // fails.
        qCInfo(lcCloud).noquote() << "⏰ [CloudProviderConfig] Cache expired";
    }
    fetchConfig(std::move(done));
}

void CloudProviderConfigService::fetchConfig(Callback<QJsonObject> done)
{
    QString base = m_baseUrl;
    // One trailing slash is dropped so that the joined address does not contain a double one.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkReply *reply = m_network.send(QUrl(base + QStringLiteral("/config/providers")), "GET",
                                          {{"Authorization", "Bearer " + m_apiKey.toUtf8()}, {"Content-Type", "application/json"}}, {});
    // With `this` as the connection's context, the handler is disconnected when the service is
    // destroyed, and `done` is then not called by it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        // Every failure below ends here, and each returns afterwards so that `done` is answered
        // once. A stored copy of whatever age turns the failure into a success, which the caller
        // cannot tell from a new answer; the error and its kind are passed on only when there is
        // no copy. Capturing `done` by reference works because the lambda is used only while the
        // handler runs.
        const auto fail = [this, &done](const QString &error, FailureKind kind = FailureKind::Other) {
            const std::optional<Cached> stored = storedCopy();
            if (!stored) {
                done(Outcome<QJsonObject>::failure(error, kind));
                return;
            }
            qCWarning(lcCloud).noquote() << "⚠️  Using expired cached configuration as fallback";
            done(Outcome<QJsonObject>::success(stored->config));
        };
        const int status = BackendNetwork::statusOf(*reply);
        // Status 0 is treated as no HTTP answer, so the text and kind come from the reply itself.
        // The failures further down keep the kind Other.
        if (status == 0) {
            fail(BackendNetwork::failureOf(*reply), BackendNetwork::failureKindOf(*reply));
            return;
        }
        // Read before the status is judged, because the log line for an error status quotes the
        // start of the body.
        const QByteArray body = reply->readAll();
        if (status < 200 || status > 299) {
            qCWarning(lcCloud).noquote() << "❌ [CloudProviderConfig] The backend answered" << status
                                         << QString::fromUtf8(body).left(kLoggedBodyCharacters);
            fail(status == 401 ? QStringLiteral("Unauthorized: Invalid or missing API key (401)")
                               : QStringLiteral("HTTP %1: %2")
                                     .arg(status)
                                     .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        // Valid JSON can fail here too: "[]" has no parse error and is reported as "no providers".
        // Such a body never reaches keep(), so it cannot replace a usable stored copy.
        if (!document.isObject() || !document.object().value(QLatin1String("providers")).isObject()) {
            fail(QStringLiteral("The provider configuration could not be read: ")
                 + (parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("no providers")));
            return;
        }
        qCInfo(lcCloud).noquote() << "✅ [CloudProviderConfig] Configuration loaded, version"
                                  << document.object().value(QLatin1String("version")).toString();
        // Kept before `done` is called, so a callback that asks getConfig() again finds the new
        // configuration, provided its lifetime is above 0.
        keep(document.object());
        done(Outcome<QJsonObject>::success(document.object()));
    });
}

} // namespace vellumora::ui
