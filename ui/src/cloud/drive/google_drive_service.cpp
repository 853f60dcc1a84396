/*
 * Lists, reads, saves and trashes files in Google Drive over its v3 HTTP interface, and fetches
 * the account behind the token. File operations get a token from usableToken, send one or more
 * requests and end in finishFileOperation with an Outcome. Files are addressed by Drive
 * identifier; only a save that is not an update takes a folder and a name from its path. Steps
 * that follow a reply look at the access token again, since it can go away in between. Revisions
 * remembered after a download or a save let a later update notice a change made elsewhere.
 */
#include "cloud/drive/google_drive_service.h"
#include "core/log_categories.h"

#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "cloud/cloud_listing.h"
#include "cloud/provider_network.h"
#include "cloud/provider_problem.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellumora::ui {
namespace {
const QString kNotConnected = QStringLiteral("Not connected to Google Drive");
const QString kNoAccessToken = QStringLiteral("No access token available");
const QString kSamePageAgain = QStringLiteral("Google Drive offered the same page of the listing again");
// nextPageToken is asked for too: with a field list, Drive leaves out what is not named.
const QByteArray kListFields = "nextPageToken,files(id,name,mimeType,size,modifiedTime,parents)";
// What a save asks back: the version is what the next save in place is checked against.
const QByteArray kSavedFields = "id,name,mimeType,version";

// A refusal names the operation and the answer's reason phrase (none over HTTP/2).
QString failureOf(const char *operation, const ProviderReply &reply)
{
    if (reply.status == 0)
        return reply.networkError;
    return QStringLiteral("Failed to %1: ").arg(QLatin1String(operation)) + QString::fromUtf8(reply.reason);
}

// For the log: the refusal, its status and what Drive said.
QString detailOf(const char *operation, const ProviderReply &reply)
{
    if (reply.status == 0)
        return reply.networkError;
    // A body that does not parse, such as an HTML error page, is logged as received; JSON is
    // compacted to one line. A refused listing reads like "Failed to list files: Forbidden (status
    // 403) {...}".
    const QJsonDocument json = QJsonDocument::fromJson(reply.body);
    const QByteArray said = json.isNull() ? reply.body : json.toJson(QJsonDocument::Compact);
    return failureOf(operation, reply) + QStringLiteral(" (status %1) ").arg(reply.status) + QString::fromUtf8(said);
}

// An HTML form's encoding: spaces as "+", all but letters, digits and "*-._" as %XX.
QByteArray formEncoded(const QByteArray &text)
{
    // The second argument keeps * and the space from being escaped, the third forces ~ to be. A
    // real plus is already %2B when spaces become +, so the two stay distinct: "a b+c~" gives
    // "a+b%2Bc%7E".
    return QUrl::toPercentEncoding(QString::fromUtf8(text), "* ", "~").replace(' ', '+');
}

// Fields absent from the answer become empty values, so the result depends on the field list sent:
// a listing does not ask for version and gives an empty revision, a save does not ask for size or
// modifiedTime and gives size 0 and an invalid date.
CloudFile fromResource(const QJsonObject &resource)
{
    CloudFile file;
    file.id = resource.value(QLatin1String("id")).toString();
    // The identifier serves as the path, so opening a folder means passing its id back to
    // listFiles.
    file.path = file.id;
    file.name = resource.value(QLatin1String("name")).toString();
    // Drive sends the size as a JSON string, hence the detour through text. An entry without a
    // size, such as a folder, gets 0.
    file.size = resource.value(QLatin1String("size")).toString().toLongLong();
    file.modified = QDateTime::fromString(resource.value(QLatin1String("modifiedTime")).toString(), Qt::ISODateWithMs);
    file.isFolder = resource.value(QLatin1String("mimeType")).toString() == QLatin1String(GoogleDriveService::kFolderType);
    file.revision = resource.value(QLatin1String("version")).toString();
    return file;
}

QVariantMap context(const char *key, const QString &value)
{
    return {{QStringLiteral("provider"), QStringLiteral("googledrive")}, {QString::fromLatin1(key), value}};
}
} // namespace

