#pragma once

#include "fakes/scripted_http_server.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace vellumora::testing {

// Dropbox's HTTP API v2 over an in-memory file tree, for the calls the program makes:
// list_folder (+ continue, in pages), download, upload (add, overwrite, autorename),
// delete_v2, and the PKCE token endpoint. Paths compare without regard to case; answers
// and error bodies have Dropbox's shapes (409 with error_summary for a path that is
// missing or taken, 400 as text for a malformed call). The bearer token is checked by the
// caller; the token endpoint takes none.
class FakeDropboxApi
{
public:
    struct Entry
    {
        QString pathDisplay;
        bool folder = false;
        QByteArray content;
        QDateTime modified;
        QString rev;
    };

    static const QDateTime kModified; // what files added by a test report

    void addFolder(const QString &path);
    // Creates missing parent folders, as an upload does.
    void addFile(const QString &path, const QByteArray &content, const QDateTime &modified = kModified);
    std::optional<Entry> entry(const QString &path) const;
    // Display paths of every entry, in lower-case path order.
    QStringList paths() const;

    // Entries per list_folder page; 0 gives every entry in one page.
    int pageSize = 0;

    // A code the sign-in page handed out for a PKCE challenge (S256) and redirect address.
    void grantCode(const QString &code, const QString &challenge, const QString &redirectUri);
    QString appKey = QStringLiteral("k7m2x9q4w8d3v5p");
    // Called with each access token the token endpoint issues.
    std::function<void(const QString &token)> tokenIssued;

    // The answer to a request for Dropbox, or none when the target is not Dropbox's.
    std::optional<ScriptedAnswer> answer(const RecordedRequest &request);
    static bool isTokenEndpoint(const RecordedRequest &request) { return request.target == "/oauth2/token"; }

private:
    struct Grant
    {
        QString challenge;
        QString redirectUri;
    };

    ScriptedAnswer listFolder(const QString &path, int offset);
    ScriptedAnswer listContinue(const QByteArray &body);
    ScriptedAnswer download(const RecordedRequest &request);
    ScriptedAnswer upload(const RecordedRequest &request);
    ScriptedAnswer remove(const QByteArray &body);
    ScriptedAnswer token(const RecordedRequest &request);
    QString storeUpload(const QString &path, const QByteArray &content, bool overwrite, bool autorename, QString *conflict);

    QMap<QString, Entry> m_entries; // by lower-case path
    QMap<QString, Grant> m_grants;
    int m_revisions = 0;
    int m_issued = 0;
};

} // namespace vellumora::testing
