/*
 * Talks to Dropbox over its HTTP API: reads the account, lists folders, and downloads, uploads and
 * deletes files by path. Each operation first checks that an access token is in memory, builds its
 * request with apiRequest or contentRequest, and hands it to send; the reply is then turned into
 * an Outcome for the caller. Small helpers above the class translate between Dropbox's JSON and
 * the CloudFile and FailureKind values used here. Downloads and uploads also pass the file's
 * revision to rememberRevision, and a later Update save carries a revision so that Dropbox can
 * detect a change in between.
 */
#include "cloud/dropbox/dropbox_service.h"
#include "core/log_categories.h"

#include "core/ordered_json.h"
#include "providers/dropbox_api_arg.h"
#include "cloud/provider_network.h"
#include "cloud/provider_problem.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vellumora::ui {
namespace {
// Three texts for a missing token, by caller: this one for the account lookup, kNotConnected for
// file operations, and kNoAccessToken when storage holds none.
const QString kNoClient = QStringLiteral("No Dropbox client available");
const QString kNotConnected = QStringLiteral("Not connected to Dropbox");
const QString kNoAccessToken = QStringLiteral("No access token available");
const QString kNotJson = QStringLiteral("Dropbox sent an answer that is not JSON");
const QString kSamePageAgain = QStringLiteral("Dropbox offered the same page of the listing again");

// The status and what Dropbox said about it, compact when it is JSON.
QString failureOf(const ProviderReply &reply)
{
    // Status 0 stands for a request that got no HTTP answer, so there is no body to quote.
    if (reply.status == 0)
        return reply.networkError;
    const QJsonDocument json = QJsonDocument::fromJson(reply.body);
    const QString body = json.isNull() ? QString::fromUtf8(reply.body) : QString::fromUtf8(json.toJson(QJsonDocument::Compact));
    // The body goes in last: text put in by an arg call is open to the arg calls after it, so a
    // "%1" inside Dropbox's answer would otherwise be replaced. A 409 with body {"error": "x"}
    // ends as: status 409: {"error":"x"}.
    return QStringLiteral("Dropbox request failed with status %1: %2").arg(reply.status).arg(body);
}

std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    // Invalid JSON and JSON of another kind, such as an array, both give nullopt, so a caller can
    // tell an unreadable answer from an empty object.
    const QJsonDocument json = QJsonDocument::fromJson(body);
    return json.isObject() ? std::optional<QJsonObject>(json.object()) : std::nullopt;
}

QByteArray pathArgument(const QString &path)
{
    // Built as JSON rather than by joining strings, so quotes and backslashes in a path are
    // escaped. "/a.md" becomes {"path":"/a.md"}.
    return JsonNode::object({{QStringLiteral("path"), JsonNode::string(path)}}).toJson();
}

QString text(const QJsonObject &object, const char *member)
{
    // A member that is missing or not a string reads as "", which callers treat as "not given".
    return object.value(QLatin1String(member)).toString();
}

// Folders have no modification time; they show the moment they were listed.
CloudFile fromMetadata(const QJsonObject &entry, const QDateTime &listedAt)
{
    // An entry with no ".tag" counts as a file. That matters for the answer to an upload, which
    // describes a file without carrying a tag.
    const bool folder = text(entry, ".tag") == QLatin1String("folder");
    // Dropbox leaves path_lower out for entries that are not mounted in the user's folders; the
    // name then stands in for it.
    const QString path = entry.contains(QLatin1String("path_lower")) ? text(entry, "path_lower") : text(entry, "name");
    CloudFile file;
    // Identifier and path are the same here, because the download, upload and delete requests
    // address a file by its path.
    file.id = path;
    file.path = path;
    file.name = text(entry, "name");
    file.isFolder = folder;
    file.size = folder ? 0 : entry.value(QLatin1String("size")).toInteger();
    // A file whose server_modified is missing or unreadable gets an invalid QDateTime, not
    // listedAt.
    file.modified = folder ? listedAt : QDateTime::fromString(text(entry, "server_modified"), Qt::ISODate);
    // Folders carry no "rev", so their revision is empty.
    file.revision = text(entry, "rev");
    return file;
}

