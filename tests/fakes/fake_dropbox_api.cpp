/*
 * Answers recorded HTTP requests from one in-memory map of entries keyed by lower-case path.
 * answer() picks a handler by the request's target and gives no answer for targets it does not
 * know; the handlers check their arguments first and then read or change the map. Files are stored
 * through addFile(), which creates missing parents and gives each stored file a new revision. A
 * listing keeps no state between pages, because the cursor itself carries the folder and the
 * position. The token endpoint stands apart: it redeems codes that grantCode() registered
 * beforehand.
 */
#include "fakes/fake_dropbox_api.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace vellumora::testing {
namespace {
ScriptedAnswer json(int status, const QJsonObject &body)
{
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Dropbox's answer to a call whose arguments it cannot take: plain text, status 400.
ScriptedAnswer badInput(const char *function, const QString &why)
{
    return {400, QStringLiteral("Error in call to API function \"files/%1\": %2").arg(QLatin1String(function), why).toUtf8(),
            "text/plain; charset=utf-8"};
}

// A route error: status 409 with the error's tags, as in "path/not_found/..".
ScriptedAnswer routeError(const QString &tag, const QString &reason)
{
    const QJsonObject inner{{".tag", reason}};
    return json(409, {{"error_summary", tag + '/' + reason + "/.."}, {"error", QJsonObject{{".tag", tag}, {tag, inner}}}});
}

// "/a/b.txt" gives "/a", and "/a" gives "", which stands for the root. qMax turns the -1 for a
// path without a slash into an empty result, so loops that climb from parent to parent end at "".
QString parentOf(const QString &lowerPath)
{
    return lowerPath.left(qMax(0, lowerPath.lastIndexOf('/')));
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The root is written as "" and never as "/", so a caller that accepts the root has to test for
// the empty path itself. A trailing or doubled slash would mean an entry with an empty name.
bool validPath(const QString &path)
{
    return path.startsWith('/') && !path.endsWith('/') && !path.contains(QLatin1String("//"));
}

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Listings and deletions ask for the ".tag" member; uploads and downloads leave it out. The id is
// a hash of the lower-case path, so it stays the same when a file's content is replaced or its
// path is written in another case. Folders carry no revision, size or times.
QJsonObject metadata(const FakeDropboxApi::Entry &entry, bool tagged)
{
    QJsonObject object{
        {"name", nameOf(entry.pathDisplay)},
        {"path_lower", entry.pathDisplay.toLower()},
        {"path_display", entry.pathDisplay},
        {"id", "id:"
                   + QString::fromLatin1(
                       QCryptographicHash::hash(entry.pathDisplay.toLower().toUtf8(), QCryptographicHash::Md5).toHex().left(22))}};
    if (tagged)
        object.insert(".tag", entry.folder ? "folder" : "file");
    if (!entry.folder) {
        object.insert("client_modified", timeText(entry.modified));
        object.insert("server_modified", timeText(entry.modified));
        object.insert("rev", entry.rev);
        object.insert("size", entry.content.size());
        object.insert("is_downloadable", true);
    }
    return object;
}

// The Dropbox-API-Arg header, which Dropbox reads only when it is plain ASCII JSON.
std::optional<QJsonObject> headerArgument(const RecordedRequest &request)
{
    const QByteArray header = request.headers.value("dropbox-api-arg");
    for (const char byte : header) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(header);
    return document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt;
}

std::optional<QJsonObject> jsonBody(const RecordedRequest &request)
{
    // Testing only the start lets a charset parameter follow the type.
    if (!request.headers.value("content-type").startsWith("application/json"))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    return document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt;
}

// The position travels inside the cursor: "AAE" followed by the base64url form of
// {"folder":"/a","offset":2}. listContinue() reverses this, so prefix and encoding have to change
// in both places. The folder is already in lower case here.
QByteArray cursorFor(const QString &folder, int offset)
{
    return "AAE"
           + QJsonDocument(QJsonObject{{"folder", folder}, {"offset", offset}})
                 .toJson(QJsonDocument::Compact)
                 .toBase64(QByteArray::Base64UrlEncoding);
}
} // namespace

// A whole second, because timeText() writes no fractions; a time read back from an answer equals
// this one.
const QDateTime FakeDropboxApi::kModified = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);

// Creates missing ancestors from the top down: "/A/B/C" in an empty tree stores "/A", then "/A/B",
// then itself. The recursion ends when the parent is "", since the root has no entry of its own.
// Ancestors that exist are left alone and keep the spelling they were created with.
void FakeDropboxApi::addFolder(const QString &path)
{
    const QString parent = parentOf(path);
    if (!parent.isEmpty() && !m_entries.contains(parent.toLower()))
        addFolder(parent);
    m_entries.insert(path.toLower(), Entry{path, true, {}, {}, {}});
}

void FakeDropboxApi::addFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    const QString parent = parentOf(path);
    if (!parent.isEmpty() && !m_entries.contains(parent.toLower()))
        addFolder(parent);
    // The key is in lower case while the entry keeps the given spelling, so storing over an
    // existing path also replaces its display name. The revision is a counter written as nine hex
    // digits: the first file gets "000000001". Nine is also the shortest length upload() accepts
    // in an update, and equal content still gets a new revision.
    m_entries.insert(path.toLower(),
                     Entry{path, false, content, modified, QStringLiteral("%1").arg(++m_revisions, 9, 16, QLatin1Char('0'))});
}

