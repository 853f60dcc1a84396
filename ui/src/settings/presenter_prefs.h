#pragma once

#include "gamepad/gamepad_mapping.h"
#include "input/hotkey_defaults.h"
#include "midi/midi_mapping.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>

namespace vellumora::ui {

class LocalStore;
class Translator;

// The presenter's own preferences. They live in a record of their own beside the
// teleprompter's preferences, so versions that do not know them read theirs unchanged;
// members this version does not know are kept when it writes the record.
class PresenterPrefs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool countdown READ countdown WRITE setCountdown NOTIFY countdownChanged FINAL)
    // The talent display: the screen chosen for it by name (empty: another screen than the
    // operator's, when there is one), its own mirroring, and whether it shows time and progress.
    Q_PROPERTY(QString talentScreen READ talentScreen WRITE setTalentScreen NOTIFY talentChanged FINAL)
    Q_PROPERTY(bool talentMirrorH READ talentMirrorH WRITE setTalentMirrorH NOTIFY talentChanged FINAL)
    Q_PROPERTY(bool talentMirrorV READ talentMirrorV WRITE setTalentMirrorV NOTIFY talentChanged FINAL)
    Q_PROPERTY(bool talentShowsTime READ talentShowsTime WRITE setTalentShowsTime NOTIFY talentChanged FINAL)
    // The height of the talent's time and progress as a share of its screen's height.
    Q_PROPERTY(double talentTimeSize READ talentTimeSize WRITE setTalentTimeSize NOTIFY talentChanged FINAL)
    // Elapsed and left stay on the operator's screen while the toolbar hides; off unless chosen.
    Q_PROPERTY(bool clockWhilePlaying READ clockWhilePlaying WRITE setClockWhilePlaying NOTIFY clockWhilePlayingChanged FINAL)
    // The control interface on 127.0.0.1 for automation; off unless chosen.
    Q_PROPERTY(bool localControl READ localControl WRITE setLocalControl NOTIFY localControlChanged FINAL)
    // OSC over UDP, off unless chosen, on the one address chosen (127.0.0.1 by default).
    Q_PROPERTY(bool osc READ osc WRITE setOsc NOTIFY oscChanged FINAL)
    Q_PROPERTY(QString oscAddress READ oscAddress WRITE setOscAddress NOTIFY oscChanged FINAL)
    Q_PROPERTY(bool phoneRemote READ phoneRemote WRITE setPhoneRemote NOTIFY phoneRemoteChanged FINAL)
    // Empty: the first of this computer's network addresses.
    Q_PROPERTY(QString phoneRemoteAddress READ phoneRemoteAddress WRITE setPhoneRemoteAddress NOTIFY phoneRemoteChanged FINAL)
    Q_PROPERTY(bool phoneShowsScript READ phoneShowsScript WRITE setPhoneShowsScript NOTIFY phoneShowsScriptChanged FINAL)
    // MIDI input, off unless chosen, on the one port chosen by name (none at first).
    Q_PROPERTY(bool midi READ midi WRITE setMidi NOTIFY midiChanged FINAL)
    Q_PROPERTY(QString midiPort READ midiPort WRITE setMidiPort NOTIFY midiChanged FINAL)
    // What MIDI runs, one row per action and one for the speed fader, as maps
    // {trigger ({kind: "note" | "control", channel, number}, null when none), action, description}.
    Q_PROPERTY(QVariantList midiMappings READ midiMappingsForQml NOTIFY midiMappingsChanged FINAL)
    // The presenter actions' key bindings as maps {key, ctrlKey, altKey, shiftKey, action, description}.
    Q_PROPERTY(QVariantList sectionHotkeys READ sectionHotkeysForQml NOTIFY sectionHotkeysChanged FINAL)
    // Their gamepad buttons as maps {buttonIndex (null when none), action, description}.
    Q_PROPERTY(QVariantList sectionGamepadMappings READ sectionGamepadMappingsForQml NOTIFY sectionGamepadMappingsChanged FINAL)
