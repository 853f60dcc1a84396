/*
 * Turns the record of repaired storage into one translated text: first a sentence listing the
 * restored items, then one for each damaged file that was set aside. With nothing restored and no
 * file set aside the result is empty, which the caller takes as nothing to tell.
 */
#include "app/storage_repair_notice.h"

#include "i18n/translator.h"
#include "storage/storage_backend.h"

#include <QStringList>

namespace vellumora::ui {
namespace {
// The name of what the user lost and got back; the two tokens of a provider are one sign-in.
QString itemKey(const QString &storageKey)
{
    if (storageKey == QLatin1String(StorageBackend::kPreferencesKey))
        return QStringLiteral("messages.storageRepair.items.preferences");
    if (storageKey == QLatin1String("vellumora:content"))
        return QStringLiteral("messages.storageRepair.items.content");
    if (storageKey == QLatin1String("vellumora:scrollPosition"))
        return QStringLiteral("messages.storageRepair.items.scrollPosition");
    // Any key not matched above counts as a cloud sign-in, so a new kind of stored key needs its
    // own case here.
    return QStringLiteral("messages.storageRepair.items.cloudSignIn");
}
} // namespace

QString storageRepairNotice(const StorageRepairs &repairs, const Translator &translator)
{
    QStringList items;
    for (const QString &key : repairs.restoredKeys) {
        const QString item = translator.t(itemKey(key));
        // Two restored token keys translate to the same item, and it is listed once.
        if (!items.contains(item))
            items.append(item);
    }
    QStringList sentences;
    if (!items.isEmpty())
        sentences.append(
            translator.t(QStringLiteral("messages.storageRepair.restored"), {{QStringLiteral("items"), items.join(QStringLiteral(", "))}}));
    for (const QString &path : repairs.setAsideFiles)
        sentences.append(translator.t(QStringLiteral("messages.storageRepair.setAside"), {{QStringLiteral("path"), path}}));
    return sentences.join(QLatin1Char(' '));
}

} // namespace vellumora::ui
