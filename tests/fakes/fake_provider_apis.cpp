/*
 * Answers Dropbox's and Google Drive's calls from one scripted server, whose responder is
 * answer(). A request passes a fixed chain: the test's intercept, the server-error mode, Dropbox's
 * token endpoint, the bearer check, the account calls, and last the file trees. The first stage
 * that has an answer ends the chain, so the order decides which trouble a test sees.
 */
#include "fakes/fake_provider_apis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellumora::testing {
namespace {
ScriptedAnswer json(int status, const QJsonObject &body)
{
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

ScriptedAnswer dropboxError(int status, const char *tag)
{
    return json(status, {{"error_summary", QString::fromLatin1(tag) + "/"}, {"error", QJsonObject{{".tag", tag}}}});
}

ScriptedAnswer driveUnauthenticated()
{
    const QJsonObject detail{{"message", "Invalid Credentials"},
                             {"domain", "global"},
                             {"reason", "authError"},
                             {"location", "Authorization"},
                             {"locationType", "header"}};
    return json(401, {{"error", QJsonObject{{"code", 401},
                                            {"message", "Request had invalid authentication credentials."},
                                            {"errors", QJsonArray{detail}},
                                            {"status", "UNAUTHENTICATED"}}}});
}
} // namespace

FakeProviderApis::FakeProviderApis()
{
    m_server.setResponder([this](const RecordedRequest &request) { return answer(request); });
    // A token from the token endpoint is valid at once for later calls. Both callbacks capture
    // this, so the object must stay at its address.
    dropbox.tokenIssued = [this](const QString &token) { validTokens.insert(token); };
}

QStringList FakeProviderApis::calls() const
{
    QStringList calls;
    // mid(7) drops the seven characters of "Bearer "; a request without the header leaves the path
    // and a trailing space.
    for (const RecordedRequest &request : m_server.requests())
        calls.append(QString::fromUtf8(request.target) + ' ' + QString::fromUtf8(request.headers.value("authorization").mid(7)));
    return calls;
}

ScriptedAnswer FakeProviderApis::answer(const RecordedRequest &request)
{
    if (intercept) {
        if (std::optional<ScriptedAnswer> answer = intercept(request))
            return *answer;
    }
    if (mode == Mode::ServerError)
        return {500, "upstream trouble", "text/plain"};
    // The token endpoint takes a code, not a bearer token.
    if (FakeDropboxApi::isTokenEndpoint(request))
        return dropbox.answer(request).value_or(ScriptedAnswer{404, "no such endpoint", "text/plain"});
    const QByteArray authorization = request.headers.value("authorization");
    const QString token = QString::fromUtf8(authorization.mid(7));
    // TokenExpired overrules both sources of accepted tokens, while the token endpoint above still
    // answers, so a client can renew but its new token is refused as well.
    const bool accepted = authorization.startsWith("Bearer ") && (validTokens.contains(token) || (acceptsToken && acceptsToken(token)))
                          && mode != Mode::TokenExpired;
    // The path prefix picks the provider, and with it the shape of the 401.
    const bool isDropbox = request.target.startsWith("/2/");
    if (!accepted)
        return isDropbox ? dropboxError(401, "expired_access_token") : driveUnauthenticated();

    if (request.method == "POST" && request.target == "/2/users/get_current_account") {
        // Reached only with an accepted token and limited to this call: file calls still go to the
        // tree in this mode.
        if (mode == Mode::AccountForbidden)
            return dropboxError(401, "missing_scope");
        QJsonObject account;
        if (!dropboxName.isEmpty())
            account.insert("name", QJsonObject{{"display_name", dropboxName}});
        if (!dropboxEmail.isEmpty())
            account.insert("email", dropboxEmail);
        return json(200, account);
    }
    if (request.method == "GET" && request.target == "/drive/v3/about?fields=user")
        return json(200, {{"user", QJsonObject{{"displayName", "Grace Hopper"}, {"emailAddress", "grace@example.org"}}}});
    const std::optional<ScriptedAnswer> answered = isDropbox ? dropbox.answer(request) : drive.answer(request);
    return answered.value_or(ScriptedAnswer{404, "no such endpoint", "text/plain"});
}

} // namespace vellumora::testing
