#include "host_api/host_bridge_service.h"

#include "host_api/oauth_callback_wait.h"
#include "config/version_info.h"
#include "bridge/command_bridge.h"
#include "core/notification.h"

#include <QDebug>
#include <QPointer>

namespace vellumora::ui {
namespace {
QString text(const QJsonValue &value, const char *key)
{
    return value.toObject().value(QLatin1String(key)).toString();
}

Callback<QJsonValue> ignoringValue(Callback<void> done)
{
    return [done = std::move(done)](const Outcome<QJsonValue> &outcome) {
        done(outcome.ok() ? Outcome<void>::success() : Outcome<void>::failure(outcome.error()));
    };
}

QJsonValue asIs(const QJsonValue &value)
{
    return value;
}

OAuthTokens tokensOf(const QJsonValue &value)
{
    return OAuthTokens::fromJson(value.toObject());
}
} // namespace

HostBridgeService::HostBridgeService(host::CommandBridge &bridge, Notification &notification, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_notification(notification),
      m_oauthWait(std::make_unique<OAuthCallbackWait>(bridge, scheduler))
{
}

HostBridgeService::~HostBridgeService() = default;

void HostBridgeService::openUrl(const QString &url)
{
    QPointer<HostBridgeService> self(this);
    m_bridge.invoke(QStringLiteral("open_url"), {{QStringLiteral("url"), url}}, [self](const host::CommandOutcome &outcome) {
        if (!self || outcome.ok())
            return;
        qWarning().noquote() << outcome.error();
        self->m_notification.showError(outcome.error());
    });
}

QVariantMap HostBridgeService::versionInfo() const
{
    const VersionInfo info = getVersionInfo();
    return {{QStringLiteral("name"), info.name},
            {QStringLiteral("version"), info.version},
            {QStringLiteral("notice"), info.notice},
            {QStringLiteral("repository"), info.repository}};
}

void HostBridgeService::call(const QString &command, const QJsonObject &arguments,
                             std::function<void(const Outcome<QJsonValue> &)> done)
{
    QPointer<HostBridgeService> self(this);
    m_bridge.invoke(command, arguments, [self, command, done = std::move(done)](const host::CommandOutcome &outcome) {
        if (!self)
            return;
        if (!outcome.ok()) {
            qWarning().noquote() << "❌ [HostBridge]" << command << "failed:" << outcome.error();
            done(Outcome<QJsonValue>::failure(outcome.error()));
            return;
        }
        done(Outcome<QJsonValue>::success(outcome.value()));
    });
}

template<typename T>
void HostBridgeService::callFor(const QString &command, const QJsonObject &arguments, std::function<T(const QJsonValue &)> read,
                                Callback<T> done)
{
    call(command, arguments, [read = std::move(read), done = std::move(done)](const Outcome<QJsonValue> &outcome) {
        done(outcome.ok() ? Outcome<T>::success(read(outcome.value())) : Outcome<T>::failure(outcome.error()));
    });
}

void HostBridgeService::isAvailable(std::function<void(bool)> done)
{
    m_bridge.invoke(QStringLiteral("is_theater_mode"), {}, [done = std::move(done)](const host::CommandOutcome &outcome) {
        done(outcome.ok());
    });
}

void HostBridgeService::openUrl(const QString &url, Callback<void> done)
{
    call(QStringLiteral("open_url"), {{QStringLiteral("url"), url}}, ignoringValue(std::move(done)));
}

void HostBridgeService::startOAuthCallbackServer(Callback<void> done)
{
    call(QStringLiteral("start_oauth_callback_server"), {}, [done = std::move(done)](const Outcome<QJsonValue> &outcome) {
        if (outcome.ok())
            qInfo().noquote() << "✅ OAuth callback server started on localhost:8080";
        ignoringValue(done)(outcome);
    });
}

void HostBridgeService::backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                                              Callback<AuthorizeResponse> done)
{
    callFor<AuthorizeResponse>(QStringLiteral("backend_oauth_authorize"),
                               {{QStringLiteral("provider"), provider},
                                {QStringLiteral("codeVerifier"), codeVerifier},
                                {QStringLiteral("redirectUri"), redirectUri}},
                               [](const QJsonValue &value) { return AuthorizeResponse::fromJson(value.toObject()); },
                               std::move(done));
}

void HostBridgeService::backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier,
                                                  const QString &state, Callback<OAuthTokens> done)
{
    callFor<OAuthTokens>(QStringLiteral("backend_oauth_token_exchange"),
                         {{QStringLiteral("provider"), provider},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("codeVerifier"), codeVerifier},
                          {QStringLiteral("state"), state}},
                         tokensOf, std::move(done));
}