std::optional<FakeDropboxApi::Entry> FakeDropboxApi::entry(const QString &path) const
{
    const auto found = m_entries.constFind(path.toLower());
    return found == m_entries.constEnd() ? std::nullopt : std::optional<Entry>(*found);
}

QStringList FakeDropboxApi::paths() const
{
    QStringList paths;
    for (const Entry &entry : m_entries)
        paths.append(entry.pathDisplay);
    return paths;
}

// A code registered twice keeps only the later challenge and address. token() removes the grant
// once it has been redeemed.
void FakeDropboxApi::grantCode(const QString &code, const QString &challenge, const QString &redirectUri)
{
    m_grants.insert(code, Grant{challenge, redirectUri});
}

std::optional<ScriptedAnswer> FakeDropboxApi::answer(const RecordedRequest &request)
{
    if (request.method != "POST")
        return std::nullopt;
    if (isTokenEndpoint(request))
        return token(request);
    if (request.target == "/2/files/download")
        return download(request);
    if (request.target == "/2/files/upload")
        return upload(request);
    // Unknown targets have to be turned away before the body is parsed; otherwise a request meant
    // for some other service would get a 400 instead of no answer.
    const bool listing = request.target == "/2/files/list_folder";
    if (!listing && request.target != "/2/files/list_folder/continue" && request.target != "/2/files/delete_v2")
        return std::nullopt;
    const std::optional<QJsonObject> body = jsonBody(request);
    const char *function = listing ? "list_folder" : request.target.endsWith("continue") ? "list_folder/continue" : "delete_v2";
    if (!body)
        return badInput(function, QStringLiteral("Bad HTTP \"Content-Type\" header or body: expected JSON"));
    if (listing) {
        const QString path = body->value("path").toString();
        // An empty string is the root and is allowed here, although validPath() refuses it. A
        // missing or non-string path would also read as empty, hence the separate isString() test.
        if (!body->value("path").isString() || (!path.isEmpty() && !validPath(path)))
            return badInput(
                function,
                QStringLiteral("request body: path: '%1' did not match pattern '(/(.|[\\r\\n])*)?|id:.*|(ns:[0-9]+(/.*)?)'").arg(path));
        return listFolder(path, 0);
    }
    // Both handlers parse the raw body again; jsonBody() has already shown that it is a JSON
    // object.
    return request.target.endsWith("continue") ? listContinue(request.body) : remove(request.body);
}

ScriptedAnswer FakeDropboxApi::listFolder(const QString &path, int offset)
{
    const QString folder = path.toLower();
    // The root has no entry in the map, so it is not looked up and always counts as an existing
    // folder.
    if (!folder.isEmpty()) {
        const auto found = m_entries.constFind(folder);
        if (found == m_entries.constEnd())
            return routeError("path", "not_found");
        if (!found->folder)
            return routeError("path", "not_folder");
    }
    // Only direct children match, because the parent of a key has to equal the folder exactly.
    // They come out in lower-case path order, which is what gives an offset the same meaning on
    // the next page as long as the tree does not change.
    QList<Entry> children;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (parentOf(it.key()) == folder)
            children.append(*it);
    }
    // With five children and a page size of 2 the pages end at 2, 4 and 5, and has_more is true,
    // true, false. An offset beyond the end, after deletions between pages, leaves the loop
    // nothing to do and gives an empty last page.
    const int end = pageSize > 0 ? qMin<int>(children.size(), offset + pageSize) : int(children.size());
    QJsonArray entries;
    for (int i = offset; i < end; ++i)
        entries.append(metadata(children.at(i), true));
    return json(200, {{"entries", entries}, {"cursor", QString::fromLatin1(cursorFor(folder, end))}, {"has_more", end < children.size()}});
}

