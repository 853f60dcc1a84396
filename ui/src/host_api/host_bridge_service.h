#pragma once

#include "host_api/oauth_records.h"
#include "core/outcome.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace vellumora::host {
class CommandBridge;
}

namespace vellumora::ui {

class Notification;
class OAuthCallbackWait;
class Scheduler;

// The UI layer's wrappers around the host's commands and its sign-in redirect event. A
// failure is logged and its text passed on unchanged unless a wrapper says otherwise.
class HostBridgeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap versionInfo READ versionInfo CONSTANT FINAL)
public:
    HostBridgeService(host::CommandBridge &bridge, Notification &notification, Scheduler &scheduler, QObject *parent = nullptr);
    ~HostBridgeService() override;

    // Opens an address in the system browser; a failure is shown as a notification.
    Q_INVOKABLE void openUrl(const QString &url);
    QVariantMap versionInfo() const;

    // True when the host answers its theater probe; never fails.
    void isAvailable(std::function<void(bool)> done);
    void openUrl(const QString &url, Callback<void> done);
    void startOAuthCallbackServer(Callback<void> done);
    void backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                               Callback<AuthorizeResponse> done);
    void backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier,
                                   const QString &state, Callback<OAuthTokens> done);
    void backendOAuthRefresh(const QString &provider, const QString &refreshToken, Callback<OAuthTokens> done);

    // The redirect's code and state, or "OAuth timeout" after five minutes. Begin it before
    // the browser opens so a quick redirect is not missed.
    void listenForOAuthCallback(Callback<OAuthCallbackPayload> done);
    void expectOAuthState(const QString &state);
    void cancelOAuthWait();

    void startDropboxOAuth(Callback<QString> done);
    void exchangeOAuthCode(const QString &code, const QString &state, Callback<HostOAuthResponse> done);
    // The entries array of Dropbox's answer, as Dropbox sent it.
    void listDropboxFiles(const QString &accessToken, const QString &path, Callback<QJsonValue> done);
    void downloadDropboxFile(const QString &accessToken, const QString &path, Callback<HostDropboxFile> done);
    // Dropbox's answer, as Dropbox sent it.
    void uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content, Callback<QJsonValue> done);

    // The new full-screen state.
    void toggleTheaterMode(Callback<bool> done);
    // False when the host cannot say; never fails.
    void isTheaterMode(std::function<void(bool)> done);
    void testEventEmit(Callback<QString> done);

private:
    // Runs one command; a failure is logged under the command's name and handed on.
    void call(const QString &command, const QJsonObject &arguments,
              std::function<void(const Outcome<QJsonValue> &)> done);
    template<typename T>
    void callFor(const QString &command, const QJsonObject &arguments, std::function<T(const QJsonValue &)> read,
                 Callback<T> done);

    host::CommandBridge &m_bridge;
    Notification &m_notification;
    std::unique_ptr<OAuthCallbackWait> m_oauthWait;
};

} // namespace vellumora::ui
