#pragma once

#include "fakes/scripted_http_server.h"

#include <QSet>
#include <QString>

#include <functional>

namespace vellumora::testing {

// The account parts of Dropbox's and Google Drive's APIs on 127.0.0.1: Dropbox
// get_current_account and the top-folder list_folder, Drive about?fields=user. A bearer
// token is accepted only when the test put it in validTokens.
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
    // Members of the Dropbox account; an empty one is left out of the answer.
    QString dropboxName = QStringLiteral("Ada Lovelace");
    QString dropboxEmail = QStringLiteral("ada@example.org");

private:
    ScriptedAnswer answer(const RecordedRequest &request) const;

    ScriptedHttpServer m_server;
};

} // namespace vellumora::testing
