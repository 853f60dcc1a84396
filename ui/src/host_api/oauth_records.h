#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vellumora::ui {

// What the backend's authorise step answers: the provider's address to open and the
// state it signed, which the redirect must bring back.
struct AuthorizeResponse
{
    QString authorizationUrl;
    QString state;

    static AuthorizeResponse fromJson(const QJsonObject &json);
};

// A token set from the exchange or renewal step. Members the answer lacks stay empty.
struct OAuthTokens
{
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<double> expiresIn;
    QString tokenType;
    std::optional<QString> scope;

    static OAuthTokens fromJson(const QJsonObject &json);
};

// The payload of the host's "oauth-callback" event.
struct OAuthCallbackPayload
{
    QString code;
    QString state;

    static OAuthCallbackPayload fromJson(const QJsonObject &json);
};

// The payload of the host's "oauth-callback-error" event: a redirect that came back with
// an error instead of a code.
struct OAuthDeclined
{
    QString state;
    QString error;

    static OAuthDeclined fromJson(const QJsonObject &json);
};

// A page the browser shows when a sign-in did not succeed, in the user's language.
struct CallbackPageTexts
{
    QString language; // a BCP 47 tag
    QString title;
    QString heading;
    QString message;
    QString instruction;

    QJsonObject toJson() const;
};

// What start_oauth_callback_server is asked for: the fixed port of the registered return
// address, or any free loopback port; and the pages for the ends other than success (the
// failed page's message is the reason the end brings).
struct CallbackServerRequest
{
    bool anyPort = false;
    CallbackPageTexts failed;
    CallbackPageTexts cancelled;
    CallbackPageTexts unfinished;

    QJsonObject toJson() const;
};

// How a sign-in ended, for the browser still waiting on the callback server.
enum class SignInEnd { Succeeded, Failed, Cancelled };
QString signInEndName(SignInEnd end);

// Results of the host's own Dropbox commands.
struct HostOAuthResponse
{
    QString accessToken;
};

struct HostDropboxFile
{
    QString name;
    QString path;
    QString content;
};

} // namespace vellumora::ui
