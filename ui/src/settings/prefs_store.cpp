/*
 * Keeps one PreferenceRecord in memory and passes each change on as a field signal, a storage
 * write, or both. Plain setters compare, assign and emit without writing; the step, toggle,
 * alignment, hotkey and gamepad operations call such a setter and then save(). Saving serialises
 * the whole record under one key, while loading parses that text, has
 * PreferenceRecord::fromStored() check it and passes the result through assign(). Style variables
 * are published by applyCSSVariables() alone, so neither a setter nor load() does that itself.
 */
#include "settings/prefs_store.h"
#include "core/log_categories.h"

#include "input/hotkey_manager.h"
#include "core/ordered_json.h"
#include "storage/storage.h"
#include "settings/style_variables.h"

#include <QDebug>

namespace vellumora::ui {
namespace {
// Shared by load() and save(). With another key a record already stored would no longer be found.
constexpr auto kPreferencesKey = "preferences";
}

// The record is usable before load() runs, because it starts as the defaults built with the
// translator.
PrefsStore::PrefsStore(Storage &storage, const Translator &translator, StyleVariables &style, QObject *parent)
      : QObject(parent), m_storage(storage), m_translator(translator), m_style(style), m_record(PreferenceRecord::defaults(translator))
{}

// The plain setters share this pattern: an equal value returns early, so a two-way binding that
// writes back what it was just told causes no second signal. The assignment comes before the
// signal because handlers read the new value through the getter.
void PrefsStore::setFontFamily(const QString &value)
{
    if (m_record.fontFamily == value)
        return;
    m_record.fontFamily = value;
    emit fontFamilyChanged();
}

void PrefsStore::setFontSizePx(double value)
{
    if (m_record.fontSizePx == value)
        return;
    m_record.fontSizePx = value;
    emit fontSizePxChanged();
}

void PrefsStore::setLineHeight(double value)
{
    if (m_record.lineHeight == value)
        return;
    m_record.lineHeight = value;
    emit lineHeightChanged();
}

void PrefsStore::setFgColor(const QString &value)
{
    if (m_record.fgColor == value)
        return;
    m_record.fgColor = value;
    emit fgColorChanged();
}

void PrefsStore::setBgColor(const QString &value)
{
    if (m_record.bgColor == value)
        return;
    m_record.bgColor = value;
    emit bgColorChanged();
}

void PrefsStore::setSpeedPxPerSec(double value)
{
    if (m_record.speedPxPerSec == value)
        return;
    m_record.speedPxPerSec = value;
    emit speedPxPerSecChanged();
}

// Moving a limit leaves speedPxPerSec alone; it takes hold at the next step. With speed 50 and a
// new minimum of 60, decreaseSpeed() computes max(60, 45) and so lands on 60.
void PrefsStore::setSpeedMin(double value)
{
    if (m_record.speedMin == value)
        return;
    m_record.speedMin = value;
    emit speedMinChanged();
}

void PrefsStore::setSpeedMax(double value)
{
    if (m_record.speedMax == value)
        return;
    m_record.speedMax = value;
    emit speedMaxChanged();
}

void PrefsStore::setSpeedUnit(const QString &value)
{
    // The unit is checked before it is stored because speedInWords() compares with one name only
    // and would treat a third unit as pixels.
    if (m_record.speedUnit == value
        || (value != QLatin1String(PreferenceRecord::kUnitPxPerSec) && value != QLatin1String(PreferenceRecord::kUnitWordsPerMinute)))
        return;
    m_record.speedUnit = value;
    emit speedUnitChanged();
}

void PrefsStore::setSpeedWpm(double value)
{
    if (m_record.speedWpm == value)
        return;
    m_record.speedWpm = value;
    emit speedWpmChanged();
}

void PrefsStore::setTargetDurationSec(double value)
{
    if (m_record.targetDurationSec == value)
        return;
    m_record.targetDurationSec = value;
    emit targetDurationSecChanged();
}

void PrefsStore::setMirrorH(bool value)
{
    if (m_record.mirrorH == value)
        return;
    m_record.mirrorH = value;
    emit mirrorHChanged();
}

void PrefsStore::setMirrorV(bool value)
{
    if (m_record.mirrorV == value)
        return;
    m_record.mirrorV = value;
    emit mirrorVChanged();
}

void PrefsStore::setHighlightBandLines(int value)
{
    if (m_record.highlightBandLines == value)
        return;
    m_record.highlightBandLines = value;
    emit highlightBandLinesChanged();
}

void PrefsStore::setHighlightBandPosPct(double value)
{
    if (m_record.highlightBandPosPct == value)
        return;
    m_record.highlightBandPosPct = value;
    emit highlightBandPosPctChanged();
}

void PrefsStore::setDimmingIntensity(double value)
{
    if (m_record.dimmingIntensity == value)
        return;
    m_record.dimmingIntensity = value;
    emit dimmingIntensityChanged();
}

void PrefsStore::writeTextAlignment(const QString &value)
{
    if (m_record.textAlignment == value)
        return;
    m_record.textAlignment = value;
    emit textAlignmentChanged();
}

void PrefsStore::setHotkeys(const CustomHotkeyMapping &mapping)
{
    if (m_record.customHotkeys == mapping)
        return;
    m_record.customHotkeys = mapping;
    emit customHotkeysChanged();
}

void PrefsStore::setGamepadMappings(const CustomGamepadMapping &mapping)
{
    if (m_record.customGamepadMappings == mapping)
        return;
    m_record.customGamepadMappings = mapping;
    emit customGamepadMappingsChanged();
}

QVariantList PrefsStore::customHotkeysList() const
{
    QVariantList list;
    // Each entry goes through its JSON form, so views get plain variants instead of a C++ struct.
    for (const HotkeyDefinition &definition : m_record.customHotkeys)
        list.append(hotkeyToJson(definition).toQJson().toVariant());
    return list;
}

QVariantList PrefsStore::customGamepadMappingsList() const
{
    QVariantList list;
    for (const GamepadMapping &mapping : m_record.customGamepadMappings)
        list.append(gamepadMappingToJson(mapping).toQJson().toVariant());
    return list;
}

// Going through the setters means only fields that differ are signalled. They change one after
// another, so a handler running on an early signal still sees the old values of the fields further
// down.
void PrefsStore::assign(const PreferenceRecord &record)
{
    setFontFamily(record.fontFamily);
    setFontSizePx(record.fontSizePx);
    setLineHeight(record.lineHeight);
    setFgColor(record.fgColor);
    setBgColor(record.bgColor);
    setSpeedPxPerSec(record.speedPxPerSec);
    setSpeedMin(record.speedMin);
    setSpeedMax(record.speedMax);
    setSpeedUnit(record.speedUnit);
    setSpeedWpm(record.speedWpm);
    setTargetDurationSec(record.targetDurationSec);
    setMirrorH(record.mirrorH);
    setMirrorV(record.mirrorV);
    setHighlightBandLines(record.highlightBandLines);
    setHighlightBandPosPct(record.highlightBandPosPct);
    setDimmingIntensity(record.dimmingIntensity);
    writeTextAlignment(record.textAlignment);
    setHotkeys(record.customHotkeys);
    setGamepadMappings(record.customGamepadMappings);
}

void PrefsStore::load(std::function<void()> done)
{
    m_storage.get(QString::fromLatin1(kPreferencesKey), [this, done = std::move(done)](std::optional<QByteArray> json) {
        // Nothing stored is not an error: the record stays as it is, no warning is logged and
        // loaded() still follows.
        if (json) {
            QString error;
            const std::optional<JsonNode> stored = JsonNode::parse(*json, &error);
            // A parse error and a rejected record end up in the same variant as a text, so one
            // branch below handles both.
            const auto checked = stored ? PreferenceRecord::fromStored(*stored, PreferenceRecord::defaults(m_translator))
                                        : std::variant<PreferenceRecord, QString>(error);
            if (const auto *record = std::get_if<PreferenceRecord>(&checked)) {
                assign(*record);
            } else {
                qCWarning(lcSettings).noquote() << "Failed to load preferences, using defaults:" << std::get<QString>(checked);
                // A full reset, since values set before the load would otherwise survive it. The
                // rejected text stays in storage until the next save().
                reset();
            }
        }
        // Comes after the fields are set, whichever way the load went, so listeners can read the
        // final record. An empty done is skipped because calling an empty std::function throws.
        emit loaded();
        if (done)
            done();
    });
}

void PrefsStore::save(std::function<void()> done)
{
    // The record is serialised during this call, so edits made afterwards need another save().
    m_storage.set(QString::fromLatin1(kPreferencesKey), m_record.toJson().toJson(), std::move(done));
}

void PrefsStore::saveAndApply()
{
    save();
    applyCSSVariables();
}

void PrefsStore::reset()
{
    assign(PreferenceRecord::defaults(m_translator));
}

void PrefsStore::increaseFontSize()
{
    // 199 + 2 = 201 is cut to 200. At the limit the setter emits nothing, yet save() still writes.
    setFontSizePx(std::min(PreferenceRecord::kFontMax, m_record.fontSizePx + PreferenceRecord::kFontStep));
    save();
}

void PrefsStore::decreaseFontSize()
{
    setFontSizePx(std::max(PreferenceRecord::kFontMin, m_record.fontSizePx - PreferenceRecord::kFontStep));
    save();
}

void PrefsStore::increaseSpeed()
{
    // Only the value of the active unit moves; the other is kept for a switch back. With the
    // default limits 198 px/s goes to 200 instead of 203, and 298 words a minute to 300 instead of
    // 303.
    if (speedInWords())
        setSpeedWpm(std::min(PreferenceRecord::kWpmMax, m_record.speedWpm + PreferenceRecord::kWpmStep));
    else
        setSpeedPxPerSec(std::min(m_record.speedMax, m_record.speedPxPerSec + PreferenceRecord::kSpeedStep));
    save();
}

void PrefsStore::decreaseSpeed()
{
    // The mirror image of increaseSpeed(): with the default limits 12 px/s goes to 10 instead of
    // 7, and 42 words a minute to 40 instead of 37.
    if (speedInWords())
        setSpeedWpm(std::max(PreferenceRecord::kWpmMin, m_record.speedWpm - PreferenceRecord::kWpmStep));
    else
        setSpeedPxPerSec(std::max(m_record.speedMin, m_record.speedPxPerSec - PreferenceRecord::kSpeedStep));
    save();
}

void PrefsStore::toggleMirrorH()
{
    setMirrorH(!m_record.mirrorH);
    save();
}

void PrefsStore::toggleMirrorV()
{
    setMirrorV(!m_record.mirrorV);
    save();
}

void PrefsStore::setTextAlignment(const QString &alignment)
{
    writeTextAlignment(alignment);
    save();
}

void PrefsStore::applyCSSVariables()
{
    m_style.publish(m_record);
}

void PrefsStore::updateHotkey(const QString &action, const HotkeyDefinition &definition)
{
    // The edit is made on a copy because setHotkeys() compares with the record; changed in place,
    // both sides would be equal and the signal would be lost.
    CustomHotkeyMapping mapping = m_record.customHotkeys;
    auto found = std::find_if(mapping.begin(), mapping.end(), [&](const HotkeyDefinition &entry) { return entry.action == action; });
    // An action not in the mapping yet is appended, so the same call rebinds and adds.
    if (found != mapping.end())
        *found = definition;
    else
        mapping.push_back(definition);
    setHotkeys(mapping);
    save();
}

void PrefsStore::updateHotkey(const QString &action, const QVariantMap &definition)
{
    updateHotkey(action, HotkeyManager::fromMap(definition));
}

void PrefsStore::resetHotkeys()
{
    setHotkeys(createDefaultMapping(m_translator));
    save();
}

void PrefsStore::updateGamepadMapping(const QString &action, const QVariant &buttonIndex)
{
    bool isNumber = false;
    const double index = buttonIndex.toDouble(&isNumber);
    // Whatever gives no number clears the binding: null, or a text such as "abc". A text such as
    // "3" converts and binds button 3.
    updateGamepadMapping(action, buttonIndex.isNull() || !isNumber ? std::nullopt : std::optional<double>(index));
}

void PrefsStore::updateGamepadMapping(const QString &action, std::optional<double> buttonIndex)
{
    CustomGamepadMapping mapping = m_record.customGamepadMappings;
    auto found = std::find_if(mapping.begin(), mapping.end(), [&](const GamepadMapping &entry) { return entry.action == action; });
    // Unlike updateHotkey(), an unknown action is dropped here, with no signal and no save.
    if (found == mapping.end())
        return;
    found->buttonIndex = buttonIndex;
    setGamepadMappings(mapping);
    save();
}

void PrefsStore::resetGamepadMappings()
{
    setGamepadMappings(createDefaultGamepadMapping(m_translator));
    save();
}

} // namespace vellumora::ui