GoogleDriveService::GoogleDriveService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler)
      : ProviderServiceBase({QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive"),
                             QStringLiteral("GoogleDriveService"), QString::fromLatin1(kAccessTokenKey),
                             QString::fromLatin1(kRefreshTokenKey)},
                            context, storage, network, scheduler),
        m_local(context.local)
{}

GoogleDriveService::~GoogleDriveService() = default;

void GoogleDriveService::forgetRefusedTokens()
{
    tokens().removeBoth();
}

// Returns the current token, or else takes up the copy that setAccessToken left in the local
// store; an empty copy counts as none. The copy has to be put in memory because the later steps of
// an operation ask accessToken() and not this method.
std::optional<QString> GoogleDriveService::usableToken()
{
    if (!accessToken()) {
        const std::optional<QString> fallback = m_local.getItem(QString::fromLatin1(kFallbackTokenKey));
        if (fallback && !fallback->isEmpty())
            setAccessTokenInMemory(fallback);
    }
    return accessToken();
}

// Encoding turns a slash in the id into %2F and a question mark into %3F, and fromEncoded keeps
// those escapes instead of escaping the percent signs again. The query is appended as it stands,
// so callers pass it ready for a URL.
QUrl GoogleDriveService::fileUrl(const QString &id, const char *query) const
{
    // An identifier is one path segment, whatever it holds.
    QByteArray url = network().endpoints().googleApiUrl.toUtf8() + "/drive/v3/files/" + QUrl::toPercentEncoding(id);
    if (query)
        url += '?' + QByteArray(query);
    return QUrl::fromEncoded(url);
}

void GoogleDriveService::fetchAccount(const AccountDone &done)
{
    const std::optional<QString> token = usableToken();
    if (!token) {
        deliverLater(&backendClient(), [done] { done(Outcome<CloudAccount>::failure(kNotConnected), 0); });
        return;
    }
    const ProviderRequest request{"GET", QUrl(network().endpoints().googleApiUrl + QStringLiteral("/drive/v3/about?fields=user")), {}, {}};
    send(request, *token, [this, done](const ProviderReply &reply) {
        if (!reply.ok()) {
            const QString error = failureOf("get user info", reply);
            // Reported as silent; done still hears the failure together with the status, so the
            // caller can tell a refused token (401) from a request that got no answer (0).
            errorHandler().handle(error, {ServiceErrorOptions::Severity::Silent,
                                          std::nullopt,
                                          {{QStringLiteral("provider"), QStringLiteral("googledrive")},
                                           {QStringLiteral("operation"), QStringLiteral("getUserInfo")}}});
            done(Outcome<CloudAccount>::failure(error), reply.status);
            return;
        }
        const QJsonObject user = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("user")).toObject();
        done(Outcome<CloudAccount>::success(
                 {user.value(QStringLiteral("displayName")).toString(), user.value(QStringLiteral("emailAddress")).toString()}),
             reply.status);
    });
}

QString GoogleDriveService::listQuery(const QString &folderId)
{
    // Quoted as Drive's query language quotes, so an identifier cannot end its literal.
    QString literal = folderId;
    // Backslashes are doubled first. The other way round, the backslash put before a quote would
    // itself be doubled and the quote would end the literal: it's has to become it\'s, not it\\'s.
    literal.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    // Every entry: Drive's name search matches only the beginnings of words, so scripts are
    // told by their type or their name's extension here, not in the query.
    return QLatin1Char('\'') + literal + QStringLiteral("' in parents and trashed=false");
}

// Folders stay in so that they can be opened. A file passes on its type or on its name, so one
// stored under a general type is still listed when isTextFileName accepts its name.
bool GoogleDriveService::isListed(const CloudFile &file, const QString &mimeType)
{
    return file.isFolder || mimeType == QLatin1String("text/markdown") || mimeType == QLatin1String("text/plain")
           || isTextFileName(file.name);
}

