/*
 * Declares the object through which QML and C++ read, change and store the preferences. A value
 * goes from a setter into m_record and is announced by the NOTIFY signal of its property, so
 * bindings follow single fields rather than the whole record. A direct assignment lives only in
 * memory until save() or one of the operations that save by themselves runs, and load() brings the
 * stored record back in. Publishing the style variables is a separate step, taken by
 * applyCSSVariables() or saveAndApply().
 */
#pragma once

#include "settings/preference_record.h"

#include <QObject>
#include <QVariantList>

#include <functional>

namespace vellumora::ui {

// Declarations are enough here because the class only keeps references to these types.
class Storage;
class StyleVariables;
class Translator;

// The preference record of the teleprompter; every field observable on its own. Views
// may assign fields directly; saving is explicit.
class PrefsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged FINAL)
    Q_PROPERTY(double fontSizePx READ fontSizePx WRITE setFontSizePx NOTIFY fontSizePxChanged FINAL)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged FINAL)
    Q_PROPERTY(QString fgColor READ fgColor WRITE setFgColor NOTIFY fgColorChanged FINAL)
    Q_PROPERTY(QString bgColor READ bgColor WRITE setBgColor NOTIFY bgColorChanged FINAL)
    Q_PROPERTY(double speedPxPerSec READ speedPxPerSec WRITE setSpeedPxPerSec NOTIFY speedPxPerSecChanged FINAL)
    Q_PROPERTY(double speedMin READ speedMin WRITE setSpeedMin NOTIFY speedMinChanged FINAL)
    Q_PROPERTY(double speedMax READ speedMax WRITE setSpeedMax NOTIFY speedMaxChanged FINAL)
    Q_PROPERTY(QString speedUnit READ speedUnit WRITE setSpeedUnit NOTIFY speedUnitChanged FINAL)
    Q_PROPERTY(bool speedInWords READ speedInWords NOTIFY speedUnitChanged FINAL)
    Q_PROPERTY(double speedWpm READ speedWpm WRITE setSpeedWpm NOTIFY speedWpmChanged FINAL)
    Q_PROPERTY(double speedWpmMin READ speedWpmMin CONSTANT FINAL)
    Q_PROPERTY(double speedWpmMax READ speedWpmMax CONSTANT FINAL)
    Q_PROPERTY(double targetDurationSec READ targetDurationSec WRITE setTargetDurationSec NOTIFY targetDurationSecChanged FINAL)
    Q_PROPERTY(bool mirrorH READ mirrorH WRITE setMirrorH NOTIFY mirrorHChanged FINAL)
    Q_PROPERTY(bool mirrorV READ mirrorV WRITE setMirrorV NOTIFY mirrorVChanged FINAL)
    Q_PROPERTY(int highlightBandLines READ highlightBandLines WRITE setHighlightBandLines NOTIFY highlightBandLinesChanged FINAL)
    Q_PROPERTY(double highlightBandPosPct READ highlightBandPosPct WRITE setHighlightBandPosPct NOTIFY highlightBandPosPctChanged FINAL)
    Q_PROPERTY(double dimmingIntensity READ dimmingIntensity WRITE setDimmingIntensity NOTIFY dimmingIntensityChanged FINAL)
    Q_PROPERTY(QString textAlignment READ textAlignment WRITE writeTextAlignment NOTIFY textAlignmentChanged FINAL)
    Q_PROPERTY(QVariantList customHotkeys READ customHotkeysList NOTIFY customHotkeysChanged FINAL)
    Q_PROPERTY(QVariantList customGamepadMappings READ customGamepadMappingsList NOTIFY customGamepadMappingsChanged FINAL)