// How Dropbox is to treat a file already at the path. Nothing is ever renamed: a save that
// finds something in its way fails, and the user decides.
JsonNode uploadMode(const CloudWrite &write)
{
    // Only an Update with a revision leaves the switch with "update"; an Update without one and a
    // Replace both fall through to "overwrite". conflictKind makes the same distinction, so the
    // two must be changed together.
    switch (write.mode) {
    case CloudWrite::Mode::Add:
        return JsonNode::object({{QStringLiteral(".tag"), JsonNode::string(QStringLiteral("add"))}});
    case CloudWrite::Mode::Update:
        if (!write.revision.isEmpty())
            return JsonNode::object({{QStringLiteral(".tag"), JsonNode::string(QStringLiteral("update"))},
                                     {QStringLiteral("update"), JsonNode::string(write.revision)}});
        break;
    case CloudWrite::Mode::Replace:
        break;
    }
    // An update that knows no revision has nothing to compare with.
    return JsonNode::object({{QStringLiteral(".tag"), JsonNode::string(QStringLiteral("overwrite"))}});
}

// A save in the way of another file: Exists when adding, Changed when updating a revision.
FailureKind conflictKind(const CloudWrite &write)
{
    // Needs the same test as uploadMode: an Update without a revision was sent as an overwrite, so
    // "the file has changed" would be the wrong reason. It gives Explained, as Replace does, and
    // uploadFile refines that.
    if (write.mode == CloudWrite::Mode::Update && !write.revision.isEmpty())
        return FailureKind::Changed;
    return write.mode == CloudWrite::Mode::Add ? FailureKind::Exists : FailureKind::Explained;
}

QVariantMap context(const char *pathKey, const QString &path)
{
    // The key differs by operation: "filePath" for downloads, "path" for the others.
    return {{QStringLiteral("provider"), QStringLiteral("dropbox")}, {QString::fromLatin1(pathKey), path}};
}
} // namespace

DropboxService::DropboxService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler)
      : ProviderServiceBase({QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox"),
                             QStringLiteral("DropboxService"), QString::fromLatin1(kAccessTokenKey), QString::fromLatin1(kRefreshTokenKey)},
                            context, storage, network, scheduler)
{}

DropboxService::~DropboxService() = default;

void DropboxService::forgetRefusedTokens()
{
    // Touches the access entry alone; the refresh token is left as it is.
    tokens().writeAccess(QString());
}

ProviderRequest DropboxService::apiRequest(const QByteArray &endpoint, const QByteArray &jsonBody) const
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    // An endpoint that takes no arguments, such as get_current_account, is sent with neither a
    // body nor a Content-Type, since Dropbox would try to parse an empty body declared as JSON.
    if (!jsonBody.isEmpty())
        headers.emplaceBack("Content-Type", "application/json");
    return {"POST", QUrl(network().endpoints().dropboxApiUrl + QString::fromLatin1(endpoint)), headers, jsonBody};
}

ProviderRequest DropboxService::contentRequest(const QByteArray &endpoint, const QByteArray &argument) const
{
    // Content endpoints take their arguments in a header because the body is kept for the file's
    // bytes. The body starts empty and uploadFile fills it in.
    return {"POST",
            QUrl(network().endpoints().dropboxContentUrl + QString::fromLatin1(endpoint)),
            {{"Dropbox-API-Arg", providers::dropboxApiArg(argument)}},
            {}};
}