ScriptedAnswer FakeDropboxApi::listContinue(const QByteArray &body)
{
    const QByteArray cursor = QJsonDocument::fromJson(body).object().value("cursor").toString().toLatin1();
    // Text without the prefix, or that does not decode to JSON, ends up as an empty object and is
    // refused for its missing "folder".
    const QJsonObject decoded = cursor.startsWith("AAE")
                                    ? QJsonDocument::fromJson(QByteArray::fromBase64(cursor.mid(3), QByteArray::Base64UrlEncoding)).object()
                                    : QJsonObject();
    if (!decoded.contains("folder"))
        return badInput("list_folder/continue", QStringLiteral("Invalid \"cursor\" parameter: \"%1\"").arg(QString::fromLatin1(cursor)));
    const QString folder = decoded.value("folder").toString();
    // The folder may have been deleted since the cursor was handed out. It is stored in lower
    // case, so it can serve as a key directly.
    if (!folder.isEmpty() && !m_entries.contains(folder))
        return routeError("path", "not_found");
    return listFolder(folder, decoded.value("offset").toInt());
}

ScriptedAnswer FakeDropboxApi::download(const RecordedRequest &request)
{
    const std::optional<QJsonObject> argument = headerArgument(request);
    if (!argument)
        return badInput("download", QStringLiteral("HTTP header \"Dropbox-API-Arg\": could not decode input as JSON"));
    const QString path = argument->value("path").toString();
    if (!validPath(path))
        return badInput("download", QStringLiteral("HTTP header \"Dropbox-API-Arg\": path: '%1' did not match pattern").arg(path));
    const auto found = m_entries.constFind(path.toLower());
    if (found == m_entries.constEnd())
        return routeError("path", "not_found");
    if (found->folder)
        return routeError("path", "not_file");
    // The metadata rides in a header, escaped to ASCII as the argument is.
    QByteArray result;
    for (const QChar c : QString::fromUtf8(QJsonDocument(metadata(*found, false)).toJson(QJsonDocument::Compact)))
        result += c.unicode() < 0x7f ? QByteArray(1, char(c.unicode()))
                                     : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    return {200, found->content, "application/octet-stream", {{"Dropbox-API-Result", result}}};
}

ScriptedAnswer FakeDropboxApi::upload(const RecordedRequest &request)
{
    if (request.headers.value("content-type") != "application/octet-stream")
        return badInput("upload", QStringLiteral("Bad HTTP \"Content-Type\" header: \"%1\". Expecting one of \"application/octet-stream\", "
                                                 "\"text/plain; charset=dropbox-cors-hack\".")
                                      .arg(QString::fromLatin1(request.headers.value("content-type"))));
    const std::optional<QJsonObject> argument = headerArgument(request);
    if (!argument)
        return badInput("upload", QStringLiteral("HTTP header \"Dropbox-API-Arg\": could not decode input as JSON"));
    const QString path = argument->value("path").toString();
    if (!validPath(path))
        return badInput("upload", QStringLiteral("HTTP header \"Dropbox-API-Arg\": path: '%1' did not match pattern").arg(path));
    const QJsonValue mode = argument->value("mode");
    // The mode comes either as a plain string or as an object with a ".tag"; when it is absent,
    // toString() supplies "add".
    const QString modeTag = mode.isObject() ? mode.toObject().value(".tag").toString() : mode.toString(QStringLiteral("add"));
    if (modeTag != QLatin1String("add") && modeTag != QLatin1String("overwrite") && modeTag != QLatin1String("update"))
        return badInput("upload", QStringLiteral("HTTP header \"Dropbox-API-Arg\": mode: unknown tag '%1'").arg(modeTag));
    // update names the revision it overwrites: {".tag": "update", "update": rev}.
    const QString rev = mode.toObject().value("update").toString();
    static const QRegularExpression revPattern(QStringLiteral("^[0-9a-f]{9,}$"));
    if (modeTag == QLatin1String("update") && !revPattern.match(rev).hasMatch())
        return badInput("upload", QStringLiteral("HTTP header \"Dropbox-API-Arg\": mode.update: '%1' did not match pattern").arg(rev));
    const auto existing = m_entries.constFind(path.toLower());
    // With a plain string mode rev is empty, and no stored file has an empty revision, so
    // revMatches stays false for it.
    const bool revMatches = existing != m_entries.constEnd() && !existing->folder && existing->rev == rev;
    const bool autorename = argument->value("autorename").toBool();
    QString conflict;
    QString stored;
    // An update of a revision that is no longer there is a conflict, whatever holds the path.
    if (modeTag == QLatin1String("update") && !revMatches && !autorename)
        conflict = QStringLiteral("file");
    else
        stored = storeUpload(path, request.body, modeTag == QLatin1String("overwrite") || revMatches, autorename, &conflict);
    // An empty path is the failure signal, and both ways of getting one have set `conflict` first.
    if (stored.isEmpty())
        return json(409,
                    {{"error_summary", "path/conflict/" + conflict + "/.."},
                     {"error", QJsonObject{{".tag", "path"},
                                           {"reason", QJsonObject{{".tag", "conflict"}, {"conflict", QJsonObject{{".tag", conflict}}}}}}}});
    // Looked up by the stored path, since autorename may have changed it from the one requested.
    return json(200, metadata(m_entries.value(stored.toLower()), false));
}