void HostBridgeService::backendOAuthRefresh(const QString &provider, const QString &refreshToken, Callback<OAuthTokens> done)
{
    callFor<OAuthTokens>(QStringLiteral("backend_oauth_refresh"),
                         {{QStringLiteral("provider"), provider}, {QStringLiteral("refreshToken"), refreshToken}}, tokensOf,
                         std::move(done));
}

void HostBridgeService::listenForOAuthCallback(Callback<OAuthCallbackPayload> done)
{
    m_oauthWait->listen(std::move(done));
}

void HostBridgeService::expectOAuthState(const QString &state)
{
    m_oauthWait->expectState(state);
}

void HostBridgeService::cancelOAuthWait()
{
    m_oauthWait->cancel();
}

void HostBridgeService::startDropboxOAuth(Callback<QString> done)
{
    callFor<QString>(QStringLiteral("start_dropbox_oauth"), {}, [](const QJsonValue &value) { return value.toString(); },
                     std::move(done));
}

void HostBridgeService::exchangeOAuthCode(const QString &code, const QString &state, Callback<HostOAuthResponse> done)
{
    callFor<HostOAuthResponse>(QStringLiteral("exchange_oauth_code"),
                               {{QStringLiteral("code"), code}, {QStringLiteral("state"), state}},
                               [](const QJsonValue &value) { return HostOAuthResponse{text(value, "access_token")}; },
                               std::move(done));
}

void HostBridgeService::listDropboxFiles(const QString &accessToken, const QString &path, Callback<QJsonValue> done)
{
    // An absent path is the top folder.
    const QString folder = path.isNull() ? QStringLiteral("") : path;
    callFor<QJsonValue>(QStringLiteral("list_dropbox_files"),
                        {{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("path"), folder}}, asIs, std::move(done));
}

void HostBridgeService::downloadDropboxFile(const QString &accessToken, const QString &path, Callback<HostDropboxFile> done)
{
    callFor<HostDropboxFile>(QStringLiteral("download_dropbox_file"),
                             {{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("path"), path}},
                             [](const QJsonValue &value) {
                                 return HostDropboxFile{text(value, "name"), text(value, "path"), text(value, "content")};
                             },
                             std::move(done));
}

void HostBridgeService::uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content,
                                          Callback<QJsonValue> done)
{
    callFor<QJsonValue>(QStringLiteral("upload_dropbox_file"),
                        {{QStringLiteral("accessToken"), accessToken},
                         {QStringLiteral("path"), path},
                         {QStringLiteral("content"), content}},
                        asIs, std::move(done));
}

void HostBridgeService::toggleTheaterMode(Callback<bool> done)
{
    callFor<bool>(QStringLiteral("toggle_theater_mode"), {}, [](const QJsonValue &value) { return value.toBool(); },
                  std::move(done));
}

void HostBridgeService::isTheaterMode(std::function<void(bool)> done)
{
    call(QStringLiteral("is_theater_mode"), {}, [done = std::move(done)](const Outcome<QJsonValue> &outcome) {
        done(outcome.ok() && outcome.value().toBool());
    });
}

void HostBridgeService::testEventEmit(Callback<QString> done)
{
    callFor<QString>(QStringLiteral("test_event_emit"), {}, [](const QJsonValue &value) { return value.toString(); },
                     std::move(done));
}

} // namespace vellumora::ui
