/*
 * Keeps the presenter's preferences as one JSON object, m_record, read from the local store at
 * construction and written back whole by save(). Getters interpret the object on each call and put
 * a default in place of a missing or unusable member. Setters skip a value that is already in
 * effect, then insert, save and emit, in that order. Hotkey and gamepad bindings are stored
 * sparsely and joined with the PRESENTER_ACTIONS() table when read, which is also when their
 * descriptions are translated.
 */
#include "settings/presenter_prefs.h"

#include "input/hotkey_manager.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "input/midi_record.h"

#include <QHostAddress>
#include <QJsonDocument>

namespace vellumora::ui {
namespace {
// Member names inside the stored object. Renaming one makes the values already stored under it
// count as absent.
constexpr auto kCountdown = "countdown";
constexpr auto kHotkeys = "sectionHotkeys";
constexpr auto kGamepad = "sectionGamepad";
constexpr auto kTalent = "talentDisplay";
// These are members of the nested object under kTalent, not of the record itself.
constexpr auto kTalentScreen = "screen";
constexpr auto kTalentMirrorH = "mirrorH";
constexpr auto kTalentMirrorV = "mirrorV";
constexpr auto kTalentShowsTime = "showsTime";
constexpr auto kTalentTimeSize = "timeSize";

} // namespace

PresenterPrefs::PresenterPrefs(LocalStore &local, const Translator &translator, QObject *parent)
      : QObject(parent), m_local(local), m_translator(translator)
{
    // Descriptions are translated at each read, so a language change alters no stored data; the
    // signals only make views read the lists again.
    connect(&translator, &Translator::languageChanged, this, &PresenterPrefs::sectionHotkeysChanged);
    connect(&translator, &Translator::languageChanged, this, &PresenterPrefs::sectionGamepadMappingsChanged);
    connect(&translator, &Translator::languageChanged, this, &PresenterPrefs::midiMappingsChanged);
    // Anything unreadable counts as absent: every preference keeps its default.
    const std::optional<QString> stored = m_local.getItem(QString::fromLatin1(kStorageKey));
    // Text that is not valid JSON, or JSON that is not an object, gives an empty object here.
    // Members this class does not know stay in m_record and are written back by save().
    if (stored)
        m_record = QJsonDocument::fromJson(stored->toUtf8()).object();
    // Cached apart from the record, so setCountdown() has to update both.
    m_countdown = m_record.value(QLatin1String(kCountdown)).toBool(false);
}

void PresenterPrefs::setCountdown(bool countdown)
{
    if (countdown == m_countdown)
        return;
    m_countdown = countdown;
    m_record.insert(QLatin1String(kCountdown), countdown);
    save();
    emit countdownChanged();
}

// A missing kTalent object reads as an empty one, and a missing member as an undefined value, for
// which the callers' conversions supply the default.
QJsonValue PresenterPrefs::talentValue(const char *member) const
{
    return m_record.value(QLatin1String(kTalent)).toObject().value(QLatin1String(member));
}

void PresenterPrefs::setTalentValue(const char *member, const QJsonValue &value)
{
    // toObject() returns a copy, so the edited object has to be inserted again. Starting from the
    // stored one keeps the other talent members.
    QJsonObject talent = m_record.value(QLatin1String(kTalent)).toObject();
    talent.insert(QLatin1String(member), value);
    m_record.insert(QLatin1String(kTalent), talent);
    save();
    // One signal serves all talent settings, so a listener should read again each one it uses.
    emit talentChanged();
}

QString PresenterPrefs::talentScreen() const
{
    // Gives an empty string when no screen has been stored.
    return talentValue(kTalentScreen).toString();
}

void PresenterPrefs::setTalentScreen(const QString &name)
{
    if (name == talentScreen())
        return;
    setTalentValue(kTalentScreen, name);
}

bool PresenterPrefs::talentMirrorH() const
{
    return talentValue(kTalentMirrorH).toBool(false);
}

void PresenterPrefs::setTalentMirrorH(bool mirror)
{
    if (mirror == talentMirrorH())
        return;
    setTalentValue(kTalentMirrorH, mirror);
}

bool PresenterPrefs::talentMirrorV() const
{
    return talentValue(kTalentMirrorV).toBool(false);
}

void PresenterPrefs::setTalentMirrorV(bool mirror)
{
    if (mirror == talentMirrorV())
        return;
    setTalentValue(kTalentMirrorV, mirror);
}

bool PresenterPrefs::talentShowsTime() const
{
    return talentValue(kTalentShowsTime).toBool(false);
}

void PresenterPrefs::setTalentShowsTime(bool shows)
{
    if (shows == talentShowsTime())
        return;
    setTalentValue(kTalentShowsTime, shows);
}

double PresenterPrefs::talentTimeSize() const
{
    const double share = talentValue(kTalentTimeSize).toDouble(kTalentTimeSizeDefault);
    // A stored size outside the range is replaced by the default, not moved to the nearest limit.
    return share >= kTalentTimeSizeMin && share <= kTalentTimeSizeMax ? share : kTalentTimeSizeDefault;
}

void PresenterPrefs::setTalentTimeSize(double share)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well. Assigning the default while nothing is stored writes nothing, as the getter already
    // returns it.
    if (share == talentTimeSize() || !(share >= kTalentTimeSizeMin && share <= kTalentTimeSizeMax))
        return;
    setTalentValue(kTalentTimeSize, share);
}