void DropboxService::fetchAccount(const AccountDone &done)
{
    // No request is made without a token, so the status passed on is 0, the same value a reply
    // without an HTTP answer has.
    if (!accessToken()) {
        reportSilently(kNoClient);
        deliverLater(&backendClient(), [done] { done(Outcome<CloudAccount>::failure(kNoClient), 0); });
        return;
    }
    send(apiRequest("/2/users/get_current_account", {}), *accessToken(), [this, done](const ProviderReply &reply) {
        if (!reply.ok()) {
            // Every failure takes this route, whatever its status, since the listing decides
            // whether the token is of use. The account's own error and status go along to be
            // reported if the listing fails too.
            checkAppFolder(failureOf(reply), reply.status, done);
            return;
        }
        // An unreadable answer becomes an empty object: the lookup still succeeds, with "Unknown"
        // and the placeholder address.
        const QJsonObject account = objectOf(reply.body).value_or(QJsonObject());
        const QString name = account.value(QStringLiteral("name")).toObject().value(QStringLiteral("display_name")).toString();
        const QString email = text(account, "email");
        done(Outcome<CloudAccount>::success(
                 {name.isEmpty() ? QStringLiteral("Unknown") : name, email.isEmpty() ? QString::fromLatin1(kNoEmail) : email}),
             reply.status);
    });
}

// An app limited to its own folder may not read the account but can still list.
void DropboxService::checkAppFolder(const QString &accountFailure, int accountStatus, const AccountDone &done)
{
    // The token may have gone while the account request was under way, so it is checked again
    // before it is dereferenced.
    if (!accessToken()) {
        reportSilently(accountFailure);
        done(Outcome<CloudAccount>::failure(accountFailure), accountStatus);
        return;
    }
    // The account request already had its one renewal.
    send(
        apiRequest("/2/files/list_folder", R"({"path":""})"), *accessToken(),
        [this, accountFailure, accountStatus, done](const ProviderReply &reply) {
            if (reply.ok()) {
                qCInfo(lcDropbox).noquote() << "ℹ️ [DropboxService] Account not readable, folder listing allowed: App Folder access";
                // The status is now the listing's. An account request refused with 403 followed by
                // a listing that returns 200 gives success with 200.
                done(Outcome<CloudAccount>::success({QStringLiteral("App Folder User"), QString::fromLatin1(kAppFolderEmail)}),
                     reply.status);
                return;
            }
            // The first failure is the one reported; the listing's own error is dropped. With 401
            // for the account and 409 for the listing, the caller sees the account's text and 401.
            reportSilently(accountFailure);
            done(Outcome<CloudAccount>::failure(accountFailure), accountStatus);
        },
        AuthorizedRequest::Renewal::Skipped);
}

void DropboxService::reportSilently(const QString &error) const
{
    errorHandler().handle(
        error, {ServiceErrorOptions::Severity::Silent,
                std::nullopt,
                {{QStringLiteral("provider"), QStringLiteral("dropbox")}, {QStringLiteral("operation"), QStringLiteral("getUserInfo")}}});
}

void DropboxService::listFiles(const QString &path, Callback<QList<CloudFile>> done)
{
    if (!accessToken()) {
        failLater(done, kNotConnected);
        return;
    }
    const QByteArray body = JsonNode::object({{QStringLiteral("path"), JsonNode::string(path)},
                                              {QStringLiteral("recursive"), JsonNode::boolean(false)},
                                              {QStringLiteral("include_media_info"), JsonNode::boolean(false)},
                                              {QStringLiteral("include_deleted"), JsonNode::boolean(false)},
                                              {QStringLiteral("include_has_explicit_shared_members"), JsonNode::boolean(false)}})
                                .toJson();
    // Starts with no entries and an empty cursor. The empty cursor can never match a page's next
    // one, because readListing stops on an empty next cursor before it compares.
    readListing("/2/files/list_folder", body, {}, {}, [this, path, done](Outcome<QList<CloudFile>> listing) {
        // Dropbox's order within each group, folders first.
        if (listing.ok()) {
            QList<CloudFile> entries = listing.value();
            // Sorting waits until all pages are joined, so a folder on the second page still comes
            // before a file on the first. The order b.md, Z, a.md, Y becomes Z, Y, b.md, a.md.
            std::stable_partition(entries.begin(), entries.end(), [](const CloudFile &entry) { return entry.isFolder; });
            listing = Outcome<QList<CloudFile>>::success(entries);
        }
        finishFileOperation(QStringLiteral("list"), context("path", path), done, listing);
    });
}

