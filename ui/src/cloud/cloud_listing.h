#pragma once

#include "cloud/cloud_service.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace vellumora::ui {

// A cloud file as a view's signal carries it: a map of id, name, path, size, modified, isFolder and revision.
QVariantMap cloudFileToVariant(const CloudFile &file);
CloudFile cloudFileFromVariant(const QVariantMap &record);

// "" is Dropbox's top folder, "root" Google Drive's.
bool isTopFolder(const QString &path);
// Binary units, at most two decimals, trailing zeros dropped: "0 B", "1.5 KB", "1.18 MB".
// Sizes past the gigabytes stay in GB.
QString formatFileSize(qint64 bytes);
// The day only, in the language's short numeric form with the year written in full, as a
// browser writes a date; empty for a time the provider did not give.
QString formatFileDate(const QDateTime &modified, const QString &languageTag);
// Whether the name ends in .md, .txt or .markdown, in any case; a name without a dot is
// taken whole, as if it were its extension.
bool isTextFileName(const QString &name);
// The name on the explorer's folder chip; empty at the top folder, which views call "Home".
QString folderChipName(const QString &path, const QString &folderName);
// Where the back button leads: one level up in Dropbox. A Google Drive folder is known by
// its identifier only, so there it is always the top folder.
QString parentFolderPath(const QString &providerId, const QString &path);
// The path an upload of `fileName` into the current folder goes to: Dropbox takes a path
// from its root, Google Drive a parent folder's identifier before the name.
QString uploadPath(const QString &providerId, const QString &currentPath, const QString &fileName);

} // namespace vellumora::ui
