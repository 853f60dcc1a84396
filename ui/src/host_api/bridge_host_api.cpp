/*
 * Turns typed calls into named commands with JSON arguments on the command bridge, and the JSON
 * answers back into typed results. A command method packs its arguments and picks a reader; call()
 * sends them, applies the reader only to a successful outcome, logs a failure and passes the
 * Outcome to the callback. The readers differ in strictness: plain() and asIs() accept whatever
 * comes, nothing() ignores it, and record() refuses what is neither object nor null. The two event
 * subscriptions go straight to the bridge, without call() and its check that this object still
 * exists.
 */
#include "host_api/bridge_host_api.h"
#include "core/log_categories.h"

#include "bridge/command_bridge.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

#include <type_traits>

namespace vellumora::ui {
namespace {
// Yields an empty string when value is not an object, or when the key is missing or not a string,
// because the Qt JSON conversions fall back to defaults instead of failing.
QString text(const QJsonValue &value, const char *key)
{
    return value.toObject().value(QLatin1String(key)).toString();
}

// Wraps a conversion that cannot report failure. An answer of the wrong type therefore becomes the
// conversion's default, such as false for a bool, and still counts as success; a command that must
// tell the two apart needs a reader like record().
template<typename T>
std::function<Outcome<T>(const QJsonValue &)> plain(std::function<T(const QJsonValue &)> convert)
{
    return [convert = std::move(convert)](const QJsonValue &value) { return Outcome<T>::success(convert(value)); };
}

// For commands where success alone counts; the answer's value is dropped.
Outcome<void> nothing(const QJsonValue &)
{
    return Outcome<void>::success();
}

// Passes the raw JSON on, so checking its shape is left to the receiver.
Outcome<QJsonValue> asIs(const QJsonValue &value)
{
    return Outcome<QJsonValue>::success(value);
}

// The enrollment commands answer an object (unenroll_desktop_device null); anything else
// means host and UI layer disagree about the command.
template<typename T>
std::function<Outcome<T>(const QJsonValue &)> record(const QString &command)
{
    return [command](const QJsonValue &value) {
        // An Undefined value is neither object nor null, so it fails here too.
        if (!value.isObject() && !value.isNull())
            return Outcome<T>::failure(QStringLiteral("Unexpected answer from ") + command);
        // if constexpr discards the other branch at compile time: with T = void there is no
        // T::fromJson to compile. A null answer reaches fromJson() as an empty object.
        if constexpr (std::is_void_v<T>)
            return Outcome<void>::success();
        else
            return Outcome<T>::success(T::fromJson(value.toObject()));
    };
}

// Shared by enrolling and checking the connection, so that both send the address and the pins
// under the same keys.
QJsonObject toBackend(const QString &backendUrl, const QStringList &pins)
{
    return {{QStringLiteral("backendUrl"), backendUrl}, {QStringLiteral("certificatePins"), QJsonArray::fromStringList(pins)}};
}
} // namespace

BridgeHostApi::BridgeHostApi(host::CommandBridge &bridge, QObject *parent) : QObject(parent), m_bridge(bridge) {}

BridgeHostApi::~BridgeHostApi() = default;

template<typename T>
void BridgeHostApi::call(const QString &command, const QJsonObject &arguments, Reader<T> read, Callback<T> done)
{
    // The lambda owns copies of what it needs, since the answer may come after this function has
    // returned.
    m_bridge.invoke(command, arguments,
                    [self = QPointer(this), command, read = std::move(read), done = std::move(done)](const host::CommandOutcome &outcome) {
                        // The QPointer turns null when this object is deleted. done is then not
                        // called at all, so callers cannot count on it for cleanup.
                        if (!self)
                            return;
                        // A failed outcome skips the reader, and its error passes through
                        // unchanged. A reader can still turn a successful outcome into a failure,
                        // so the log test looks at result, not at outcome.
                        const Outcome<T> result = outcome.ok() ? read(outcome.value()) : Outcome<T>::failure(outcome.error());
                        if (!result.ok())
                            qCWarning(lcHost).noquote() << "❌ [HostBridge]" << command << "failed:" << result.error();
                        done(result);
                    });
}

void BridgeHostApi::openUrl(const QString &url, Callback<void> done)
{
    call<void>(QStringLiteral("open_url"), {{QStringLiteral("url"), url}}, nothing, std::move(done));
}

void BridgeHostApi::isTheaterMode(Callback<bool> done)
{
    call<bool>(QStringLiteral("is_theater_mode"), {}, plain<bool>([](const QJsonValue &value) { return value.toBool(); }), std::move(done));
}

void BridgeHostApi::toggleTheaterMode(Callback<bool> done)
{
    call<bool>(QStringLiteral("toggle_theater_mode"), {}, plain<bool>([](const QJsonValue &value) { return value.toBool(); }),
               std::move(done));
}

void BridgeHostApi::closeWindow(Callback<void> done)
{
    call<void>(QStringLiteral("close_window"), {}, nothing, std::move(done));
}

void BridgeHostApi::testEventEmit(Callback<QString> done)
{
    call<QString>(QStringLiteral("test_event_emit"), {}, plain<QString>([](const QJsonValue &value) { return value.toString(); }),
                  std::move(done));
}

void BridgeHostApi::startOAuthCallbackServer(const CallbackServerRequest &request, Callback<quint16> done)
{
    call<quint16>(
        QStringLiteral("start_oauth_callback_server"), request.toJson(),
        [](const QJsonValue &value) {
            // toInt() gives 0 for a missing or non-numeric port, so that case falls to the range
            // test. The test has to come before the cast: 70000 as quint16 would wrap to 4464 and
            // look valid.
            const int port = value.toObject().value(QLatin1String("port")).toInt();
            return port > 0 && port <= 65535
                       ? Outcome<quint16>::success(quint16(port))
                       : Outcome<quint16>::failure(QStringLiteral("Unexpected answer from start_oauth_callback_server"));
        },
        std::move(done));
}

void BridgeHostApi::finishOAuthCallback(SignInEnd end, const QString &reason, Callback<void> done)
{
    call<void>(QStringLiteral("finish_oauth_callback"),
               {{QStringLiteral("outcome"), signInEndName(end)}, {QStringLiteral("reason"), reason}}, nothing, std::move(done));
}

void BridgeHostApi::backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                                          Callback<AuthorizeResponse> done)
{
    call<AuthorizeResponse>(QStringLiteral("backend_oauth_authorize"),
                            {{QStringLiteral("provider"), provider},
                             {QStringLiteral("codeVerifier"), codeVerifier},
                             {QStringLiteral("redirectUri"), redirectUri}},
                            plain<AuthorizeResponse>([](const QJsonValue &value) { return AuthorizeResponse::fromJson(value.toObject()); }),
                            std::move(done));
}