// Dropbox hands a long listing out in pages; each answer's cursor asks for the next.
void DropboxService::readListing(const QByteArray &endpoint, const QByteArray &body, QList<CloudFile> entries, const QString &cursor,
                                 const Listing &done)
{
    // Checked for each page, as the token may be dropped between two requests.
    if (!accessToken()) {
        done(Outcome<QList<CloudFile>>::failure(kNotConnected));
        return;
    }
    // The entries so far are captured by value and the lambda is mutable, so each page adds to its
    // own copy and hands that to the next call.
    send(apiRequest(endpoint, body), *accessToken(), [this, entries, cursor, done](const ProviderReply &reply) mutable {
        if (!reply.ok()) {
            // A failure on any page fails the whole listing; the entries already collected are not
            // delivered as a partial result.
            done(refused<QList<CloudFile>>(dropboxProblem(reply), failureOf(reply), QStringLiteral("list")));
            return;
        }
        const std::optional<QJsonObject> page = objectOf(reply.body);
        if (!page) {
            done(Outcome<QList<CloudFile>>::failure(kNotJson));
            return;
        }
        // One moment is taken per page, so folders of the same page show the same time.
        const QDateTime listedAt = QDateTime::currentDateTimeUtc();
        for (const QJsonValue entry : page->value(QStringLiteral("entries")).toArray())
            entries.append(fromMetadata(entry.toObject(), listedAt));
        const QString next = text(*page, "cursor");
        // Reading also ends when more is promised but no cursor is given, as there is nothing to
        // ask with. The entries read so far then count as the full listing.
        if (!page->value(QStringLiteral("has_more")).toBool() || next.isEmpty()) {
            done(Outcome<QList<CloudFile>>::success(entries));
            return;
        }
        // A server that keeps offering one page would keep the listing busy for ever.
        if (next == cursor) {
            done(Outcome<QList<CloudFile>>::failure(kSamePageAgain));
            return;
        }
        const QByteArray more = JsonNode::object({{QStringLiteral("cursor"), JsonNode::string(next)}}).toJson();
        // The cursor just used goes along for the next comparison. Page one offers "A", which
        // differs from "", so "A" is requested; if page two offers "A" again with has_more set,
        // the listing fails.
        readListing("/2/files/list_folder/continue", more, entries, next, done);
    });
}

void DropboxService::downloadFile(const QString &path, Callback<QString> done)
{
    if (!accessToken()) {
        failLater(done, kNotConnected);
        return;
    }
    send(contentRequest("/2/files/download", pathArgument(path)), *accessToken(), [this, path, done](const ProviderReply &reply) {
        if (!reply.ok()) {
            finishFileOperation(QStringLiteral("download"), context("filePath", path), done,
                                refused<QString>(dropboxProblem(reply), failureOf(reply), QStringLiteral("download")));
            return;
        }
        // The file's metadata comes in a header, its revision with it.
        const std::optional<QJsonObject> metadata = objectOf(reply.header("dropbox-api-result"));
        // With no readable metadata an empty revision is recorded for this path, and the download
        // itself still succeeds.
        rememberRevision(path, metadata ? text(*metadata, "rev") : QString());
        finishFileOperation(QStringLiteral("download"), context("filePath", path), done,
                            Outcome<QString>::success(QString::fromUtf8(reply.body)));
    });
}

