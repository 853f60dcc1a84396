#pragma once

#include "voice/voice_follow.h"

#include <QObject>
#include <QVariantList>

class QMediaDevices;

namespace vellumora::ui {

class LocalStore;

// What follow mode listens with: the microphone, how quiet a voice it hears, and the
// language, of those whose model is installed. Only these choices are stored; the sound
// itself never is.
class VoiceSettings : public QObject
{
    Q_OBJECT
    // The chosen microphone's id; "" for the system's default.
    Q_PROPERTY(QString device READ device WRITE setDevice NOTIFY changed FINAL)
    Q_PROPERTY(double sensitivity READ sensitivity WRITE setSensitivity NOTIFY changed FINAL)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed FINAL)
    // [{id, name}] of the microphones present now.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged FINAL)
    // [{tag, name}] of the languages with an installed model.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT FINAL)
public:
    static constexpr auto kStorageKey = "vellumora:voiceSettings";

    explicit VoiceSettings(LocalStore &store, QObject *parent = nullptr);
    ~VoiceSettings() override;

    QString device() const { return m_current.device; }
    void setDevice(const QString &id);
    double sensitivity() const { return m_current.sensitivity; }
    void setSensitivity(double value);
    QString language() const { return m_current.language; }
    void setLanguage(const QString &tag);
    QVariantList devices() const;
    QVariantList languages() const;
    const VoiceFollow::Settings &current() const { return m_current; }

signals:
    void changed();
    void devicesChanged();

private:
    void save();

    LocalStore &m_store;
    VoiceFollow::Settings m_current;
    mutable QMediaDevices *m_devices = nullptr;
};

} // namespace vellumora::ui
