#pragma once

#include "host_api/enrollment_records.h"
#include "host_api/oauth_records.h"
#include "core/outcome.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

namespace vellumora::ui {

// The host's commands as the UI layer uses them, one method each, with typed arguments and
// results. Every callback runs once, on the GUI thread, never inside the call that started
// it; a failure carries the host's text unchanged. Events arrive through listeners until
// unsubscribed.
class HostApi
{
public:
    using SubscriptionId = quint64;

    virtual ~HostApi() = default;

    virtual void openUrl(const QString &url, Callback<void> done) = 0;
    virtual void isTheaterMode(Callback<bool> done) = 0;
    // The new full-screen state.
    virtual void toggleTheaterMode(Callback<bool> done) = 0;
    // Asks the window to close, as its close button does: what guards the close may refuse.
    virtual void closeWindow(Callback<void> done) = 0;
    virtual void testEventEmit(Callback<QString> done) = 0;

    // The loopback port the callback server listens on for this sign-in.
    virtual void startOAuthCallbackServer(const CallbackServerRequest &request, Callback<quint16> done) = 0;
    // Tells the browser waiting on the callback server how the sign-in ended, and frees the port.
    virtual void finishOAuthCallback(SignInEnd end, const QString &reason, Callback<void> done) = 0;
    virtual void backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                                       Callback<AuthorizeResponse> done)
        = 0;
    virtual void backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier, const QString &state,
                                           Callback<OAuthTokens> done)
        = 0;
    virtual void backendOAuthRefresh(const QString &provider, const QString &refreshToken, Callback<OAuthTokens> done) = 0;
    // Done once the provider has revoked the sign-in the token belongs to.
    virtual void backendOAuthRevoke(const QString &provider, const QString &token, Callback<void> done) = 0;

    virtual void startDropboxOAuth(Callback<QString> done) = 0;
    virtual void exchangeOAuthCode(const QString &code, const QString &state, Callback<HostOAuthResponse> done) = 0;
    // The entries array of Dropbox's answer, as Dropbox sent it; a null path is the top folder.
    virtual void listDropboxFiles(const QString &accessToken, const QString &path, Callback<QJsonValue> done) = 0;
    virtual void downloadDropboxFile(const QString &accessToken, const QString &path, Callback<HostDropboxFile> done) = 0;
    // Dropbox's answer, as Dropbox sent it.
    virtual void uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content, Callback<QJsonValue> done) = 0;

    virtual void getDesktopDeviceInfo(Callback<DesktopDeviceInfo> done) = 0;
    virtual void checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done) = 0;
    // pins: primary first, then the backup.
    virtual void enrollDesktopDevice(const QString &backendUrl, const QStringList &pins, Callback<DesktopEnrollmentResult> done) = 0;
    virtual void unenrollDesktopDevice(Callback<void> done) = 0;
    virtual void checkBackendConnection(const QString &backendUrl, const QStringList &pins, Callback<BackendConnectionCheck> done) = 0;

    // The sign-in redirect as the host's callback server reports it.
    virtual SubscriptionId onOAuthCallback(std::function<void(const OAuthCallbackPayload &)> listener) = 0;
    virtual SubscriptionId onOAuthCallbackDeclined(std::function<void(const OAuthDeclined &)> listener) = 0;
    virtual void unsubscribe(SubscriptionId id) = 0;
};

} // namespace vellumora::ui
