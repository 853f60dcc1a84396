/*
 * Lists the speech models found below a root folder, in order of folder name, passing over folders
 * that lack an acoustic model or a dictionary.
 */
#include "voice/speech_models.h"

#include <QDir>
#include <QFileInfo>

namespace vellumora::voice {

QList<SpeechModel> installedSpeechModels(const QString &root)
{
    QList<SpeechModel> models;
    const QDir base(root);
    for (const QString &name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir folder(base.filePath(name));
        const QString acoustic = folder.filePath(name);
        const QStringList dictionaries = folder.entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
        if (!QFileInfo::exists(acoustic + QStringLiteral("/mdef")) || dictionaries.isEmpty())
            continue;
        QString language = name;
        // "en-us" becomes "en-US"; a name without a dash stays as it is.
        if (const qsizetype dash = language.indexOf(QLatin1Char('-')); dash > 0)
            language = language.first(dash) + QLatin1Char('-') + language.sliced(dash + 1).toUpper();
        // With several dictionaries, the first by name is taken.
        models.append({language, acoustic, folder.filePath(dictionaries.first())});
    }
    return models;
}

} // namespace vellumora::voice