public:
    static constexpr auto kStorageKey = "presenter_preferences";
    static constexpr int kCountdownSeconds = 3;
    static constexpr auto kLocalControl = "localControl";
    static constexpr auto kOsc = "osc";
    static constexpr auto kOscAddress = "oscAddress";
    static constexpr auto kPhoneRemote = "phoneRemote";
    static constexpr auto kPhoneRemoteAddress = "phoneRemoteAddress";
    static constexpr auto kPhoneShowsScript = "phoneShowsScript";
    static constexpr auto kMidi = "midi";
    static constexpr auto kMidiPort = "midiPort";
    static constexpr auto kMidiMappings = "midiMappings";
    static constexpr auto kClockWhilePlaying = "clockWhilePlaying";
    static constexpr double kTalentTimeSizeDefault = 0.06;
    static constexpr double kTalentTimeSizeMin = 0.03;
    static constexpr double kTalentTimeSizeMax = 0.15;

    PresenterPrefs(LocalStore &local, const Translator &translator, QObject *parent = nullptr);

    // A 3-2-1 over the script before playback starts; off unless chosen.
    bool countdown() const { return m_countdown; }
    void setCountdown(bool countdown);
    int countdownSeconds() const { return m_countdown ? kCountdownSeconds : 0; }

    QString talentScreen() const;
    void setTalentScreen(const QString &name);
    bool talentMirrorH() const;
    void setTalentMirrorH(bool mirror);
    bool talentMirrorV() const;
    void setTalentMirrorV(bool mirror);
    bool talentShowsTime() const;
    void setTalentShowsTime(bool shows);
    // A size outside the limits reads as the default and is not stored.
    double talentTimeSize() const;
    void setTalentTimeSize(double share);
    bool clockWhilePlaying() const { return m_record.value(QLatin1String(kClockWhilePlaying)).toBool(false); }
    void setClockWhilePlaying(bool on);

    bool localControl() const { return m_record.value(QLatin1String(kLocalControl)).toBool(false); }
    void setLocalControl(bool on);
    bool osc() const { return m_record.value(QLatin1String(kOsc)).toBool(false); }
    void setOsc(bool on);
    QString oscAddress() const;
    void setOscAddress(const QString &address);
    bool phoneRemote() const { return m_record.value(QLatin1String(kPhoneRemote)).toBool(false); }
    void setPhoneRemote(bool on);
    QString phoneRemoteAddress() const;
    void setPhoneRemoteAddress(const QString &address);
    bool phoneShowsScript() const { return m_record.value(QLatin1String(kPhoneShowsScript)).toBool(false); }
    void setPhoneShowsScript(bool shows);
    bool midi() const { return m_record.value(QLatin1String(kMidi)).toBool(false); }
    void setMidi(bool on);
    QString midiPort() const { return m_record.value(QLatin1String(kMidiPort)).toString(); }
    void setMidiPort(const QString &name);

    CustomMidiMapping midiMappings() const;
    QVariantList midiMappingsForQml() const;
    // A trigger map assigns it, null takes the assignment away. A trigger another action has
    // is refused: the answer is then that action's description, and empty otherwise.
    Q_INVOKABLE QString updateMidiMapping(const QString &action, const QVariant &trigger);
    Q_INVOKABLE void resetMidiMappings();

    // One binding per presenter action, in their order, described in the current language.
    CustomHotkeyMapping hotkeys() const;
    QVariantList sectionHotkeysForQml() const;
    // A binding that names no presenter action is ignored; an empty key unbinds.
    Q_INVOKABLE void updateHotkey(const QString &action, const QVariantMap &definition);
    Q_INVOKABLE void resetHotkeys();

    // One button per presenter action, in their order; none unless chosen.
    CustomGamepadMapping gamepadMappings() const;
    QVariantList sectionGamepadMappingsForQml() const;
    // A number assigns that button, anything else takes the button away.
    Q_INVOKABLE void updateGamepadMapping(const QString &action, const QVariant &buttonIndex);
    Q_INVOKABLE void resetGamepadMappings();

signals:
    void countdownChanged();
    void talentChanged();
    void clockWhilePlayingChanged();
    void localControlChanged();
    void oscChanged();
    void phoneRemoteChanged();
    void phoneShowsScriptChanged();
    void midiChanged();
    void midiMappingsChanged();
    void sectionHotkeysChanged();
    void sectionGamepadMappingsChanged();

private:
    void save();
    // A talent member of the record: absent or of another type reads as the default.
    QJsonValue talentValue(const char *member) const;
    // Stores a changed value and tells.
    void setTalentValue(const char *member, const QJsonValue &value);
    // Drops a member and tells when it was there.
    bool forget(const char *member);

    LocalStore &m_local;
    const Translator &m_translator;
    QJsonObject m_record;
    bool m_countdown = false;
};

} // namespace vellumora::ui
