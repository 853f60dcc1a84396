/*
 * Implements HostApi by passing requests to a CommandBridge that it only borrows. Command methods
 * return nothing; the result reaches the done callback as an Outcome with a value or an error. The
 * subscription methods instead return an id, which unsubscribe() later takes. The private Reader
 * type and call() are the common path of the commands, so a new one needs just a name, its
 * arguments and a reader.
 */
#pragma once

#include "host_api/host_api.h"

#include <QJsonObject>
#include <QObject>

namespace vellumora::host {
class CommandBridge;
}

namespace vellumora::ui {

// The typed host API over the command bridge: each method is one named command. A failure
// is logged under the command's name; answers that arrive after this object are dropped.
class BridgeHostApi : public QObject, public HostApi
{
    Q_OBJECT
public:
    explicit BridgeHostApi(host::CommandBridge &bridge, QObject *parent = nullptr);
    // Ends no subscription by itself; the ids have to go through unsubscribe().
    ~BridgeHostApi() override;

    void openUrl(const QString &url, Callback<void> done) override;
    void isTheaterMode(Callback<bool> done) override;
    void toggleTheaterMode(Callback<bool> done) override;
    void closeWindow(Callback<void> done) override;
    void testEventEmit(Callback<QString> done) override;

    // Gives a port from 1 to 65535; any other answer is a failure.
    void startOAuthCallbackServer(const CallbackServerRequest &request, Callback<quint16> done) override;
    void finishOAuthCallback(SignInEnd end, const QString &reason, Callback<void> done) override;
    void backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                               Callback<AuthorizeResponse> done) override;
    void backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier, const QString &state,
                                   Callback<OAuthTokens> done) override;
    void backendOAuthRefresh(const QString &provider, const QString &refreshToken, Callback<OAuthTokens> done) override;
    void backendOAuthRevoke(const QString &provider, const QString &token, Callback<void> done) override;

    void startDropboxOAuth(Callback<QString> done) override;
    void exchangeOAuthCode(const QString &code, const QString &state, Callback<HostOAuthResponse> done) override;
    // The listing is passed on as raw JSON, unlike the download below, which gives a typed record.
    void listDropboxFiles(const QString &accessToken, const QString &path, Callback<QJsonValue> done) override;
    void downloadDropboxFile(const QString &accessToken, const QString &path, Callback<HostDropboxFile> done) override;
    void uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content, Callback<QJsonValue> done) override;

    void getDesktopDeviceInfo(Callback<DesktopDeviceInfo> done) override;
    void checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done) override;
    void enrollDesktopDevice(const QString &backendUrl, const QStringList &pins, Callback<DesktopEnrollmentResult> done) override;
    void unenrollDesktopDevice(Callback<void> done) override;
    void checkBackendConnection(const QString &backendUrl, const QStringList &pins, Callback<BackendConnectionCheck> done) override;

    SubscriptionId onOAuthCallback(std::function<void(const OAuthCallbackPayload &)> listener) override;
    SubscriptionId onOAuthCallbackDeclined(std::function<void(const OAuthDeclined &)> listener) override;
    void unsubscribe(SubscriptionId id) override;

private:
    // Turns a command's JSON answer into its result, or into a failure when it is not one.
    template<typename T>
    using Reader = std::function<Outcome<T>(const QJsonValue &)>;

    // Defined in the .cpp file, so it can only be used there; a use elsewhere would fail to link.
    template<typename T>
    void call(const QString &command, const QJsonObject &arguments, Reader<T> read, Callback<T> done);

    // Not owned: the bridge must outlive this object, as commands and subscriptions use it without
    // a check.
    host::CommandBridge &m_bridge;
};

} // namespace vellumora::ui
