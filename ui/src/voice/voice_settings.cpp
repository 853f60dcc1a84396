/*
 * Keeps one settings record in memory and mirrors it as JSON under a single key of the store. The
 * constructor reads it once; after that each setter ignores an unchanged value and otherwise goes
 * through save(), which writes the whole record and then emits changed(). The lists of microphones
 * and languages are gathered anew on each call and are not stored.
 */
#include "voice/voice_settings.h"

#include "storage/local_store.h"
#include "voice/speech_models.h"

#include <QAudioDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMediaDevices>

#include <algorithm>

namespace vellumora::ui {

VoiceSettings::VoiceSettings(LocalStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // A missing or malformed item ends as an empty object, which leaves the defaults in place.
    const QJsonObject stored
        = QJsonDocument::fromJson(m_store.getItem(QString::fromLatin1(kStorageKey)).value_or(QString()).toUtf8()).object();
    m_current.device = stored.value(QStringLiteral("device")).toString();
    // The default is the fallback for a missing or non-numeric value, and a stored 1.7 becomes
    // 1.0.
    m_current.sensitivity = std::clamp(stored.value(QStringLiteral("sensitivity")).toDouble(m_current.sensitivity), 0.0, 1.0);
    const QString language = stored.value(QStringLiteral("language")).toString();
    // An empty tag would match no model, so the default language stays.
    if (!language.isEmpty())
        m_current.language = language;
}

VoiceSettings::~VoiceSettings() = default;

void VoiceSettings::setDevice(const QString &id)
{
    if (id == m_current.device)
        return;
    m_current.device = id;
    save();
}

void VoiceSettings::setSensitivity(double value)
{
    // Clamped before the comparison, so 1.5 is no change when the value is already 1.0.
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_current.sensitivity)
        return;
    m_current.sensitivity = value;
    save();
}

void VoiceSettings::setLanguage(const QString &tag)
{
    if (tag == m_current.language)
        return;
    m_current.language = tag;
    save();
}

QVariantList VoiceSettings::devices() const
{
    // The sound server is asked once a list of microphones is wanted, not at every start:
    // reaching it can take long, and most starts never need it.
    if (!m_devices) {
        // A const getter creates the watcher on first use, but the parent that owns it and the
        // signal's receiver must be non-const.
        auto *self = const_cast<VoiceSettings *>(this);
        m_devices = new QMediaDevices(self);
        connect(m_devices, &QMediaDevices::audioInputsChanged, self, &VoiceSettings::devicesChanged);
    }
    QVariantList list;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        list.append(QVariantMap{{QStringLiteral("id"), QString::fromUtf8(device.id())}, {QStringLiteral("name"), device.description()}});
    return list;
}

QVariantList VoiceSettings::languages() const
{
    QVariantList list;
    for (const voice::SpeechModel &model : voice::installedSpeechModels()) {
        const QLocale locale(model.language);
        const QString name = locale.nativeLanguageName() + QStringLiteral(" (") + locale.nativeTerritoryName() + QLatin1Char(')');
        list.append(QVariantMap{{QStringLiteral("tag"), model.language}, {QStringLiteral("name"), name}});
    }
    return list;
}

void VoiceSettings::save()
{
    const QJsonObject record{{QStringLiteral("device"), m_current.device},
                             {QStringLiteral("sensitivity"), m_current.sensitivity},
                             {QStringLiteral("language"), m_current.language}};
    // Stored before changed() is emitted, so a listener that reads the store finds the new record.
    m_store.setItem(QString::fromLatin1(kStorageKey), QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    emit changed();
}

} // namespace vellumora::ui