void PresenterPrefs::setClockWhilePlaying(bool on)
{
    if (on == clockWhilePlaying())
        return;
    m_record.insert(QLatin1String(kClockWhilePlaying), on);
    save();
    emit clockWhilePlayingChanged();
}

void PresenterPrefs::setLocalControl(bool on)
{
    if (on == localControl())
        return;
    m_record.insert(QLatin1String(kLocalControl), on);
    save();
    emit localControlChanged();
}

void PresenterPrefs::setOsc(bool on)
{
    if (on == osc())
        return;
    m_record.insert(QLatin1String(kOsc), on);
    save();
    emit oscChanged();
}

QString PresenterPrefs::oscAddress() const
{
    // Only an address that reads as one; anything else is the loopback.
    const QString stored = m_record.value(QLatin1String(kOscAddress)).toString();
    // QHostAddress is null for an empty text and for a host name, as it parses numeric addresses
    // only and looks nothing up.
    return QHostAddress(stored).isNull() ? QStringLiteral("127.0.0.1") : stored;
}

void PresenterPrefs::setOscAddress(const QString &address)
{
    // An address that does not parse is ignored and the previous one stays in effect.
    if (address == oscAddress() || QHostAddress(address).isNull())
        return;
    m_record.insert(QLatin1String(kOscAddress), address);
    save();
    // The switch and the address share this signal, so one handler covers both.
    emit oscChanged();
}

void PresenterPrefs::setPhoneRemote(bool on)
{
    if (on == phoneRemote())
        return;
    m_record.insert(QLatin1String(kPhoneRemote), on);
    save();
    emit phoneRemoteChanged();
}

QString PresenterPrefs::phoneRemoteAddress() const
{
    const QString stored = m_record.value(QLatin1String(kPhoneRemoteAddress)).toString();
    // Unlike oscAddress(), there is no loopback to fall back on: an empty string tells the caller
    // that no usable address is stored.
    return QHostAddress(stored).isNull() ? QString() : stored;
}

void PresenterPrefs::setPhoneRemoteAddress(const QString &address)
{
    if (address == phoneRemoteAddress() || QHostAddress(address).isNull())
        return;
    m_record.insert(QLatin1String(kPhoneRemoteAddress), address);
    save();
    emit phoneRemoteChanged();
}