public:
    // The three references are kept for the life of the store, so their objects must outlive it.
    // Construction does not read the storage; call load() for that.
    PrefsStore(Storage &storage, const Translator &translator, StyleVariables &style, QObject *parent = nullptr);

    // Refers to the live record, so its contents change with later setters; copy it to keep a
    // snapshot.
    const PreferenceRecord &record() const { return m_record; }
    const QString &fontFamily() const { return m_record.fontFamily; }
    double fontSizePx() const { return m_record.fontSizePx; }
    double lineHeight() const { return m_record.lineHeight; }
    const QString &fgColor() const { return m_record.fgColor; }
    const QString &bgColor() const { return m_record.bgColor; }
    double speedPxPerSec() const { return m_record.speedPxPerSec; }
    double speedMin() const { return m_record.speedMin; }
    double speedMax() const { return m_record.speedMax; }
    const QString &speedUnit() const { return m_record.speedUnit; }
    // Derived from speedUnit, so it has no setter and shares speedUnitChanged().
    bool speedInWords() const { return m_record.speedInWords(); }
    double speedWpm() const { return m_record.speedWpm; }
    // Fixed limits, hence CONSTANT properties, whereas speedMin and speedMax are fields of the
    // record and can change at run time.
    static double speedWpmMin() { return PreferenceRecord::kWpmMin; }
    static double speedWpmMax() { return PreferenceRecord::kWpmMax; }
    double targetDurationSec() const { return m_record.targetDurationSec; }
    bool mirrorH() const { return m_record.mirrorH; }
    bool mirrorV() const { return m_record.mirrorV; }
    int highlightBandLines() const { return m_record.highlightBandLines; }
    double highlightBandPosPct() const { return m_record.highlightBandPosPct; }
    double dimmingIntensity() const { return m_record.dimmingIntensity; }
    const QString &textAlignment() const { return m_record.textAlignment; }
    // The C++ form of the mapping; QML gets the same entries from customHotkeysList().
    const CustomHotkeyMapping &hotkeys() const { return m_record.customHotkeys; }
    const CustomGamepadMapping &gamepadMappings() const { return m_record.customGamepadMappings; }
    // Builds a new list on each call. Editing that list does not reach the record; use
    // updateHotkey() or updateGamepadMapping() instead.
    QVariantList customHotkeysList() const;
    QVariantList customGamepadMappingsList() const;

    // The setters do not hold numbers to a range: 10 assigned to the font size stays 10, although
    // decreaseFontSize() stops at 16.
    void setFontFamily(const QString &value);
    void setFontSizePx(double value);
    void setLineHeight(double value);
    void setFgColor(const QString &value);
    void setBgColor(const QString &value);
    void setSpeedPxPerSec(double value);
    void setSpeedMin(double value);
    void setSpeedMax(double value);
    // A unit other than the two is ignored.
    void setSpeedUnit(const QString &value);
    void setSpeedWpm(double value);
    void setTargetDurationSec(double value);
    void setMirrorH(bool value);
    void setMirrorV(bool value);
    void setHighlightBandLines(int value);
    void setHighlightBandPosPct(double value);
    void setDimmingIntensity(double value);
    // Assignment from a view; setTextAlignment() also saves.
    void writeTextAlignment(const QString &value);
    // Replaces the entire mapping without saving, while updateHotkey() changes one entry and
    // saves.
    void setHotkeys(const CustomHotkeyMapping &mapping);
    void setGamepadMappings(const CustomGamepadMapping &mapping);

    // done runs after loaded(), also when nothing was stored or the stored record was rejected. It
    // may be empty.
    void load(std::function<void()> done);
    void save(std::function<void()> done);
    // QML cannot supply a std::function, so the overloads without arguments pass an empty one.
    Q_INVOKABLE void load() { load(nullptr); }
    Q_INVOKABLE void save() { save(nullptr); }
    // Puts the defaults in memory only; the stored record stays until save().
    Q_INVOKABLE void reset();
    // The step methods save at once but leave the style variables to applyCSSVariables().
    Q_INVOKABLE void increaseFontSize();
    Q_INVOKABLE void decreaseFontSize();
    // One step in the unit the speed is set in (5 px/s or 5 words a minute), within its limits.
    Q_INVOKABLE void increaseSpeed();
    Q_INVOKABLE void decreaseSpeed();
    Q_INVOKABLE void toggleMirrorH();
    Q_INVOKABLE void toggleMirrorV();
    Q_INVOKABLE void setTextAlignment(const QString &alignment);
    // Publishes the record as it stands in memory, saved or not.
    Q_INVOKABLE void applyCSSVariables();
    // What a committed edit in the settings does: save, then re-apply the style variables.
    Q_INVOKABLE void saveAndApply();
    void updateHotkey(const QString &action, const HotkeyDefinition &definition);
    // From a binding row: {key, ctrlKey, altKey, shiftKey, action, description}.
    Q_INVOKABLE void updateHotkey(const QString &action, const QVariantMap &definition);
    Q_INVOKABLE void resetHotkeys();
    // For QML, where an unbound button arrives as null; it is turned into the optional of the
    // overload below.
    Q_INVOKABLE void updateGamepadMapping(const QString &action, const QVariant &buttonIndex);
    void updateGamepadMapping(const QString &action, std::optional<double> buttonIndex);
    Q_INVOKABLE void resetGamepadMappings();

signals:
    // The signals carry no value, so a receiver reads the getter, which already returns the new
    // one.
    void fontFamilyChanged();
    void fontSizePxChanged();
    void lineHeightChanged();
    void fgColorChanged();
    void bgColorChanged();
    void speedPxPerSecChanged();
    void speedMinChanged();
    void speedMaxChanged();
    void speedUnitChanged();
    void speedWpmChanged();
    void targetDurationSecChanged();
    void mirrorHChanged();
    void mirrorVChanged();
    void highlightBandLinesChanged();
    void highlightBandPosPctChanged();
    void dimmingIntensityChanged();
    void textAlignmentChanged();
    // Tells views to fetch the list property again, since a list handed out earlier is never
    // updated.
    void customHotkeysChanged();
    void customGamepadMappingsChanged();
    // Comes after the field signals of a load and even when no field changed, so wait for this one
    // to know that loading has ended.
    void loaded();

private:
    // Lists the fields by hand: one added to PreferenceRecord needs its line there too, or load()
    // and reset() would leave it unchanged without a compile error.
    void assign(const PreferenceRecord &record);

    Storage &m_storage;
    const Translator &m_translator;
    StyleVariables &m_style;
    // The only copy of the values; getters, save() and applyCSSVariables() all read from it.
    PreferenceRecord m_record;
};

} // namespace vellumora::ui