// PKCE ties the code to the verifier, so codeVerifier has to be the one given to
// backendOAuthAuthorize() for this sign-in.
void BridgeHostApi::backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier,
                                              const QString &state, Callback<OAuthTokens> done)
{
    call<OAuthTokens>(QStringLiteral("backend_oauth_token_exchange"),
                      {{QStringLiteral("provider"), provider},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("codeVerifier"), codeVerifier},
                       {QStringLiteral("state"), state}},
                      plain<OAuthTokens>([](const QJsonValue &value) { return OAuthTokens::fromJson(value.toObject()); }), std::move(done));
}

void BridgeHostApi::backendOAuthRefresh(const QString &provider, const QString &refreshToken, Callback<OAuthTokens> done)
{
    call<OAuthTokens>(QStringLiteral("backend_oauth_refresh"),
                      {{QStringLiteral("provider"), provider}, {QStringLiteral("refreshToken"), refreshToken}},
                      plain<OAuthTokens>([](const QJsonValue &value) { return OAuthTokens::fromJson(value.toObject()); }), std::move(done));
}

void BridgeHostApi::backendOAuthRevoke(const QString &provider, const QString &token, Callback<void> done)
{
    call<void>(QStringLiteral("backend_oauth_revoke"), {{QStringLiteral("provider"), provider}, {QStringLiteral("token"), token}}, nothing,
               std::move(done));
}

void BridgeHostApi::startDropboxOAuth(Callback<QString> done)
{
    call<QString>(QStringLiteral("start_dropbox_oauth"), {}, plain<QString>([](const QJsonValue &value) { return value.toString(); }),
                  std::move(done));
}

