#include "cloud/drive/google_drive_service.h"
#include "core/log_categories.h"

#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "cloud/cloud_listing.h"
#include "cloud/provider_network.h"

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

// A refusal names the operation and the answer's reason phrase (none over HTTP/2).
QString failureOf(const char *operation, const ProviderReply &reply)
{
    if (reply.status == 0)
        return reply.networkError;
    return QStringLiteral("Failed to %1: ").arg(QLatin1String(operation)) + QString::fromUtf8(reply.reason);
}

// An HTML form's encoding: spaces as "+", all but letters, digits and "*-._" as %XX.
QByteArray formEncoded(const QByteArray &text)
{
    return QUrl::toPercentEncoding(QString::fromUtf8(text), "* ", "~").replace(' ', '+');
}

CloudFile fromResource(const QJsonObject &resource)
{
    CloudFile file;
    file.id = resource.value(QLatin1String("id")).toString();
    file.path = file.id;
    file.name = resource.value(QLatin1String("name")).toString();
    file.size = resource.value(QLatin1String("size")).toString().toLongLong();
    file.modified = QDateTime::fromString(resource.value(QLatin1String("modifiedTime")).toString(), Qt::ISODateWithMs);
    file.isFolder = resource.value(QLatin1String("mimeType")).toString() == QLatin1String(GoogleDriveService::kFolderType);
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

std::optional<QString> GoogleDriveService::usableToken()
{
    if (!accessToken()) {
        const std::optional<QString> fallback = m_local.getItem(QString::fromLatin1(kFallbackTokenKey));
        if (fallback && !fallback->isEmpty())
            setAccessTokenInMemory(fallback);
    }
    return accessToken();
}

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
    literal.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    // Every entry: Drive's name search matches only the beginnings of words, so scripts are
    // told by their type or their name's extension here, not in the query.
    return QLatin1Char('\'') + literal + QStringLiteral("' in parents and trashed=false");
}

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
    const QString folder = path.isEmpty() ? QStringLiteral("root") : path;
    readListing(folder, {}, {}, [this, path, done](const Outcome<QList<CloudFile>> &listing) {
        finishFileOperation(QStringLiteral("list"), context("path", path), done, listing);
    });
}

// Drive hands a long listing out in pages; each answer's nextPageToken asks for the next.
void GoogleDriveService::readListing(const QString &folder, const QString &pageToken, QList<CloudFile> files, const Listing &done)
{
    if (!accessToken()) {
        done(Outcome<QList<CloudFile>>::failure(kNotConnected));
        return;
    }
    QByteArray url = network().endpoints().googleApiUrl.toUtf8() + "/drive/v3/files?q=" + formEncoded(listQuery(folder).toUtf8())
                     + "&fields=" + formEncoded(kListFields) + "&orderBy=" + formEncoded("folder,name");
    if (!pageToken.isEmpty())
        url += "&pageToken=" + formEncoded(pageToken.toUtf8());
    const ProviderRequest request{"GET", QUrl::fromEncoded(url), {}, {}};
    send(request, *accessToken(), [this, folder, pageToken, files, done](const ProviderReply &reply) mutable {
        if (!reply.ok()) {
            done(Outcome<QList<CloudFile>>::failure(failureOf("list files", reply)));
            return;
        }
        const QJsonObject page = QJsonDocument::fromJson(reply.body).object();
        for (const QJsonValue resource : page.value(QStringLiteral("files")).toArray()) {
            const CloudFile file = fromResource(resource.toObject());
            if (isListed(file, resource.toObject().value(QLatin1String("mimeType")).toString()))
                files.append(file);
        }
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

void GoogleDriveService::downloadFile(const QString &id, Callback<QString> done)
{
    const std::optional<QString> token = usableToken();
    if (!token) {
        failLater(done, kNotConnected);
        return;
    }
    send({"GET", fileUrl(id, "alt=media"), {}, {}}, *token, [this, id, done](const ProviderReply &reply) {
        finishFileOperation(QStringLiteral("download"), context("fileId", id), done,
                            reply.ok() ? Outcome<QString>::success(QString::fromUtf8(reply.body))
                                       : Outcome<QString>::failure(failureOf("download file", reply)));
    });
}

QByteArray GoogleDriveService::multipartBody(const QByteArray &metadataJson, const QByteArray &content)
{
    const QByteArray delimiter = QByteArray("\r\n--") + kBoundary + "\r\n";
    return delimiter + "Content-Type: application/json; charset=UTF-8\r\n\r\n" + metadataJson + delimiter
           + "Content-Type: text/markdown\r\n\r\n" + content + "\r\n--" + kBoundary + "--";
}

void GoogleDriveService::uploadFile(const QString &path, const QString &content, Callback<CloudFile> done)
{
    const std::optional<QString> token = usableToken();
    if (!token) {
        failLater(done, kNotConnected);
        return;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString name = parts.last().isEmpty() ? QStringLiteral("untitled.md") : parts.last();
    const QString parent = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    JsonNode metadata = JsonNode::object({{QStringLiteral("name"), JsonNode::string(name)},
                                          {QStringLiteral("mimeType"), JsonNode::string(QStringLiteral("text/markdown"))}});
    // Without parents the file goes to the top of My Drive.
    if (!parent.isEmpty() && parent != QLatin1String("root"))
        metadata.insert(QStringLiteral("parents"), JsonNode::array({JsonNode::string(parent)}));
    const ProviderRequest request{
        "POST",
        QUrl(network().endpoints().googleUploadUrl + QStringLiteral("/upload/drive/v3/files?uploadType=multipart")),
        {{"Content-Type", QByteArray("multipart/related; boundary=") + kBoundary}},
        multipartBody(metadata.toJson(), content.toUtf8())};
    send(request, *token, [this, path, done](const ProviderReply &reply) {
        finishFileOperation(QStringLiteral("upload"), context("path", path), done,
                            reply.ok() ? Outcome<CloudFile>::success(fromResource(QJsonDocument::fromJson(reply.body).object()))
                                       : Outcome<CloudFile>::failure(failureOf("upload file", reply)));
    });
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
                            reply.ok() ? Outcome<void>::success() : Outcome<void>::failure(failureOf("delete file", reply)));
    });
}

// Either token ends the whole sign-in at Google; the refresh token still works once the
// access token has expired.
void GoogleDriveService::revokeGrant(const std::optional<QString> &access, const std::optional<QString> &refresh, Callback<void> done)
{
    backendClient().revokeToken(refresh ? *refresh : *access, std::move(done));
}

void GoogleDriveService::forgetSignInExtras()
{
    m_local.removeItem(getStateKey());
    m_local.removeItem(QString::fromLatin1(kFallbackTokenKey));
}

void GoogleDriveService::getAccessToken(Callback<QString> done)
{
    const std::optional<QString> token = accessToken();
    deliverLater(&backendClient(), [token, done = std::move(done)] {
        done(token ? Outcome<QString>::success(*token) : Outcome<QString>::failure(kNoAccessToken));
    });
}

void GoogleDriveService::setAccessToken(const QString &token)
{
    setAccessTokenInMemory(token);
    m_local.setItem(QString::fromLatin1(kFallbackTokenKey), token);
}

} // namespace vellumora::ui
