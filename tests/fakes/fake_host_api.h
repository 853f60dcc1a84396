#pragma once

#include "host_api/host_api.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>

#include <functional>

namespace vellumora::fakes {

// What the fake host answers to a command: its JSON result, as the host would send it, or
// the host's error text.
class HostAnswer
{
public:
    static HostAnswer success(QJsonValue value = QJsonValue::Null) { return HostAnswer(true, std::move(value), {}); }
    static HostAnswer failure(QString error) { return HostAnswer(false, {}, std::move(error)); }
    HostAnswer() = default;

    bool ok() const { return m_ok; }
    const QJsonValue &value() const { return m_value; }
    const QString &error() const { return m_error; }

private:
    HostAnswer(bool ok, QJsonValue value, QString error) : m_ok(ok), m_value(std::move(value)), m_error(std::move(error)) {}

    bool m_ok = true;
    QJsonValue m_value;
    QString m_error;
};

// The typed host API with no host behind it: each method records its call under the host
// command it stands for, with the arguments by name, and answers on the next turn of the
// event loop from a handler, else from answers (a plausible success for every command
// until the test sets another). Events reach the listeners through the emit methods.
class FakeHostApi : public QObject, public ui::HostApi
{
    Q_OBJECT
public:
    static constexpr auto kAuthorizationUrl = "https://www.dropbox.com/oauth2/authorize?client_id=app&state=signed-state";
    static constexpr auto kState = "signed-state";
    static constexpr auto kDeviceId = "3f6d2c1e-8b7a-4d5e-9f01-23456789abcd";

    // check_enrollment_status's and enroll_desktop_device's answer.
    static QJsonObject status(bool enrolled, const QJsonValue &expiresAt = QJsonValue::Null);

    FakeHostApi();

    QStringList calls;
    QHash<QString, QJsonObject> arguments;
    QHash<QString, HostAnswer> answers;
    // For answers that depend on earlier calls; takes precedence over answers.
    QHash<QString, std::function<HostAnswer(const QJsonObject &arguments)>> handlers;

    void emitOAuthCallback(const ui::OAuthCallbackPayload &payload);
    void emitOAuthDeclined(const ui::OAuthDeclined &declined);
    qsizetype listenerCount() const { return m_callbackListeners.size() + m_declinedListeners.size(); }
    // The pins the last call of command sent, in order.
    QStringList pinsSentTo(const QString &command) const;

    void openUrl(const QString &url, ui::Callback<void> done) override;
    void isTheaterMode(ui::Callback<bool> done) override;
    void toggleTheaterMode(ui::Callback<bool> done) override;
    void closeWindow(ui::Callback<void> done) override;
    void testEventEmit(ui::Callback<QString> done) override;

    void startOAuthCallbackServer(const ui::CallbackServerRequest &request, ui::Callback<quint16> done) override;
    void finishOAuthCallback(ui::SignInEnd end, const QString &reason, ui::Callback<void> done) override;
    void backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                               ui::Callback<ui::AuthorizeResponse> done) override;
    void backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier, const QString &state,
                                   ui::Callback<ui::OAuthTokens> done) override;
    void backendOAuthRefresh(const QString &provider, const QString &refreshToken, ui::Callback<ui::OAuthTokens> done) override;
    void backendOAuthRevoke(const QString &provider, const QString &token, ui::Callback<void> done) override;

    void startDropboxOAuth(ui::Callback<QString> done) override;
    void exchangeOAuthCode(const QString &code, const QString &state, ui::Callback<ui::HostOAuthResponse> done) override;
    void listDropboxFiles(const QString &accessToken, const QString &path, ui::Callback<QJsonValue> done) override;
    void downloadDropboxFile(const QString &accessToken, const QString &path, ui::Callback<ui::HostDropboxFile> done) override;
    void uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content, ui::Callback<QJsonValue> done) override;

    void getDesktopDeviceInfo(ui::Callback<ui::DesktopDeviceInfo> done) override;
    void checkEnrollmentStatus(ui::Callback<ui::DesktopEnrollmentResult> done) override;
    void enrollDesktopDevice(const QString &backendUrl, const QStringList &pins, ui::Callback<ui::DesktopEnrollmentResult> done) override;
    void unenrollDesktopDevice(ui::Callback<void> done) override;
    void checkBackendConnection(const QString &backendUrl, const QStringList &pins, ui::Callback<ui::BackendConnectionCheck> done) override;

    SubscriptionId onOAuthCallback(std::function<void(const ui::OAuthCallbackPayload &)> listener) override;
    SubscriptionId onOAuthCallbackDeclined(std::function<void(const ui::OAuthDeclined &)> listener) override;
    void unsubscribe(SubscriptionId id) override;

private:
    template<typename T>
    void answer(const QString &command, const QJsonObject &args, std::function<T(const QJsonValue &)> read, ui::Callback<T> done);
    void answerVoid(const QString &command, const QJsonObject &args, ui::Callback<void> done);
    HostAnswer record(const QString &command, const QJsonObject &args);

    QHash<SubscriptionId, std::function<void(const ui::OAuthCallbackPayload &)>> m_callbackListeners;
    QHash<SubscriptionId, std::function<void(const ui::OAuthDeclined &)>> m_declinedListeners;
    SubscriptionId m_nextSubscription = 0;
};

} // namespace vellumora::fakes