void PresenterPrefs::setPhoneShowsScript(bool shows)
{
    if (shows == phoneShowsScript())
        return;
    m_record.insert(QLatin1String(kPhoneShowsScript), shows);
    save();
    emit phoneShowsScriptChanged();
}

void PresenterPrefs::setMidi(bool on)
{
    if (on == midi())
        return;
    m_record.insert(QLatin1String(kMidi), on);
    save();
    emit midiChanged();
}

void PresenterPrefs::setMidiPort(const QString &name)
{
    if (name == midiPort())
        return;
    m_record.insert(QLatin1String(kMidiPort), name);
    save();
    // Also emitted by setMidi(), so a listener cannot tell from the signal whether the port or the
    // switch changed.
    emit midiChanged();
}

// Rebuilt from the stored object at each call, so the caller gets its own copy and may edit it
// freely.
CustomMidiMapping PresenterPrefs::midiMappings() const
{
    return readMidiMappings(m_record.value(QLatin1String(kMidiMappings)).toObject(), m_translator);
}

QVariantList PresenterPrefs::midiMappingsForQml() const
{
    // The qualified name is needed because the member of the same name hides the free function
    // inside the class.
    return vellumora::ui::midiMappingsForQml(midiMappings());
}

// Returns the description of the action that already holds the trigger, or an empty string. Empty
// does not prove success: an unfit trigger or an unknown action also gives it, with nothing saved
// or signalled.
QString PresenterPrefs::updateMidiMapping(const QString &action, const QVariant &trigger)
{
    CustomMidiMapping mapping = midiMappings();
    const std::optional<MidiTrigger> wanted = midiTriggerFromVariant(trigger);
    switch (assignMidiTrigger(mapping, action, wanted)) {
    case MidiAssignment::Conflict:
        // Both wanted and the owner are dereferenced unchecked, so Conflict must only be reported
        // for a trigger that is present and held by another action.
        return midiTriggerOwner(mapping, *wanted, action)->description;
    case MidiAssignment::Unfit:
    case MidiAssignment::UnknownAction:
        return {};
    case MidiAssignment::Assigned:
    case MidiAssignment::Cleared:
        break;
    }
    // The whole mapping is written, not just the changed action, in the form midiMappings() reads
    // back.
    m_record.insert(QLatin1String(kMidiMappings), writeMidiMappings(mapping));
    save();
    emit midiMappingsChanged();
    return {};
}

void PresenterPrefs::resetMidiMappings()
{
    // Removing the member is enough, because midiMappings() then reads an empty object. Nothing is
    // signalled when there was nothing to remove.
    if (forget(kMidiMappings))
        emit midiMappingsChanged();
}

CustomHotkeyMapping PresenterPrefs::hotkeys() const
{
    const QJsonObject stored = m_record.value(QLatin1String(kHotkeys)).toObject();
    CustomHotkeyMapping mapping;
    // The action table drives the loop, so the result has one entry for each of its actions, in
    // table order, and stored bindings of other actions are ignored.
    for (const HotkeyActionInfo &info : PRESENTER_ACTIONS()) {
        // A binding that cannot be read stays unbound rather than binding a wrong key.
        const QJsonObject binding = stored.value(info.action).toObject();
        // Starts as the default key without modifiers. Stored modifiers count only together with a
        // string key: {"key":"n","ctrlKey":true} gives Ctrl+n, while {"ctrlKey":true} alone
        // changes nothing.
        HotkeyDefinition definition{info.defaultKey, false, false, false, info.action, m_translator.t(info.labelKey)};
        if (binding.value(QLatin1String("key")).isString()) {
            definition.key = binding.value(QLatin1String("key")).toString();
            definition.ctrlKey = binding.value(QLatin1String("ctrlKey")).toBool(false);
            definition.altKey = binding.value(QLatin1String("altKey")).toBool(false);
            definition.shiftKey = binding.value(QLatin1String("shiftKey")).toBool(false);
        }
        mapping.push_back(definition);
    }
    return mapping;
}

