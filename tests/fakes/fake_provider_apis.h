#pragma once

#include "fakes/fake_dropbox_api.h"
#include "fakes/fake_google_drive_api.h"
#include "fakes/scripted_http_server.h"

#include <QSet>
#include <QString>

#include <functional>

namespace vellumora::testing {

// Dropbox's and Google Drive's APIs on one 127.0.0.1 server: the account calls, and the
// file calls over the in-memory trees of `dropbox` and `drive`. A bearer token is accepted
// only when the test put it in validTokens (or acceptsToken takes it); a token Dropbox's
// token endpoint issues is added there.
class FakeProviderApis
{
public:
    enum class Mode { Normal, TokenExpired, AccountForbidden, ServerError };

    FakeProviderApis();

    QString baseUrl() const { return m_server.baseUrl(); }
    const QList<RecordedRequest> &requests() const { return m_server.requests(); }
    // The paths asked for, in order, with the bearer token each carried: "path token".
    QStringList calls() const;

    QSet<QString> validTokens;
    // Tokens accepted beyond validTokens, for tokens handed out by another fake.
    std::function<bool(const QString &token)> acceptsToken;
    Mode mode = Mode::Normal;
    // Answers first when it returns one, for troubles the trees cannot show (a full
    // account, a hang); the request still counts among requests().
    std::function<std::optional<ScriptedAnswer>(const RecordedRequest &request)> intercept;
    // Members of the Dropbox account; an empty one is left out of the answer.
    QString dropboxName = QStringLiteral("Ada Lovelace");
    QString dropboxEmail = QStringLiteral("ada@example.org");

    FakeDropboxApi dropbox;
    FakeGoogleDriveApi drive;

private:
    ScriptedAnswer answer(const RecordedRequest &request);

    ScriptedHttpServer m_server;
};

} // namespace vellumora::testing
