/*
 * Runs a real provider service against fake provider APIs, with tokens in sealed storage and the
 * host scripted by the base rig. The constructor picks the service and its matching token keys
 * from the provider's name. A test calls signIn() to store tokens and load them, works through
 * `service`, then reads tokens back with stored(). Meanwhile each Qt log message goes to one
 * process-wide list.
 */
#pragma once

#include "cloud/dropbox/dropbox_service.h"
#include "cloud/drive/google_drive_service.h"
#include "fakes/fake_provider_apis.h"
#include "storage/storage.h"
#include "storage/storage_backend.h"
#include "secrets/secret_box.h"
#include "cloud/provider_network.h"
#include "ui/oauth_fixture.h"

#include <QTest>

#include <memory>

// Messages logged while a rig lives, so tests can look for leaked tokens.
inline QStringList &capturedLog()
{
    // Rigs do not empty the list, so messages of earlier tests in the same process stay in it
    // until a test clears it.
    static QStringList log;
    return log;
}

// The provider services over the fake provider APIs (or another address, such as one where
// nothing listens), real sealed storage and a scripted host.
struct ProviderRig : OAuthRig
{
    explicit ProviderRig(const QString &provider, const QString &backendUrl = QStringLiteral("https://backend.invalid"),
                         const QString &providerUrl = {}, int timeoutMs = vellumora::ui::ProviderNetwork::kTimeoutMs)
          : storage(dir.path(), secrets), network(endpointsAt(providerUrl.isEmpty() ? apis.baseUrl() : providerUrl), nullptr, timeoutMs)
    {
        // The handler must be a plain function pointer, so the lambda captures nothing and writes
        // to the global list. It does not pass messages on to the previous handler.
        previousHandler
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) { capturedLog().append(message); });
        const vellumora::ui::OAuthServiceContext context{host, hostBridge, local, router, translator, notification, backendUrl, secrets};
        // Any name other than "dropbox" selects Google Drive, here and for both keys below.
        if (provider == QLatin1String("dropbox"))
            service = std::make_unique<vellumora::ui::DropboxService>(context, storage, network, scheduler);
        else
            service = std::make_unique<vellumora::ui::GoogleDriveService>(context, storage, network, scheduler);
        accessKey = provider == QLatin1String("dropbox") ? vellumora::ui::DropboxService::kAccessTokenKey
                                                         : vellumora::ui::GoogleDriveService::kAccessTokenKey;
        refreshKey = provider == QLatin1String("dropbox") ? vellumora::ui::DropboxService::kRefreshTokenKey
                                                          : vellumora::ui::GoogleDriveService::kRefreshTokenKey;
    }

    ~ProviderRig() { qInstallMessageHandler(previousHandler); }

    static vellumora::ui::ProviderEndpoints endpointsAt(const QString &url) { return {url, url, url, url}; }

    // Signed in with a stored token, as after a start-up.
    void signIn(const QString &accessToken, const QString &refreshToken = {})
    {
        store(accessKey, accessToken);
        store(refreshKey, refreshToken);
        std::optional<vellumora::ui::Outcome<void>> loaded;
        service->initialize([&loaded](const vellumora::ui::Outcome<void> &outcome) { loaded = outcome; });
        // On a timeout this fails the test but returns only from signIn(), so the caller's next
        // lines still run.
        QTRY_VERIFY(loaded.has_value());
    }

    // A token as stored: its JSON text, or "<absent>".
    QString stored(const char *key)
    {
        // Flushed first because the read goes to the directory through a second backend. The token
        // abc comes back with its JSON quotes, as quoted() builds it.
        storage.flush();
        const std::optional<QByteArray> json = vellumora::ui::StorageBackend(dir.path(), secrets.get()).get(QString::fromLatin1(key));
        return json ? QString::fromUtf8(*json) : QStringLiteral("<absent>");
    }

    void store(const char *key, const QString &token)
    {
        // An empty token writes nothing and leaves a value stored earlier in place.
        if (!token.isEmpty())
            storage.set(QString::fromLatin1(key), "\"" + token.toUtf8() + "\"");
        storage.flush();
    }

    // Declared before network, whose endpoints are taken from its base URL during construction.
    vellumora::testing::FakeProviderApis apis;
    vellumora::ui::Storage storage;
    vellumora::ui::ProviderNetwork network;
    std::unique_ptr<vellumora::ui::CloudService> service;
    const char *accessKey = nullptr;
    const char *refreshKey = nullptr;
    QtMessageHandler previousHandler = nullptr;
};

// JSON text of a stored token.
inline QString quoted(const QString &token)
{
    return QLatin1Char('"') + token + QLatin1Char('"');
}