QVariantList PresenterPrefs::sectionHotkeysForQml() const
{
    QVariantList list;
    for (const HotkeyDefinition &definition : hotkeys())
        list.append(HotkeyManager::toMap(definition));
    return list;
}

void PresenterPrefs::updateHotkey(const QString &action, const QVariantMap &definition)
{
    // Keeps the stored object to actions that hotkeys() can list.
    if (!isPresenterAction(action))
        return;
    const HotkeyDefinition wanted = HotkeyManager::fromMap(definition);
    QJsonObject stored = m_record.value(QLatin1String(kHotkeys)).toObject();
    // Only the key and modifiers are stored; action and description are filled in again from the
    // table when read.
    stored.insert(action, QJsonObject{{QStringLiteral("key"), wanted.key},
                                      {QStringLiteral("ctrlKey"), wanted.ctrlKey},
                                      {QStringLiteral("altKey"), wanted.altKey},
                                      {QStringLiteral("shiftKey"), wanted.shiftKey}});
    m_record.insert(QLatin1String(kHotkeys), stored);
    save();
    emit sectionHotkeysChanged();
}

void PresenterPrefs::resetHotkeys()
{
    if (forget(kHotkeys))
        emit sectionHotkeysChanged();
}

CustomGamepadMapping PresenterPrefs::gamepadMappings() const
{
    const QJsonObject stored = m_record.value(QLatin1String(kGamepad)).toObject();
    CustomGamepadMapping mapping;
    for (const HotkeyActionInfo &info : PRESENTER_ACTIONS()) {
        const QJsonValue button = stored.value(info.action);
        // Button 0 is valid. A negative number or a value of another type leaves the action
        // unbound; there is no default button.
        const bool usable = button.isDouble() && button.toDouble() >= 0;
        mapping.push_back({usable ? std::optional<double>(button.toDouble()) : std::nullopt, info.action, m_translator.t(info.labelKey)});
    }
    return mapping;
}

QVariantList PresenterPrefs::sectionGamepadMappingsForQml() const
{
    QVariantList list;
    for (const GamepadMapping &entry : gamepadMappings())
        list.append(
            QVariantMap{{QStringLiteral("buttonIndex"), entry.buttonIndex ? QVariant(*entry.buttonIndex) : QVariant::fromValue(nullptr)},
                        {QStringLiteral("action"), entry.action},
                        {QStringLiteral("description"), entry.description}});
    return list;
}

void PresenterPrefs::updateGamepadMapping(const QString &action, const QVariant &buttonIndex)
{
    if (!isPresenterAction(action))
        return;
    bool isNumber = false;
    const double index = buttonIndex.toDouble(&isNumber);
    QJsonObject stored = m_record.value(QLatin1String(kGamepad)).toObject();
    // Clearing removes the entry instead of storing null, as gamepadMappings() reads a missing one
    // as unbound. A text such as "2" converts and is stored as the number 2.
    if (buttonIndex.isNull() || !isNumber || index < 0)
        stored.remove(action);
    else
        stored.insert(action, index);
    m_record.insert(QLatin1String(kGamepad), stored);
    save();
    emit sectionGamepadMappingsChanged();
}

void PresenterPrefs::resetGamepadMappings()
{
    if (forget(kGamepad))
        emit sectionGamepadMappingsChanged();
}

// Returns whether the member existed, so that the reset methods signal only a real change. An
// absent member causes no write.
bool PresenterPrefs::forget(const char *member)
{
    if (!m_record.contains(QLatin1String(member)))
        return false;
    m_record.remove(QLatin1String(member));
    save();
    return true;
}

// Writes the entire object, so m_record must already hold the change when this is called.
void PresenterPrefs::save()
{
    m_local.setItem(QString::fromLatin1(kStorageKey), QString::fromUtf8(QJsonDocument(m_record).toJson(QJsonDocument::Compact)));
}

} // namespace vellumora::ui