void DropboxService::uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done)
{
    if (!accessToken()) {
        failLater(done, kNotConnected);
        return;
    }
    // With autorename off, Dropbox answers a clash with a conflict instead of saving under another
    // name.
    const QByteArray argument = JsonNode::object({{QStringLiteral("path"), JsonNode::string(path)},
                                                  {QStringLiteral("mode"), uploadMode(write)},
                                                  {QStringLiteral("autorename"), JsonNode::boolean(false)}})
                                    .toJson();
    beginUpload();
    ProviderRequest request = contentRequest("/2/files/upload", argument);
    request.headers.emplaceBack("Content-Type", "application/octet-stream");
    // Dropbox stores these bytes as they are, and downloadFile decodes with UTF-8 too, so the two
    // must stay in step.
    request.body = content.toUtf8();
    send(asUpload(request), *accessToken(), [this, path, write, done](const ProviderReply &reply) {
        if (!reply.ok()) {
            // Writing over whatever is there conflicts only with a folder of that name.
            const FailureKind kind = conflictKind(write);
            // A conflict is told to the user by mode: Add gives Exists, Update with a revision
            // gives Changed. For an overwrite neither fits, so the problem itself is turned into
            // NameNotAllowed.
            ProviderProblem problem = dropboxProblem(reply);
            if (problem == ProviderProblem::Conflict && kind == FailureKind::Explained)
                problem = ProviderProblem::NameNotAllowed;
            finishFileOperation(QStringLiteral("upload"), context("path", path), done,
                                refused<CloudFile>(problem, failureOf(reply), QStringLiteral("upload"), kind));
            return;
        }
        const std::optional<QJsonObject> metadata = objectOf(reply.body);
        // An upload's answer describes a file, so the empty listing time passed here is never
        // used. Without a JSON object there is no path or revision to return, and the result is a
        // failure.
        const Outcome<CloudFile> stored
            = metadata ? Outcome<CloudFile>::success(fromMetadata(*metadata, {})) : Outcome<CloudFile>::failure(kNotJson);
        if (stored.ok())
            rememberRevision(stored.value().path, stored.value().revision);
        finishFileOperation(QStringLiteral("upload"), context("path", path), done, stored);
    });
}

void DropboxService::deleteFile(const QString &path, Callback<void> done)
{
    if (!accessToken()) {
        failLater(done, kNotConnected);
        return;
    }
    // A successful answer's body is not read; the status alone decides.
    send(apiRequest("/2/files/delete_v2", pathArgument(path)), *accessToken(), [this, path, done](const ProviderReply &reply) {
        finishFileOperation(QStringLiteral("delete"), context("path", path), done,
                            reply.ok() ? Outcome<void>::success()
                                       : refused<void>(dropboxProblem(reply), failureOf(reply), QStringLiteral("delete")));
    });
}

// Dropbox revokes the sign-in of the token that authorises the call; an access token that
// has expired is renewed first, so the refresh token does not outlive the sign-out.
void DropboxService::revokeGrant(const std::optional<QString> &access, const std::optional<QString> &refresh, Callback<void> done)
{
    // At least one of the two tokens must be given: with no access token, the refresh token is
    // dereferenced without a check.
    if (!access) {
        renewAndRevoke(*refresh, done);
        return;
    }
    // The refresh token is used only when the first revocation fails. Without one, the result of
    // that first attempt is final, be it success or failure.
    backendClient().revokeToken(*access, [this, refresh, done](const Outcome<void> &revoked) {
        if (revoked.ok() || !refresh)
            done(revoked);
        else
            renewAndRevoke(*refresh, done);
    });
}

void DropboxService::renewAndRevoke(const QString &refresh, const Callback<void> &done)
{
    // The renewed access token serves this one revocation and is not stored here. If the renewal
    // fails, its error becomes the result of the sign-out request.
    backendClient().refreshToken(refresh, [this, done](const Outcome<OAuthTokens> &renewed) {
        if (!renewed.ok())
            done(Outcome<void>::failure(renewed.error()));
        else
            backendClient().revokeToken(renewed.value().accessToken, done);
    });
}

void DropboxService::getAccessToken(Callback<QString> done) const
{
    // Storage may answer after the service is gone; done is then not called at all. The token
    // comes from storage, not from the copy in memory.
    std::weak_ptr<bool> alive = lifetime();
    tokens().readAccess([alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        done(token ? Outcome<QString>::success(*token) : Outcome<QString>::failure(kNoAccessToken));
    });
}

void DropboxService::setAccessToken(const QString &token)
{
    // Sets both copies, the one requests use now and the one read back from storage. The refresh
    // token is not changed.
    setAccessTokenInMemory(token);
    tokens().writeAccess(token);
}

} // namespace vellumora::ui