void GoogleDriveService::listFiles(const QString &path, Callback<QList<CloudFile>> done)
{
    if (!usableToken()) {
        failLater(done, kNotConnected);
        return;
    }
    // "root" is Drive's alias for the top of My Drive. The error context keeps the path as it was
    // asked for, so it is empty in that case.
    const QString folder = path.isEmpty() ? QStringLiteral("root") : path;
    readListing(folder, {}, {}, [this, path, done](const Outcome<QList<CloudFile>> &listing) {
        finishFileOperation(QStringLiteral("list"), context("path", path), done, listing);
    });
}

// Drive hands a long listing out in pages; each answer's nextPageToken asks for the next.
void GoogleDriveService::readListing(const QString &folder, const QString &pageToken, QList<CloudFile> files, const Listing &done)
{
    // Checked for every page, because the token can be dropped while an earlier page is on its
    // way. The listing then fails as a whole, without the entries gathered so far.
    if (!accessToken()) {
        done(Outcome<QList<CloudFile>>::failure(kNotConnected));
        return;
    }
    // Each value is encoded by itself, so nothing in it can be read as a separator of the query
    // string. "folder,name" puts folders first and sorts by name; pages are appended in turn,
    // which keeps that order.
    QByteArray url = network().endpoints().googleApiUrl.toUtf8() + "/drive/v3/files?q=" + formEncoded(listQuery(folder).toUtf8())
                     + "&fields=" + formEncoded(kListFields) + "&orderBy=" + formEncoded("folder,name");
    if (!pageToken.isEmpty())
        url += "&pageToken=" + formEncoded(pageToken.toUtf8());
    const ProviderRequest request{"GET", QUrl::fromEncoded(url), {}, {}};
    send(request, *accessToken(), [this, folder, pageToken, files, done](const ProviderReply &reply) mutable {
        if (!reply.ok()) {
            done(refused<QList<CloudFile>>(driveProblem(reply), detailOf("list files", reply), QStringLiteral("list")));
            return;
        }
        const QJsonObject page = QJsonDocument::fromJson(reply.body).object();
        for (const QJsonValue resource : page.value(QStringLiteral("files")).toArray()) {
            const CloudFile file = fromResource(resource.toObject());
            if (isListed(file, resource.toObject().value(QLatin1String("mimeType")).toString()))
                files.append(file);
        }
        // A page may add no entry and still name a next one, so only a missing token ends the
        // listing.
        const QString next = page.value(QStringLiteral("nextPageToken")).toString();
        if (next.isEmpty()) {
            done(Outcome<QList<CloudFile>>::success(files));
            return;
        }
        // A server that keeps offering one page would keep the listing busy for ever.
        if (next == pageToken) {
            done(Outcome<QList<CloudFile>>::failure(kSamePageAgain));
            return;
        }
        readListing(folder, next, files, done);
    });
}

// The version first, then the content: a change in between makes the next save in place
// refuse, never pass unnoticed.
void GoogleDriveService::downloadFile(const QString &id, Callback<QString> done)
{
    const std::optional<QString> token = usableToken();
    if (!token) {
        failLater(done, kNotConnected);
        return;
    }
    const auto fail = [this, id, done](const ProviderReply &reply) {
        finishFileOperation(QStringLiteral("download"), context("fileId", id), done,
                            refused<QString>(driveProblem(reply), detailOf("download file", reply), QStringLiteral("download")));
    };
    send({"GET", fileUrl(id, "fields=version"), {}, {}}, *token, [this, id, done, fail](const ProviderReply &version) {
        if (!version.ok() || !accessToken()) {
            fail(version);
            return;
        }
        const QString revision = QJsonDocument::fromJson(version.body).object().value(QLatin1String("version")).toString();
        // alt=media asks for the content instead of the metadata.
        send({"GET", fileUrl(id, "alt=media"), {}, {}}, *accessToken(), [this, id, revision, done, fail](const ProviderReply &reply) {
            if (!reply.ok()) {
                fail(reply);
                return;
            }
            // Remembered only once the content has arrived, so a failed download leaves the
            // earlier revision in place. If the file goes from version 7 to 8 between the two
            // requests, 7 is kept beside the newer text, and the next save checked against it is
            // refused as Changed.
            rememberRevision(id, revision);
            finishFileOperation(QStringLiteral("download"), context("fileId", id), done,
                                Outcome<QString>::success(QString::fromUtf8(reply.body)));
        });
    });
}

