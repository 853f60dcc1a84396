#pragma once

#include "input/gamepad_defaults.h"
#include "input/hotkey_defaults.h"

#include <QString>

#include <variant>

namespace vellumora::ui {

class JsonNode;
class Translator;

// The preference record as stored under "preferences": field order is write order.
struct PreferenceRecord
{
    QString fontFamily = QStringLiteral("Roboto, sans-serif");
    double fontSizePx = 24;
    double lineHeight = 1.4;
    QString fgColor = QStringLiteral("#ffffff");
    QString bgColor = QStringLiteral("#000000");
    double speedPxPerSec = 50;
    double speedMin = 10;
    double speedMax = 200;
    // What the speed is set in: "pxPerSec" (speedPxPerSec) or "wordsPerMinute" (speedWpm,
    // scrolled at the pixels a second that pace needs in the layout on show).
    QString speedUnit = QString::fromLatin1(kUnitPxPerSec);
    double speedWpm = 150;
    // How long the script should take, in seconds; 0 for no target.
    double targetDurationSec = 0;
    bool mirrorH = false;
    bool mirrorV = false;
    int highlightBandLines = 2;
    double highlightBandPosPct = 40;
    double dimmingIntensity = 0.3;
    QString textAlignment = QStringLiteral("center");
    CustomHotkeyMapping customHotkeys;
    CustomGamepadMapping customGamepadMappings;

    static constexpr double kFontStep = 2;
    static constexpr double kFontMin = 16;
    static constexpr double kFontMax = 200;
    static constexpr double kSpeedStep = 5;
    static constexpr auto kUnitPxPerSec = "pxPerSec";
    static constexpr auto kUnitWordsPerMinute = "wordsPerMinute";
    static constexpr double kWpmMin = 40;
    static constexpr double kWpmMax = 300;
    static constexpr double kWpmStep = 5;
    static constexpr double kTargetMaxSec = 10 * 3600;

    bool speedInWords() const { return speedUnit == QLatin1String(kUnitWordsPerMinute); }

    static PreferenceRecord defaults(const Translator &translator);

    JsonNode toJson() const;

    // A checked stored record: missing fields take the defaults, unknown ones are dropped,
    // empty or absent maps become the default maps. Any wrong type or range rejects the
    // whole record with the reason.
    static std::variant<PreferenceRecord, QString> fromStored(const JsonNode &stored, const PreferenceRecord &defaults);

    // For the storage's check of what it reads: a stored "preferences" value must be a whole
    // record, as every save writes it, and load.
    static bool loadsFromStorage(const QString &key, const JsonNode &stored);

    friend bool operator==(const PreferenceRecord &, const PreferenceRecord &) = default;
};

JsonNode hotkeyToJson(const HotkeyDefinition &definition);
JsonNode gamepadMappingToJson(const GamepadMapping &mapping);

} // namespace vellumora::ui