void BridgeHostApi::exchangeOAuthCode(const QString &code, const QString &state, Callback<HostOAuthResponse> done)
{
    // Only access_token is taken from the answer, under its snake_case key; without it the result
    // is a success with an empty string.
    call<HostOAuthResponse>(
        QStringLiteral("exchange_oauth_code"), {{QStringLiteral("code"), code}, {QStringLiteral("state"), state}},
        plain<HostOAuthResponse>([](const QJsonValue &value) { return HostOAuthResponse{text(value, "access_token")}; }), std::move(done));
}

void BridgeHostApi::listDropboxFiles(const QString &accessToken, const QString &path, Callback<QJsonValue> done)
{
    // Only a null path (a default-constructed QString) is replaced; an empty one goes through as
    // it is.
    const QString folder = path.isNull() ? QStringLiteral("") : path;
    call<QJsonValue>(QStringLiteral("list_dropbox_files"), {{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("path"), folder}},
                     asIs, std::move(done));
}

void BridgeHostApi::downloadDropboxFile(const QString &accessToken, const QString &path, Callback<HostDropboxFile> done)
{
    call<HostDropboxFile>(QStringLiteral("download_dropbox_file"),
                          {{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("path"), path}},
                          plain<HostDropboxFile>([](const QJsonValue &value) {
                              // The initialisers go by position, so their order must match the one
                              // HostDropboxFile expects.
                              return HostDropboxFile{text(value, "name"), text(value, "path"), text(value, "content")};
                          }),
                          std::move(done));
}

void BridgeHostApi::uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content, Callback<QJsonValue> done)
{
    call<QJsonValue>(QStringLiteral("upload_dropbox_file"),
                     {{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("path"), path}, {QStringLiteral("content"), content}},
                     asIs, std::move(done));
}

void BridgeHostApi::getDesktopDeviceInfo(Callback<DesktopDeviceInfo> done)
{
    // Named once, because the command goes both to call() and into record()'s error text.
    const QString command = QStringLiteral("get_desktop_device_info");
    call<DesktopDeviceInfo>(command, {}, record<DesktopDeviceInfo>(command), std::move(done));
}

void BridgeHostApi::checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done)
{
    const QString command = QStringLiteral("check_enrollment_status");
    call<DesktopEnrollmentResult>(command, {}, record<DesktopEnrollmentResult>(command), std::move(done));
}

void BridgeHostApi::enrollDesktopDevice(const QString &backendUrl, const QStringList &pins, Callback<DesktopEnrollmentResult> done)
{
    const QString command = QStringLiteral("enroll_desktop_device");
    call<DesktopEnrollmentResult>(command, toBackend(backendUrl, pins), record<DesktopEnrollmentResult>(command), std::move(done));
}

void BridgeHostApi::unenrollDesktopDevice(Callback<void> done)
{
    // record<void> rather than nothing(): the value is dropped, but an answer such as a string or
    // a number is still a failure.
    const QString command = QStringLiteral("unenroll_desktop_device");
    call<void>(command, {}, record<void>(command), std::move(done));
}

void BridgeHostApi::checkBackendConnection(const QString &backendUrl, const QStringList &pins, Callback<BackendConnectionCheck> done)
{
    const QString command = QStringLiteral("check_backend_connection");
    call<BackendConnectionCheck>(command, toBackend(backendUrl, pins), record<BackendConnectionCheck>(command), std::move(done));
}

HostApi::SubscriptionId BridgeHostApi::onOAuthCallback(std::function<void(const OAuthCallbackPayload &)> listener)
{
    // A payload that is not an object becomes an empty one before fromJson(), so the listener is
    // still called. The returned id is what unsubscribe() takes to end the subscription.
    return m_bridge.subscribe(QStringLiteral("oauth-callback"), [listener = std::move(listener)](const QJsonValue &payload) {
        listener(OAuthCallbackPayload::fromJson(payload.toObject()));
    });
}

HostApi::SubscriptionId BridgeHostApi::onOAuthCallbackDeclined(std::function<void(const OAuthDeclined &)> listener)
{
    // Listens to an event of its own, so a caller that wants both outcomes has to subscribe twice
    // and keep two ids.
    return m_bridge.subscribe(QStringLiteral("oauth-callback-error"), [listener = std::move(listener)](const QJsonValue &payload) {
        listener(OAuthDeclined::fromJson(payload.toObject()));
    });
}

void BridgeHostApi::unsubscribe(SubscriptionId id)
{
    m_bridge.unsubscribe(id);
}

} // namespace vellumora::ui