// Builds a multipart/related body with the metadata first and the content second, the order Drive
// expects. Each empty line ends a part's headers, and the two dashes after the last boundary close
// the body. The boundary must be the one that create names in its Content-Type header.
QByteArray GoogleDriveService::multipartBody(const QByteArray &metadataJson, const QByteArray &content)
{
    const QByteArray delimiter = QByteArray("\r\n--") + kBoundary + "\r\n";
    return delimiter + "Content-Type: application/json; charset=UTF-8\r\n\r\n" + metadataJson + delimiter
           + "Content-Type: text/markdown\r\n\r\n" + content + "\r\n--" + kBoundary + "--";
}

// Update takes path as a file identifier and goes to updateChecked. The other modes read path as
// folder identifier and name, look the name up, then create the file, refuse (Add) or overwrite
// the match.
void GoogleDriveService::uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done)
{
    const std::optional<QString> token = usableToken();
    if (!token) {
        failLater(done, kNotConnected);
        return;
    }
    beginUpload();
    // Each route below ends here. Remembering the revision that the save returned lets the next
    // update be compared with this save instead of with the older download.
    const Saved finish = [this, path, done](const Outcome<CloudFile> &stored) {
        if (stored.ok())
            rememberRevision(stored.value().id, stored.value().revision);
        finishFileOperation(QStringLiteral("upload"), context("path", path), done, stored);
    };
    if (write.mode == CloudWrite::Mode::Update) {
        updateChecked(path, write.revision, content.toUtf8(), finish);
        return;
    }
    // Only the last two segments count: "abc/notes.md" is notes.md in folder abc, "root/notes.md"
    // and "notes.md" have no parent, and "abc/" is untitled.md in abc.
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString name = parts.last().isEmpty() ? QStringLiteral("untitled.md") : parts.last();
    const QString parent
        = parts.size() >= 2 && parts.at(parts.size() - 2) != QLatin1String("root") ? parts.at(parts.size() - 2) : QString();
    // Drive keeps any number of files of one name side by side: the name is looked up first.
    findByName(name, parent, [this, name, parent, content, write, finish](const Outcome<QString> &existing) {
        if (!existing.ok()) {
            finish(Outcome<CloudFile>::failure(existing.error(), existing.kind()));
            return;
        }
        if (existing.value().isEmpty()) {
            create(name, parent, content.toUtf8(), finish);
            return;
        }
        if (write.mode == CloudWrite::Mode::Add) {
            // Exists tells the caller that the name is taken, so it can ask before replacing; no
            // content has been sent yet.
            finish(refused<CloudFile>(ProviderProblem::Conflict,
                                      QStringLiteral("A file named ") + name + QStringLiteral(" is already there"),
                                      QStringLiteral("upload"), FailureKind::Exists));
            return;
        }
        replaceContent(existing.value(), content.toUtf8(), finish);
    });
}

QString GoogleDriveService::nameQuery(const QString &name, const QString &folderId)
{
    auto literal = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"))
               + QLatin1Char('\'');
    };
    // Both values go in through one arg call. With two chained calls, a file name containing %2
    // would have the folder written into it.
    return QStringLiteral("name = %1 and %2 in parents and trashed = false")
        .arg(literal(name), literal(folderId.isEmpty() ? QStringLiteral("root") : folderId));
}

