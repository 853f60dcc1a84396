#pragma once

#include "fakes/scripted_http_server.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumora::testing {

// Google's Drive REST API v3 over an in-memory drive, for the calls the program makes:
// files.list with its q language (parents, mimeType, name, trashed; and, or, not,
// parentheses; quoted literals with \' and \\), fields, orderBy folder,name and paging by
// pageToken; files.get with fields; alt=media download; multipart upload; an update of a
// file's content by PATCH (uploadType media or multipart); files.update of the metadata (PATCH
// with a JSON body: name, trashed, which a folder's contents share); delete; about. Errors have Drive's
// JSON shape: 400 Invalid Value, 404 File not found, 403 fileNotDownloadable. The bearer
// token is checked by the caller.
class FakeGoogleDriveApi
{
public:
    static constexpr auto kFolderType = "application/vnd.google-apps.folder";
    static const QDateTime kModified; // what items added by a test report

    struct File
    {
        QString id;
        QString name;
        QString mimeType;
        QStringList parents;
        QByteArray content;
        QDateTime modified;
        bool trashed = false;
        qint64 version = 1; // grows with every change, as Drive's does
    };

    // The new item's identifier ("root" is the top of My Drive and always exists).
    QString addFolder(const QString &name, const QString &parent = QStringLiteral("root"), const QString &id = {});
    QString addFile(const QString &name, const QString &mimeType, const QByteArray &content, const QString &parent = QStringLiteral("root"),
                    bool trashed = false, const QString &id = {});
    std::optional<File> file(const QString &id) const;
    // The items in a folder with that name, in creation order.
    QList<File> named(const QString &name, const QString &parent = QStringLiteral("root")) const;
    // The file's content changed by someone else: a new version.
    void changeElsewhere(const QString &id, const QByteArray &content);

    // Entries per files.list page when the request names no pageSize (Drive's default: 100).
    int pageSize = 100;
    // The q texts of the listings received, decoded.
    QStringList queries;

    // The answer to a request for Drive, or none when the target is not Drive's.
    std::optional<ScriptedAnswer> answer(const RecordedRequest &request);

private:
    ScriptedAnswer list(const QMap<QString, QString> &parameters);
    ScriptedAnswer download(const QString &id, const QMap<QString, QString> &parameters);
    ScriptedAnswer upload(const RecordedRequest &request, const QMap<QString, QString> &parameters);
    ScriptedAnswer update(const QString &id, const RecordedRequest &request, const QMap<QString, QString> &parameters);
    ScriptedAnswer updateMetadata(const QString &id, const RecordedRequest &request, const QMap<QString, QString> &parameters);
    ScriptedAnswer remove(const QString &id);
    ScriptedAnswer answerWithFields(const File &file, const QMap<QString, QString> &parameters) const;

    QMap<QString, File> m_files; // by identifier
    QStringList m_order; // identifiers in creation order
    int m_created = 0;
};

} // namespace vellumora::testing
