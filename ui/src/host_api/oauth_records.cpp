/*
 * Converts the sign-in records between JSON and structs: answers and events are read in, the
 * callback server's request and page texts are written out. Reading reports no errors; a required
 * text that is missing comes out empty, so callers have to check for that themselves.
 */
#include "host_api/oauth_records.h"

#include <QJsonValue>

namespace vellumora::ui {
namespace {
// Takes the whole object and a key, and gives nullopt for a missing key, null or any value that is
// not a string.
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}
} // namespace

AuthorizeResponse AuthorizeResponse::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("authorization_url")).toString(), json.value(QLatin1String("state")).toString()};
}

OAuthTokens OAuthTokens::fromJson(const QJsonObject &json)
{
    OAuthTokens tokens;
    tokens.accessToken = json.value(QLatin1String("access_token")).toString();
    tokens.refreshToken = optionalText(json, "refresh_token");
    // Only a JSON number is taken: 3600 becomes 3600.0 and 0 stays a present value, while the text
    // "3600" leaves the field empty.
    if (const QJsonValue expires = json.value(QLatin1String("expires_in")); expires.isDouble())
        tokens.expiresIn = expires.toDouble();
    tokens.tokenType = json.value(QLatin1String("token_type")).toString();
    tokens.scope = optionalText(json, "scope");
    return tokens;
}

OAuthCallbackPayload OAuthCallbackPayload::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("code")).toString(), json.value(QLatin1String("state")).toString()};
}

OAuthDeclined OAuthDeclined::fromJson(const QJsonObject &json)
{
    // Positional: state comes before error, as in the struct, and both are strings, so a swap
    // would compile.
    return {json.value(QLatin1String("state")).toString(), json.value(QLatin1String("error")).toString()};
}

QJsonObject CallbackPageTexts::toJson() const
{
    return {{QStringLiteral("language"), language},
            {QStringLiteral("title"), title},
            {QStringLiteral("heading"), heading},
            {QStringLiteral("message"), message},
            {QStringLiteral("instruction"), instruction}};
}

QJsonObject CallbackServerRequest::toJson() const
{
    // The three pages are nested under "pages", each in the form CallbackPageTexts::toJson gives.
    return {{QStringLiteral("anyPort"), anyPort},
            {QStringLiteral("pages"), QJsonObject{{QStringLiteral("failed"), failed.toJson()},
                                                  {QStringLiteral("cancelled"), cancelled.toJson()},
                                                  {QStringLiteral("unfinished"), unfinished.toJson()}}}};
}

QString signInEndName(SignInEnd end)
{
    // There is no default case, so compilers that check enum switches can warn when a new ending
    // has no name.
    switch (end) {
    case SignInEnd::Succeeded:
        return QStringLiteral("succeeded");
    case SignInEnd::Failed:
        return QStringLiteral("failed");
    case SignInEnd::Cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only for a value outside the enumerators; gives a null string.
    return {};
}

} // namespace vellumora::ui