// Needs a token to be present; uploadFile has checked that just before. Success carries the
// identifier of the first match, or an empty string when there is none. Of several files with the
// same name, the one Drive returns first is taken.
void GoogleDriveService::findByName(const QString &name, const QString &folderId, const Callback<QString> &done)
{
    const QByteArray url = network().endpoints().googleApiUrl.toUtf8()
                           + "/drive/v3/files?q=" + formEncoded(nameQuery(name, folderId).toUtf8()) + "&fields=" + formEncoded("files(id)");
    send({"GET", QUrl::fromEncoded(url), {}, {}}, *accessToken(), [this, done](const ProviderReply &reply) {
        if (!reply.ok()) {
            done(refused<QString>(driveProblem(reply), detailOf("upload file", reply), QStringLiteral("upload")));
            return;
        }
        const QJsonArray files = QJsonDocument::fromJson(reply.body).object().value(QLatin1String("files")).toArray();
        done(Outcome<QString>::success(files.isEmpty() ? QString() : files.first().toObject().value(QLatin1String("id")).toString()));
    });
}

// Signed in and not cancelled; otherwise done hears why and nothing is sent.
bool GoogleDriveService::mayUpload(const Saved &done)
{
    // Catches a sign-out during the name lookup or the version check. Only after a true answer may
    // create and replaceContent dereference accessToken().
    if (!accessToken()) {
        done(Outcome<CloudFile>::failure(kNotConnected));
        return false;
    }
    if (uploadCancelled()) {
        done(refused<CloudFile>(ProviderProblem::Cancelled, QStringLiteral("Cancelled before the content was sent"),
                                QStringLiteral("upload")));
        return false;
    }
    return true;
}

void GoogleDriveService::create(const QString &name, const QString &parent, const QByteArray &content, const Saved &done)
{
    // On false, done has already been called, so it must not be called again here.
    if (!mayUpload(done))
        return;
    JsonNode metadata = JsonNode::object({{QStringLiteral("name"), JsonNode::string(name)},
                                          {QStringLiteral("mimeType"), JsonNode::string(QStringLiteral("text/markdown"))}});
    // Without parents the file goes to the top of My Drive.
    if (!parent.isEmpty())
        metadata.insert(QStringLiteral("parents"), JsonNode::array({JsonNode::string(parent)}));
    const ProviderRequest request{"POST",
                                  QUrl::fromEncoded(network().endpoints().googleUploadUrl.toUtf8()
                                                    + "/upload/drive/v3/files?uploadType=multipart&fields=" + kSavedFields),
                                  {{"Content-Type", QByteArray("multipart/related; boundary=") + kBoundary}},
                                  multipartBody(metadata.toJson(), content)};
    send(asUpload(request), *accessToken(), [this, done](const ProviderReply &reply) { done(savedFile(reply)); });
}

// A file read at a version is written over only while it still has that version.
void GoogleDriveService::updateChecked(const QString &id, const QString &revision, const QByteArray &content, const Saved &done)
{
    // Without a revision there is nothing to compare, so the content is replaced unchecked.
    if (revision.isEmpty()) {
        replaceContent(id, content, done);
        return;
    }
    send({"GET", fileUrl(id, "fields=version"), {}, {}}, *accessToken(), [this, id, revision, content, done](const ProviderReply &reply) {
        if (!reply.ok()) {
            done(refused<CloudFile>(driveProblem(reply), detailOf("upload file", reply), QStringLiteral("upload")));
            return;
        }
        const QString now = QJsonDocument::fromJson(reply.body).object().value(QLatin1String("version")).toString();
        // Any difference counts, not just a higher number: read at 12 and now at 14, the save is
        // refused as Changed and no content is sent.
        if (now != revision) {
            done(refused<CloudFile>(ProviderProblem::Conflict, QStringLiteral("Version %1 was read, the file is at %2").arg(revision, now),
                                    QStringLiteral("upload"), FailureKind::Changed));
            return;
        }
        replaceContent(id, content, done);
    });
}

