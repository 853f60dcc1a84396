/*
 * Converts the preferences to JSON and back, checking each known field on the way in. Reading
 * starts from a set of defaults and lays the stored fields over it; the first refused field ends
 * the reading with a reason, so the caller gets a whole record or a text, never a partly read
 * record. The two key maps are read aside and replace the defaults only when they hold something.
 * A stricter test decides whether a stored record is complete enough to load from storage, and it
 * takes its list of required fields from the writing side, so the two stay in step.
 */
#include "settings/preference_record.h"

#include "core/ordered_json.h"

#include <QRegularExpression>
#include <QStringList>

namespace vellumora::ui {
namespace {
using Reject = QString;

// Each reader returns the reason the value is refused, or nothing.
std::optional<Reject> readText(const JsonNode &node, const QString &field, QString &into)
{
    if (!node.isString())
        return field + QStringLiteral(" must be text");
    into = node.toString();
    return std::nullopt;
}

// Both limits are allowed: with 16 to 200, the values 16 and 200 pass and 15.9 is refused. The
// target is written only after the checks, so a refused value leaves it as it was.
std::optional<Reject> readNumber(const JsonNode &node, const QString &field, double low, double high, double &into)
{
    if (!node.isNumber())
        return field + QStringLiteral(" must be a number");
    if (node.toNumber() < low || node.toNumber() > high)
        return field + QStringLiteral(" must lie between %1 and %2").arg(low).arg(high);
    into = node.toNumber();
    return std::nullopt;
}

std::optional<Reject> readBool(const JsonNode &node, const QString &field, bool &into)
{
    if (!node.isBool())
        return field + QStringLiteral(" must be true or false");
    into = node.toBool();
    return std::nullopt;
}

std::optional<Reject> readColor(const JsonNode &node, const QString &field, QString &into)
{
    // #1A2b3C passes, while the short form #fff and a colour name such as red are refused.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!node.isString() || !pattern.match(node.toString()).hasMatch())
        return field + QStringLiteral(" must be # and six hexadecimal digits");
    into = node.toString();
    return std::nullopt;
}

// Fills a local list and hands it over only once every entry has passed, so one bad entry refuses
// the whole map and leaves the target untouched. The member's name serves only the error text; the
// action kept is the one inside the entry.
std::optional<Reject> readHotkeys(const JsonNode &node, CustomHotkeyMapping &into)
{
    if (!node.isObject())
        return QStringLiteral("customHotkeys must be a map");
    CustomHotkeyMapping mapping;
    for (const auto &[action, entry] : node.members()) {
        const QString where = QStringLiteral("customHotkeys.") + action;
        if (!entry.isObject())
            return where + QStringLiteral(" must be an object");
        HotkeyDefinition definition;
        const JsonNode *key = entry.find(QStringLiteral("key"));
        const JsonNode *name = entry.find(QStringLiteral("action"));
        const JsonNode *description = entry.find(QStringLiteral("description"));
        if (!key || !key->isString() || !name || !name->isString() || !description || !description->isString())
            return where + QStringLiteral(" needs the texts key, action and description");
        definition.key = key->toString();
        definition.action = name->toString();
        definition.description = description->toString();
        const std::pair<const char *, bool *> flags[]
            = {{"ctrlKey", &definition.ctrlKey}, {"altKey", &definition.altKey}, {"shiftKey", &definition.shiftKey}};
        // A modifier may be left out, as hotkeyToJson() does for one that is off, and the
        // definition then keeps its initial value. One that is present but not a boolean refuses
        // the map, with a path such as customHotkeys.toggle-play.ctrlKey in the reason.
        for (const auto &[flag, target] : flags) {
            if (const JsonNode *value = entry.find(QString::fromLatin1(flag))) {
                if (auto reject = readBool(*value, where + QLatin1Char('.') + QLatin1String(flag), *target))
                    return reject;
            }
        }
        mapping.push_back(std::move(definition));
    }
    into = std::move(mapping);
    return std::nullopt;
}

// Works as readHotkeys() does: a local list, handed over whole or not at all, with the action
// taken from inside the entry.
std::optional<Reject> readGamepad(const JsonNode &node, CustomGamepadMapping &into)
{
    if (!node.isObject())
        return QStringLiteral("customGamepadMappings must be a map");
    CustomGamepadMapping mapping;
    for (const auto &[action, entry] : node.members()) {
        const QString where = QStringLiteral("customGamepadMappings.") + action;
        if (!entry.isObject())
            return where + QStringLiteral(" must be an object");
        const JsonNode *button = entry.find(QStringLiteral("buttonIndex"));
        const JsonNode *name = entry.find(QStringLiteral("action"));
        const JsonNode *description = entry.find(QStringLiteral("description"));
        // An explicit null is valid and leaves the mapping without a button, but a missing
        // buttonIndex is refused. The pointer has to be tested first, because find() gives null
        // for an absent member.
        if (!button || !(button->isNull() || button->isNumber()))
            return where + QStringLiteral(".buttonIndex must be a number or null");
        if (!name || !name->isString() || !description || !description->isString())
            return where + QStringLiteral(" needs the texts action and description");
        GamepadMapping mapped;
        if (button->isNumber())
            mapped.buttonIndex = button->toNumber();
        mapped.action = name->toString();
        mapped.description = description->toString();
        mapping.push_back(std::move(mapped));
    }
    into = std::move(mapping);
    return std::nullopt;
}
} // namespace

// Only the two key maps need the translator; the other fields keep the values that the record is
// constructed with.
PreferenceRecord PreferenceRecord::defaults(const Translator &translator)
{
    PreferenceRecord record;
    record.customHotkeys = createDefaultMapping(translator);
    record.customGamepadMappings = createDefaultGamepadMapping(translator);
    return record;
}

// Modifiers are written only when they are on: a key with Ctrl alone is stored with ctrlKey and
// neither altKey nor shiftKey. The three texts are always written, since readHotkeys() refuses an
// entry that lacks one.
JsonNode hotkeyToJson(const HotkeyDefinition &definition)
{
    JsonNode entry = JsonNode::object();
    entry.insert(QStringLiteral("key"), JsonNode::string(definition.key));
    if (definition.ctrlKey)
        entry.insert(QStringLiteral("ctrlKey"), JsonNode::boolean(true));
    if (definition.altKey)
        entry.insert(QStringLiteral("altKey"), JsonNode::boolean(true));
    if (definition.shiftKey)
        entry.insert(QStringLiteral("shiftKey"), JsonNode::boolean(true));
    entry.insert(QStringLiteral("action"), JsonNode::string(definition.action));
    entry.insert(QStringLiteral("description"), JsonNode::string(definition.description));
    return entry;
}

JsonNode gamepadMappingToJson(const GamepadMapping &mapping)
{
    JsonNode entry = JsonNode::object();
    // Written even when no button is assigned, because readGamepad() refuses an entry without this
    // member.
    entry.insert(QStringLiteral("buttonIndex"), mapping.buttonIndex ? JsonNode::number(*mapping.buttonIndex) : JsonNode());
    entry.insert(QStringLiteral("action"), JsonNode::string(mapping.action));
    entry.insert(QStringLiteral("description"), JsonNode::string(mapping.description));
    return entry;
}

JsonNode PreferenceRecord::toJson() const
{
    // Each list becomes an object keyed by action, so the action is stored twice: as the member's
    // name and inside the entry. Reading back relies on the inner one.
    JsonNode hotkeys = JsonNode::object();
    for (const HotkeyDefinition &definition : customHotkeys)
        hotkeys.insert(definition.action, hotkeyToJson(definition));
    JsonNode gamepad = JsonNode::object();
    for (const GamepadMapping &mapping : customGamepadMappings)
        gamepad.insert(mapping.action, gamepadMappingToJson(mapping));

    // These names must match the ones fromStored() compares with: it skips a name it does not know
    // without an error, so a mismatched field would come back as its default. A field added here
    // that is not a map also becomes required by loadsFromStorage(), unless it is listed there as
    // added later.
    return JsonNode::object({
        {QStringLiteral("fontFamily"), JsonNode::string(fontFamily)},
        {QStringLiteral("fontSizePx"), JsonNode::number(fontSizePx)},
        {QStringLiteral("lineHeight"), JsonNode::number(lineHeight)},
        {QStringLiteral("fgColor"), JsonNode::string(fgColor)},
        {QStringLiteral("bgColor"), JsonNode::string(bgColor)},
        {QStringLiteral("speedPxPerSec"), JsonNode::number(speedPxPerSec)},
        {QStringLiteral("speedMin"), JsonNode::number(speedMin)},
        {QStringLiteral("speedMax"), JsonNode::number(speedMax)},
        {QStringLiteral("speedUnit"), JsonNode::string(speedUnit)},
        {QStringLiteral("speedWpm"), JsonNode::number(speedWpm)},
        {QStringLiteral("targetDurationSec"), JsonNode::number(targetDurationSec)},
        {QStringLiteral("mirrorH"), JsonNode::boolean(mirrorH)},
        {QStringLiteral("mirrorV"), JsonNode::boolean(mirrorV)},
        {QStringLiteral("highlightBandLines"), JsonNode::number(highlightBandLines)},
        {QStringLiteral("highlightBandPosPct"), JsonNode::number(highlightBandPosPct)},
        {QStringLiteral("dimmingIntensity"), JsonNode::number(dimmingIntensity)},
        {QStringLiteral("textAlignment"), JsonNode::string(textAlignment)},
        {QStringLiteral("customHotkeys"), std::move(hotkeys)},
        {QStringLiteral("customGamepadMappings"), std::move(gamepad)},
    });
}

// Missing fields keep the value from `defaults` and unknown ones are ignored, so {} gives the
// defaults unchanged. A known field with a bad value refuses the whole record, even if the fields
// before it were good.
std::variant<PreferenceRecord, QString> PreferenceRecord::fromStored(const JsonNode &stored, const PreferenceRecord &defaults)
{
    if (!stored.isObject())
        return QStringLiteral("the stored preferences are not a record");
    PreferenceRecord record = defaults;
    // Kept apart from the record so that an empty map, which its reader accepts, does not
    // overwrite the default keys.
    std::optional<CustomHotkeyMapping> hotkeys;
    std::optional<CustomGamepadMapping> gamepad;

    for (const auto &[field, value] : stored.members()) {
        std::optional<Reject> reject;
        if (field == QLatin1String("fontFamily"))
            reject = readText(value, field, record.fontFamily);
        else if (field == QLatin1String("fontSizePx"))
            reject = readNumber(value, field, 16, 200, record.fontSizePx);
        else if (field == QLatin1String("lineHeight"))
            reject = readNumber(value, field, 1, 3, record.lineHeight);
        else if (field == QLatin1String("fgColor"))
            reject = readColor(value, field, record.fgColor);
        else if (field == QLatin1String("bgColor"))
            reject = readColor(value, field, record.bgColor);
        else if (field == QLatin1String("speedPxPerSec"))
            reject = readNumber(value, field, 10, 200, record.speedPxPerSec);
        else if (field == QLatin1String("speedMin"))
            reject = readNumber(value, field, 1, 100, record.speedMin);
        else if (field == QLatin1String("speedMax"))
            reject = readNumber(value, field, 10, 200, record.speedMax);
        else if (field == QLatin1String("speedUnit")) {
            if (!value.isString() || !QStringList{kUnitPxPerSec, kUnitWordsPerMinute}.contains(value.toString()))
                reject = QStringLiteral("speedUnit must be pxPerSec or wordsPerMinute");
            else
                record.speedUnit = value.toString();
        } else if (field == QLatin1String("speedWpm"))
            reject = readNumber(value, field, kWpmMin, kWpmMax, record.speedWpm);
        else if (field == QLatin1String("targetDurationSec"))
            reject = readNumber(value, field, 0, kTargetMaxSec, record.targetDurationSec);
        else if (field == QLatin1String("mirrorH"))
            reject = readBool(value, field, record.mirrorH);
        else if (field == QLatin1String("mirrorV"))
            reject = readBool(value, field, record.mirrorV);
        else if (field == QLatin1String("highlightBandLines")) {
            // Compared before the conversion to int, so that 1.5 is refused instead of being cut
            // to 1.
            if (!value.isNumber() || (value.toNumber() != 1 && value.toNumber() != 2))
                reject = QStringLiteral("highlightBandLines must be 1 or 2");
            else
                record.highlightBandLines = int(value.toNumber());
        } else if (field == QLatin1String("highlightBandPosPct"))
            reject = readNumber(value, field, 0, 100, record.highlightBandPosPct);
        else if (field == QLatin1String("dimmingIntensity"))
            reject = readNumber(value, field, 0, 1, record.dimmingIntensity);
        else if (field == QLatin1String("textAlignment")) {
            if (!value.isString() || !QStringList{"left", "center", "right"}.contains(value.toString()))
                reject = QStringLiteral("textAlignment must be left, center or right");
            else
                record.textAlignment = value.toString();
        } else if (field == QLatin1String("customHotkeys"))
            reject = readHotkeys(value, hotkeys.emplace());
        else if (field == QLatin1String("customGamepadMappings"))
            reject = readGamepad(value, gamepad.emplace());
        // Still empty for an unknown field, which therefore passes. Otherwise the first reason is
        // returned and the later fields are not looked at.
        if (reject)
            return *reject;
    }
    // A map with entries replaces the defaults entirely, with no merging by action: one stored
    // hotkey leaves a list of just that one. An empty or absent map keeps the default list.
    if (hotkeys && !hotkeys->empty())
        record.customHotkeys = std::move(*hotkeys);
    if (gamepad && !gamepad->empty())
        record.customGamepadMappings = std::move(*gamepad);
    return record;
}

// Keys other than "preferences" are accepted unchecked. A preferences record must first hold the
// required fields and then also pass fromStored(), so both an incomplete record and one with a bad
// value are turned away.
bool PreferenceRecord::loadsFromStorage(const QString &key, const JsonNode &stored)
{
    if (key != QLatin1String("preferences"))
        return true;
    // Every save writes each field that is not a map (the key maps may be left out). A record
    // without one ({} or another program's) loads with defaults, but must not win over the other
    // store's whole record and wipe it. Fields added later are missing from the records that
    // earlier versions saved, which are still whole.
    static const QStringList writtenEveryTime = [] {
        // A new field that is not a map has to be named here as well as in toJson(); otherwise
        // records saved before it existed would count as incomplete and be refused.
        static const QStringList addedLater{QStringLiteral("speedUnit"), QStringLiteral("speedWpm"), QStringLiteral("targetDurationSec")};
        QStringList fields;
        // The names come from a freshly written record, once, on the first call that gets this
        // far. Of the 19 fields toJson() writes, the two maps and the three later ones drop out,
        // which leaves 14 required.
        const JsonNode written = PreferenceRecord{}.toJson();
        for (const auto &[field, value] : written.members()) {
            if (!value.isObject() && !addedLater.contains(field))
                fields.append(field);
        }
        return fields;
    }();
    if (!stored.isObject())
        return false;
    for (const QString &field : writtenEveryTime) {
        if (!stored.find(field))
            return false;
    }
    // Plain defaults without a translator are enough here, because only the acceptance counts and
    // the record that was read is thrown away.
    return std::holds_alternative<PreferenceRecord>(fromStored(stored, PreferenceRecord{}));
}

} // namespace vellumora::ui
