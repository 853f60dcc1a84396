/*
 * Stateless helpers that convert a cloud entry to and from a map, format its size and date for
 * display, and derive folder and upload paths. The path helpers branch on the provider, since one
 * kind of path can be cut at its slashes and the other cannot.
 */
#include "cloud/cloud_listing.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace vellumora::ui {

bool isTopFolder(const QString &path)
{
    return path.isEmpty() || path == QLatin1String("root");
}

QVariantMap cloudFileToVariant(const CloudFile &file)
{
    return {{QStringLiteral("id"), file.id},
            {QStringLiteral("name"), file.name},
            {QStringLiteral("path"), file.path},
            {QStringLiteral("size"), double(file.size)},
            {QStringLiteral("modified"), file.modified},
            {QStringLiteral("isFolder"), file.isFolder},
            {QStringLiteral("revision"), file.revision}};
}

// The values are given by position, so they must follow the field order of CloudFile. A missing
// key yields the type's default: an empty string, 0, false or an invalid time.
CloudFile cloudFileFromVariant(const QVariantMap &record)
{
    return {record.value(QStringLiteral("id")).toString(),         record.value(QStringLiteral("name")).toString(),
            record.value(QStringLiteral("path")).toString(),       qint64(record.value(QStringLiteral("size")).toDouble()),
            record.value(QStringLiteral("modified")).toDateTime(), record.value(QStringLiteral("isFolder")).toBool(),
            record.value(QStringLiteral("revision")).toString()};
}

QString formatFileSize(qint64 bytes)
{
    static constexpr std::array units{"B", "KB", "MB", "GB"};
    if (bytes <= 0)
        return QStringLiteral("0 B");
    // The unit is the whole part of the base-1024 logarithm: 1536 gives about 1.06, so unit 1 and
    // "1.50", trimmed to "1.5 KB". The cap at the last unit makes 5 TB read "5120 GB". Zero and
    // negative sizes have returned above, as they have no logarithm.
    const int unit = std::min(int(std::floor(std::log(double(bytes)) / std::log(1024.0))), int(units.size()) - 1);
    QString number = QString::number(double(bytes) / std::pow(1024.0, unit), 'f', 2);
    // Two decimals are always written, so trimming stops at the point at the latest: "100.00"
    // becomes "100." and then "100", keeping its own zeros.
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return number + QLatin1Char(' ') + QLatin1String(units[size_t(unit)]);
}

QString formatFileDate(const QDateTime &modified, const QString &languageTag)
{
    if (!modified.isValid())
        return {};
    const QLocale locale(languageTag);
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Without this test a format that already has "yyyy" would have both halves doubled. "M/d/yy"
    // becomes "M/d/yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(modified.toLocalTime().date(), format);
}

bool isTextFileName(const QString &name)
{
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    return extension == QLatin1String("md") || extension == QLatin1String("txt") || extension == QLatin1String("markdown");
}

QString folderChipName(const QString &path, const QString &folderName)
{
    if (isTopFolder(path))
        return {};
    if (!folderName.isEmpty())
        return folderName;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentFolderPath(const QString &providerId, const QString &path)
{
    if (providerId != QLatin1String("dropbox"))
        return QStringLiteral("root");
    // "/a/b" gives "/a", and "/a" gives "", the top folder. The lower bound of 0 matters when
    // there is no slash: left(-1) would return the whole path.
    return path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
}

QString uploadPath(const QString &providerId, const QString &currentPath, const QString &fileName)
{
    if (providerId == QLatin1String("googledrive"))
        return isTopFolder(currentPath) ? fileName : currentPath + QLatin1Char('/') + fileName;
    // At the top folder the empty path still gains its slash: "" and "a.md" make "/a.md".
    return currentPath + QLatin1Char('/') + fileName;
}

} // namespace vellumora::ui