void GoogleDriveService::replaceContent(const QString &id, const QByteArray &content, const Saved &done)
{
    if (!mayUpload(done))
        return;
    // uploadType=media sends the content alone, so the file keeps its identifier, name and folder,
    // and no metadata part is needed as in create.
    const QByteArray url = network().endpoints().googleUploadUrl.toUtf8() + "/upload/drive/v3/files/" + QUrl::toPercentEncoding(id)
                           + "?uploadType=media&fields=" + kSavedFields;
    const ProviderRequest request{"PATCH", QUrl::fromEncoded(url), {{"Content-Type", "text/markdown"}}, content};
    send(asUpload(request), *accessToken(), [this, done](const ProviderReply &reply) { done(savedFile(reply)); });
}

// Shared ending of create and replaceContent. Both ask for kSavedFields, which is how the new
// revision reaches uploadFile.
Outcome<CloudFile> GoogleDriveService::savedFile(const ProviderReply &reply) const
{
    if (!reply.ok())
        return refused<CloudFile>(driveProblem(reply), detailOf("upload file", reply), QStringLiteral("upload"));
    return Outcome<CloudFile>::success(fromResource(QJsonDocument::fromJson(reply.body).object()));
}

// Moved to the trash (files.update), where Drive keeps it for 30 days, not deleted for good.
void GoogleDriveService::deleteFile(const QString &id, Callback<void> done)
{
    const std::optional<QString> token = usableToken();
    if (!token) {
        failLater(done, kNotConnected);
        return;
    }
    const ProviderRequest request{"PATCH",
                                  fileUrl(id, "fields=id,trashed"),
                                  {{"Content-Type", "application/json; charset=UTF-8"}},
                                  JsonNode::object({{QStringLiteral("trashed"), JsonNode::boolean(true)}}).toJson()};
    send(request, *token, [this, id, done](const ProviderReply &reply) {
        if (reply.ok())
            qCInfo(lcDrive).noquote() << "🗑️ [GoogleDriveService] File moved to the trash";
        finishFileOperation(QStringLiteral("delete"), context("fileId", id), done,
                            reply.ok() ? Outcome<void>::success()
                                       : refused<void>(driveProblem(reply), detailOf("delete file", reply), QStringLiteral("delete")));
    });
}

// Either token ends the whole sign-in at Google; the refresh token still works once the
// access token has expired.
void GoogleDriveService::revokeGrant(const std::optional<QString> &access, const std::optional<QString> &refresh, Callback<void> done)
{
    // At least one token must be set: access is dereferenced unchecked when there is no refresh
    // token.
    backendClient().revokeToken(refresh ? *refresh : *access, std::move(done));
}

// The fallback token has to go too: if it stayed in the local store, usableToken would take it up
// again and file requests would go out under the ended sign-in.
void GoogleDriveService::forgetSignInExtras()
{
    m_local.removeItem(getStateKey());
    m_local.removeItem(QString::fromLatin1(kFallbackTokenKey));
}

// Asks accessToken() alone and does not take up the fallback copy. The value is read now and
// captured, so done hears the token as it was at the time of the call.
void GoogleDriveService::getAccessToken(Callback<QString> done)
{
    const std::optional<QString> token = accessToken();
    deliverLater(&backendClient(), [token, done = std::move(done)] {
        done(token ? Outcome<QString>::success(*token) : Outcome<QString>::failure(kNoAccessToken));
    });
}

// Memory serves the requests that follow at once; the local store holds the copy that usableToken
// turns to when memory has none, as after a restart.
void GoogleDriveService::setAccessToken(const QString &token)
{
    setAccessTokenInMemory(token);
    m_local.setItem(QString::fromLatin1(kFallbackTokenKey), token);
}

} // namespace vellumora::ui
