#pragma once

#include <QList>
#include <QString>

namespace vellumora::voice {

// A language the recogniser can follow: its acoustic model and pronouncing dictionary.
struct SpeechModel
{
    QString language; // a BCP 47 tag, "en-US"
    QString acousticModel;
    QString dictionary;
};

// Where Debian's model packages (pocketsphinx-en-us) put their models.
inline constexpr auto kSpeechModelRoot = "/usr/share/pocketsphinx/model";

// The languages whose models are installed under `root`, each folder "xx-yy" holding the
// acoustic model "xx-yy/" and a dictionary "*.dict".
QList<SpeechModel> installedSpeechModels(const QString &root = QString::fromLatin1(kSpeechModelRoot));

} // namespace vellumora::voice
