/*
 * Stands in for the desktop host in tests: a command name and its JSON arguments go in, and a
 * prepared answer comes back. The command methods build the argument object and pass it to answer
 * or answerVoid, which log the call through record, pick the handler or stored answer for that
 * name, convert it to the typed result and hand the callback to deliverLater. No command changes
 * what another one answers, since the stored answers are fixed data rather than a simulated state.
 * OAuth events take a separate path: listeners are kept by subscription id and run directly when a
 * test emits a payload.
 */
#include "fakes/fake_host_api.h"

#include <QJsonArray>

namespace vellumora::fakes {
using namespace ui;

namespace {
// Builds the reader for record types that parse themselves. toObject gives an empty object when
// the answer is not an object, so fromJson then sees no keys at all.
template<typename Record>
std::function<Record(const QJsonValue &)> fromObject()
{
    return [](const QJsonValue &value) { return Record::fromJson(value.toObject()); };
}

// A missing key or a value that is not a string reads as an empty string, so a partial answer
// still yields a record.
QString text(const QJsonValue &value, const char *key)
{
    return value.toObject().value(QLatin1String(key)).toString();
}

// Enrolling and checking the connection share this argument shape. pinsSentTo reads the pins back
// under the same certificatePins key, so the two must change together.
QJsonObject toBackend(const QString &backendUrl, const QStringList &pins)
{
    return {{"backendUrl", backendUrl}, {"certificatePins", QJsonArray::fromStringList(pins)}};
}
} // namespace

// Success is true and error is null whatever the arguments, so enrolled=false describes a device
// that is not enrolled, not a command that failed. A failed command needs a HostAnswer::failure
// instead.
QJsonObject FakeHostApi::status(bool enrolled, const QJsonValue &expiresAt)
{
    return {{"success", true},
            {"enrolled", enrolled},
            {"device_id", kDeviceId},
            {"already_enrolled", false},
            {"certificate_expires_at", expiresAt},
            {"error", QJsonValue::Null}};
}

// Each key must match the command string its method sends, because a name without an entry is
// answered as a failure. Values use the JSON shape that the method's reader expects: an object
// with a port for the callback server, but a bare string for start_dropbox_oauth.
FakeHostApi::FakeHostApi()
      : answers{
          {"open_url", HostAnswer::success()},
          {"is_theater_mode", HostAnswer::success(false)},
          {"toggle_theater_mode", HostAnswer::success(true)},
          {"close_window", HostAnswer::success()},
          {"test_event_emit", HostAnswer::success("Event emitted successfully")},
          {"start_oauth_callback_server", HostAnswer::success(QJsonObject{{"port", 8080}})},
          {"finish_oauth_callback", HostAnswer::success()},
          {"backend_oauth_authorize", HostAnswer::success(QJsonObject{{"authorization_url", kAuthorizationUrl}, {"state", kState}})},
          {"backend_oauth_token_exchange",
           HostAnswer::success(
               QJsonObject{{"access_token", "access-1"}, {"refresh_token", "refresh-1"}, {"expires_in", 14400}, {"token_type", "bearer"}})},
          {"backend_oauth_refresh",
           HostAnswer::success(QJsonObject{{"access_token", "access-2"}, {"expires_in", 14400}, {"token_type", "bearer"}})},
          {"backend_oauth_revoke", HostAnswer::success()},
          {"start_dropbox_oauth", HostAnswer::success(kState)},
          {"exchange_oauth_code", HostAnswer::success(QJsonObject{{"access_token", "access-1"}})},
          {"list_dropbox_files", HostAnswer::success(QJsonArray())},
          {"download_dropbox_file", HostAnswer::success(QJsonObject{{"name", "a.md"}, {"path", "/a.md"}, {"content", "# A"}})},
          {"upload_dropbox_file", HostAnswer::success(QJsonObject{{"name", "a.md"}})},
          {"get_desktop_device_info", HostAnswer::success(QJsonObject{{"device_id", kDeviceId},
                                                                      {"platform", "desktop"},
                                                                      {"device_model", "Desktop"},
                                                                      {"os_version", "unknown"},
                                                                      {"has_certificate", false}})},
          {"check_enrollment_status", HostAnswer::success(status(false))},
          {"enroll_desktop_device", HostAnswer::success(status(true, "2031-01-01T00:00:00Z"))},
          {"unenroll_desktop_device", HostAnswer::success()},
          {"check_backend_connection",
           HostAnswer::success(QJsonObject{{"reachable", true}, {"status", 200}, {"pinMatched", true}, {"error", QJsonValue::Null}})},
      }
{}

// Reflects the latest call of the command only, since record replaces the arguments each time. A
// command that was never called, or that sent no pins, gives an empty list.
QStringList FakeHostApi::pinsSentTo(const QString &command) const
{
    QStringList pins;
    for (const QJsonValue &pin : arguments.value(command).value("certificatePins").toArray())
        pins.append(pin.toString());
    return pins;
}

// The call is logged before an answer is chosen, so commands that fail or are unknown show up in
// calls too. calls keeps repeats in order, while arguments holds one entry per command.
HostAnswer FakeHostApi::record(const QString &command, const QJsonObject &args)
{
    calls.append(command);
    arguments.insert(command, args);
    // A handler wins over the stored answer and sees the arguments, so its reply can depend on
    // them.
    if (const auto handler = handlers.constFind(command); handler != handlers.constEnd())
        return (*handler)(args);
    return answers.value(command, HostAnswer::failure("Command " + command + " not found"));
}

// The answer is settled at the moment of the call and only its delivery is postponed: changing
// answers afterwards does not affect a callback still waiting. read runs only for a successful
// answer; a failure passes its error on unread.
template<typename T>
void FakeHostApi::answer(const QString &command, const QJsonObject &args, std::function<T(const QJsonValue &)> read, Callback<T> done)
{
    const HostAnswer got = record(command, args);
    const Outcome<T> result = got.ok() ? Outcome<T>::success(read(got.value())) : Outcome<T>::failure(got.error());
    // The lambda owns the callback and a copy of the result, because the locals here are gone by
    // the time it runs.
    deliverLater(this, [done = std::move(done), result] { done(result); });
}

// Like answer, but any value in a successful answer is dropped and only success or the error
// reaches the callback.
void FakeHostApi::answerVoid(const QString &command, const QJsonObject &args, Callback<void> done)
{
    const HostAnswer got = record(command, args);
    const Outcome<void> result = got.ok() ? Outcome<void>::success() : Outcome<void>::failure(got.error());
    deliverLater(this, [done = std::move(done), result] { done(result); });
}

void FakeHostApi::openUrl(const QString &url, Callback<void> done)
{
    answerVoid("open_url", {{"url", url}}, std::move(done));
}

void FakeHostApi::isTheaterMode(Callback<bool> done)
{
    answer<bool>(
        "is_theater_mode", {}, [](const QJsonValue &value) { return value.toBool(); }, std::move(done));
}

// Nothing is really toggled: with the default answers each call reports true, and isTheaterMode
// goes on reporting false.
void FakeHostApi::toggleTheaterMode(Callback<bool> done)
{
    answer<bool>(
        "toggle_theater_mode", {}, [](const QJsonValue &value) { return value.toBool(); }, std::move(done));
}

void FakeHostApi::closeWindow(Callback<void> done)
{
    answerVoid("close_window", {}, std::move(done));
}

void FakeHostApi::testEventEmit(Callback<QString> done)
{
    answer<QString>(
        "test_event_emit", {}, [](const QJsonValue &value) { return value.toString(); }, std::move(done));
}

void FakeHostApi::startOAuthCallbackServer(const CallbackServerRequest &request, Callback<quint16> done)
{
    // A missing port reads as 0. The cast keeps the low 16 bits, so 8080 passes unchanged while
    // 70000 would arrive as 4464.
    answer<quint16>(
        "start_oauth_callback_server", request.toJson(),
        [](const QJsonValue &value) { return quint16(value.toObject().value(QLatin1String("port")).toInt()); }, std::move(done));
}

void FakeHostApi::finishOAuthCallback(SignInEnd end, const QString &reason, Callback<void> done)
{
    answerVoid("finish_oauth_callback", {{"outcome", signInEndName(end)}, {"reason", reason}}, std::move(done));
}

void FakeHostApi::backendOAuthAuthorize(const QString &provider, const QString &codeVerifier, const QString &redirectUri,
                                        Callback<AuthorizeResponse> done)
{
    // Arguments go out in camelCase while the answers use snake_case keys, so a test that inspects
    // arguments must look for codeVerifier, not code_verifier.
    answer<AuthorizeResponse>("backend_oauth_authorize",
                              {{"provider", provider}, {"codeVerifier", codeVerifier}, {"redirectUri", redirectUri}},
                              fromObject<AuthorizeResponse>(), std::move(done));
}

// The code, verifier and state are recorded but not compared with an earlier authorize call, so a
// test has to check them itself or install a handler.
void FakeHostApi::backendOAuthTokenExchange(const QString &provider, const QString &code, const QString &codeVerifier, const QString &state,
                                            Callback<OAuthTokens> done)
{
    answer<OAuthTokens>("backend_oauth_token_exchange",
                        {{"provider", provider}, {"code", code}, {"codeVerifier", codeVerifier}, {"state", state}},
                        fromObject<OAuthTokens>(), std::move(done));
}

// The default answer carries access-2 and no refresh_token, unlike the token exchange, which makes
// it the case of a refresh that brings no new refresh token.
void FakeHostApi::backendOAuthRefresh(const QString &provider, const QString &refreshToken, Callback<OAuthTokens> done)
{
    answer<OAuthTokens>("backend_oauth_refresh", {{"provider", provider}, {"refreshToken", refreshToken}}, fromObject<OAuthTokens>(),
                        std::move(done));
}

void FakeHostApi::backendOAuthRevoke(const QString &provider, const QString &token, Callback<void> done)
{
    answerVoid("backend_oauth_revoke", {{"provider", provider}, {"token", token}}, std::move(done));
}

void FakeHostApi::startDropboxOAuth(Callback<QString> done)
{
    answer<QString>(
        "start_dropbox_oauth", {}, [](const QJsonValue &value) { return value.toString(); }, std::move(done));
}

void FakeHostApi::exchangeOAuthCode(const QString &code, const QString &state, Callback<HostOAuthResponse> done)
{
    answer<HostOAuthResponse>(
        "exchange_oauth_code", {{"code", code}, {"state", state}},
        [](const QJsonValue &value) { return HostOAuthResponse{text(value, "access_token")}; }, std::move(done));
}

// The JSON is passed through unparsed, so the caller receives exactly what the test stored, by
// default an empty array.
void FakeHostApi::listDropboxFiles(const QString &accessToken, const QString &path, Callback<QJsonValue> done)
{
    answer<QJsonValue>(
        "list_dropbox_files", {{"accessToken", accessToken}, {"path", path}}, [](const QJsonValue &value) { return value; },
        std::move(done));
}

void FakeHostApi::downloadDropboxFile(const QString &accessToken, const QString &path, Callback<HostDropboxFile> done)
{
    answer<HostDropboxFile>(
        "download_dropbox_file", {{"accessToken", accessToken}, {"path", path}},
        [](const QJsonValue &value) {
            return HostDropboxFile{text(value, "name"), text(value, "path"), text(value, "content")};
        },
        std::move(done));
}

void FakeHostApi::uploadDropboxFile(const QString &accessToken, const QString &path, const QString &content, Callback<QJsonValue> done)
{
    answer<QJsonValue>(
        "upload_dropbox_file", {{"accessToken", accessToken}, {"path", path}, {"content", content}},
        [](const QJsonValue &value) { return value; }, std::move(done));
}

void FakeHostApi::getDesktopDeviceInfo(Callback<DesktopDeviceInfo> done)
{
    answer<DesktopDeviceInfo>("get_desktop_device_info", {}, fromObject<DesktopDeviceInfo>(), std::move(done));
}

void FakeHostApi::checkEnrollmentStatus(Callback<DesktopEnrollmentResult> done)
{
    answer<DesktopEnrollmentResult>("check_enrollment_status", {}, fromObject<DesktopEnrollmentResult>(), std::move(done));
}

// The default answer reports an enrolled device, but checkEnrollmentStatus still answers not
// enrolled afterwards unless its own answer is replaced.
void FakeHostApi::enrollDesktopDevice(const QString &backendUrl, const QStringList &pins, Callback<DesktopEnrollmentResult> done)
{
    answer<DesktopEnrollmentResult>("enroll_desktop_device", toBackend(backendUrl, pins), fromObject<DesktopEnrollmentResult>(),
                                    std::move(done));
}

void FakeHostApi::unenrollDesktopDevice(Callback<void> done)
{
    answerVoid("unenroll_desktop_device", {}, std::move(done));
}

void FakeHostApi::checkBackendConnection(const QString &backendUrl, const QStringList &pins, Callback<BackendConnectionCheck> done)
{
    answer<BackendConnectionCheck>("check_backend_connection", toBackend(backendUrl, pins), fromObject<BackendConnectionCheck>(),
                                   std::move(done));
}

// Both kinds of listener draw ids from one counter, so an id belongs to a single listener across
// the two maps. unsubscribe depends on this.
HostApi::SubscriptionId FakeHostApi::onOAuthCallback(std::function<void(const OAuthCallbackPayload &)> listener)
{
    m_callbackListeners.insert(++m_nextSubscription, std::move(listener));
    return m_nextSubscription;
}

HostApi::SubscriptionId FakeHostApi::onOAuthCallbackDeclined(std::function<void(const OAuthDeclined &)> listener)
{
    m_declinedListeners.insert(++m_nextSubscription, std::move(listener));
    return m_nextSubscription;
}

// The id does not tell which map holds it, so both are tried; removing an id that is absent does
// nothing.
void FakeHostApi::unsubscribe(SubscriptionId id)
{
    m_callbackListeners.remove(id);
    m_declinedListeners.remove(id);
}

// Listeners run before this returns, unlike command callbacks, and in no particular order. Because
// the loop walks a copy, a listener removed during the round is still called in it, and one added
// during the round first hears the next event.
void FakeHostApi::emitOAuthCallback(const OAuthCallbackPayload &payload)
{
    // A listener may unsubscribe itself or others while it runs.
    for (const auto &listener : QHash(m_callbackListeners))
        listener(payload);
}

void FakeHostApi::emitOAuthDeclined(const OAuthDeclined &declined)
{
    // Copied for the same reason as in emitOAuthCallback: changing the hash being walked would
    // invalidate the iteration.
    for (const auto &listener : QHash(m_declinedListeners))
        listener(declined);
}

} // namespace vellumora::fakes
