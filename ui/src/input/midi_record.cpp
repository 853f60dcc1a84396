/*
 * Converts MIDI mappings between their running form, the stored JSON object and the values QML
 * handles. One reader and one writer deal with a single trigger, and the storage and QML paths
 * both go through them, so a trigger from QML meets the same checks as one from storage.
 */
#include "input/midi_record.h"

#include "input/midi_defaults.h"

#include <QJSValue>
#include <QJsonValue>

namespace vellumora::ui {
namespace {
constexpr auto kKind = "kind";
constexpr auto kChannel = "channel";
constexpr auto kNumber = "number";
constexpr auto kNote = "note";
constexpr auto kControl = "control";

// A whole number within 0..maximum, else nothing.
std::optional<int> wholeNumber(const QJsonValue &value, int maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // With a maximum of 15, 15 passes and 16 is out of range; 3.5 casts to 3, differs from it and
    // is refused.
    if (number < 0 || number > maximum || number != double(int(number)))
        return std::nullopt;
    return int(number);
}

std::optional<MidiTrigger> readTrigger(const QJsonValue &value)
{
    // A value that is not an object becomes an empty one, whose channel and number are absent, so
    // it ends as no trigger.
    const QJsonObject object = value.toObject();
    const QString kind = object.value(QLatin1String(kKind)).toString();
    const std::optional<int> channel = wholeNumber(object.value(QLatin1String(kChannel)), 15);
    const std::optional<int> number = wholeNumber(object.value(QLatin1String(kNumber)), MIDI_VALUE_MAX);
    if (!channel || !number)
        return std::nullopt;
    if (kind == QLatin1String(kNote))
        return MidiTrigger{MidiTrigger::Kind::Note, *channel, *number};
    if (kind == QLatin1String(kControl))
        return MidiTrigger{MidiTrigger::Kind::Control, *channel, *number};
    return std::nullopt;
}

QJsonObject writeTrigger(const MidiTrigger &trigger)
{
    return {{QLatin1String(kKind), QLatin1String(trigger.kind == MidiTrigger::Kind::Note ? kNote : kControl)},
            {QLatin1String(kChannel), trigger.channel},
            {QLatin1String(kNumber), trigger.number}};
}
} // namespace

CustomMidiMapping readMidiMappings(const QJsonObject &stored, const Translator &translator)
{
    // Starting from the defaults fixes the entries and their order: stored actions that are not
    // among them are ignored, and an unreadable trigger leaves its entry unassigned.
    CustomMidiMapping mapping = createDefaultMidiMapping(translator);
    for (MidiMapping &entry : mapping) {
        const std::optional<MidiTrigger> trigger = readTrigger(stored.value(entry.action));
        if (trigger)
            assignMidiTrigger(mapping, entry.action, trigger);
    }
    return mapping;
}

QJsonObject writeMidiMappings(const CustomMidiMapping &mapping)
{
    QJsonObject stored;
    for (const MidiMapping &entry : mapping) {
        // Unassigned entries are left out, and readMidiMappings() gives them back as unassigned.
        if (entry.trigger)
            stored.insert(entry.action, writeTrigger(*entry.trigger));
    }
    return stored;
}

std::optional<MidiTrigger> midiTriggerFromVariant(const QVariant &trigger)
{
    // A map that went through QML arrives as a script value.
    if (trigger.metaType() == QMetaType::fromType<QJSValue>())
        return readTrigger(QJsonValue::fromVariant(trigger.value<QJSValue>().toVariant()));
    return readTrigger(QJsonValue::fromVariant(trigger));
}

QVariantMap midiTriggerForQml(const MidiTrigger &trigger)
{
    return writeTrigger(trigger).toVariantMap();
}

QVariantList midiMappingsForQml(const CustomMidiMapping &mapping)
{
    QVariantList list;
    // An unassigned entry carries an explicit null trigger, so the key is present in each map.
    for (const MidiMapping &entry : mapping)
        list.append(
            QVariantMap{{QStringLiteral("trigger"), entry.trigger ? midiTriggerForQml(*entry.trigger) : QVariant::fromValue(nullptr)},
                        {QStringLiteral("action"), entry.action},
                        {QStringLiteral("description"), entry.description}});
    return list;
}

} // namespace vellumora::ui