// The stored path, or "" with the kind of entry in the way.
QString FakeDropboxApi::storeUpload(const QString &path, const QByteArray &content, bool overwrite, bool autorename, QString *conflict)
{
    // Climbs through all the ancestors, because addFile() would otherwise place an entry beneath a
    // file. With a file at "/a/b.txt", an upload to "/a/b.txt/c" stops here, and autorename makes
    // no difference to that.
    for (QString parent = parentOf(path.toLower()); !parent.isEmpty(); parent = parentOf(parent)) {
        if (m_entries.contains(parent) && !m_entries.value(parent).folder) {
            *conflict = QStringLiteral("file");
            return {};
        }
    }
    QString target = path;
    const auto existing = m_entries.constFind(path.toLower());
    // Overwriting applies to files only; a folder is in the way whatever the mode.
    if (existing != m_entries.constEnd() && (existing->folder || !overwrite)) {
        if (!autorename) {
            *conflict = existing->folder ? QStringLiteral("folder") : QStringLiteral("file");
            return {};
        }
        const QString name = nameOf(path);
        const qsizetype dot = name.lastIndexOf('.');
        // Testing for more than 0 keeps a leading dot in the stem: ".profile" becomes ".profile
        // (1)", while "a.tar.gz" becomes "a.tar (1).gz".
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        // The first test always succeeds, since target is still the taken path, so at least " (1)"
        // is added. If "notes.txt" and "notes (1).txt" both exist, the result is "notes (2).txt".
        for (int n = 1; m_entries.contains(target.toLower()); ++n)
            target = path.left(path.size() - name.size()) + QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    }
    addFile(target, content, QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC));
    return target;
}

ScriptedAnswer FakeDropboxApi::remove(const QByteArray &body)
{
    const QString path = QJsonDocument::fromJson(body).object().value("path").toString();
    if (!validPath(path))
        return badInput("delete_v2", QStringLiteral("request body: path: '%1' did not match pattern").arg(path));
    const QString lower = path.toLower();
    const auto found = m_entries.constFind(lower);
    if (found == m_entries.constEnd())
        return routeError("path_lookup", "not_found");
    // Taken before the loop, which erases the entry that `found` points to.
    const QJsonObject removed = metadata(*found, true);
    // A folder goes with everything in it.
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it.key() == lower || it.key().startsWith(lower + '/') ? m_entries.erase(it) : std::next(it);
    return json(200, {{"metadata", removed}});
}

// Redeems an authorization code. The grant must exist before the redirect address and verifier can
// be compared with it, and the first check that fails decides the error.
ScriptedAnswer FakeDropboxApi::token(const RecordedRequest &request)
{
    if (request.headers.value("content-type") != "application/x-www-form-urlencoded")
        return json(400, {{"error", "invalid_request"}, {"error_description", "Content-Type must be application/x-www-form-urlencoded"}});
    const QUrlQuery form(QString::fromUtf8(request.body));
    auto field = [&form](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    if (field("grant_type") != QLatin1String("authorization_code"))
        return json(400, {{"error", "unsupported_grant_type"}, {"error_description", "grant_type must be authorization_code"}});
    if (field("client_id") != appKey)
        return json(400, {{"error", "invalid_client"}, {"error_description", "Invalid client_id or client_secret"}});
    const auto grant = m_grants.constFind(field("code"));
    if (grant == m_grants.constEnd())
        return json(400, {{"error", "invalid_grant"}, {"error_description", "code doesn't exist or has expired"}});
    // The S256 rule: the verifier's SHA-256 in base64url without padding, 43 characters. The
    // challenge given to grantCode() has to be in the same form, because the two are compared as
    // text.
    const QByteArray challenge = QCryptographicHash::hash(field("code_verifier").toUtf8(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (field("redirect_uri") != grant->redirectUri)
        return json(400, {{"error", "invalid_grant"}, {"error_description", "redirect_uri mismatch"}});
    if (QString::fromLatin1(challenge) != grant->challenge)
        return json(400, {{"error", "invalid_grant"}, {"error_description", "invalid code verifier"}});
    // Erased only after all checks have passed, so a code works once, while a failed attempt
    // leaves it usable. `grant` is invalid from here on.
    m_grants.erase(grant);
    const QString accessToken = QStringLiteral("sl.fake-dropbox-access-%1").arg(++m_issued);
    // Runs before the answer is returned, so the listener knows the token before a client can
    // present it.
    if (tokenIssued)
        tokenIssued(accessToken);
    return json(200, {{"access_token", accessToken},
                      {"token_type", "bearer"},
                      {"expires_in", 14400},
                      {"scope", "files.content.read files.content.write files.metadata.read"},
                      {"uid", "12345"},
                      {"account_id", "dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc"}});
}

} // namespace vellumora::testing
