#pragma once

#include "input/hotkey_defaults.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <functional>

class QKeyEvent;
namespace vellumora::ui {

// Turns key presses anywhere in the application into the twenty actions, by key value
// (so it follows the keyboard layout) and modifiers, the Meta key counting as Ctrl.
class HotkeyManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged FINAL)
public:
    using Handler = std::function<void()>;

    explicit HotkeyManager(QObject *parent);
    ~HotkeyManager() override;

    void registerAction(const QString &action, Handler handler);
    void unregisterAction(const QString &action);
    // Runs an action as its key would, while keys are listened to; false otherwise or for an
    // action nobody registered.
    bool runAction(const QString &action);
    void updateMapping(const CustomHotkeyMapping &mapping);
    // A page listens as owner: a page going away late cannot stop its successor's listening.
    Q_INVOKABLE void startListening(const QObject *owner = nullptr);
    Q_INVOKABLE void stopListening(const QObject *owner = nullptr);
    bool isListening() const { return m_listening; }

    bool isKeyInUse(const HotkeyDefinition &definition, const QString &excludeAction) const;
    // names: the English names of keys and modifiers ("Space", "Page Up", "Ctrl") as the
    // user's language writes them; a name it lacks stays English.
    static QString getKeyDisplayName(const HotkeyDefinition &definition, const QVariantMap &names = {});
    static QString combination(const HotkeyDefinition &definition);
    // The browser-style key value of a key press: " ", "ArrowUp", "h", "+", "F5"...
    static QString keyValue(const QKeyEvent &event);
    // A binding record for a key press; nothing for a lone modifier key.
    static std::optional<HotkeyDefinition> definitionFor(const QKeyEvent &event, const QString &action, const QString &description);

    // For the binding rows in QML, with records as maps {key, ctrlKey, altKey, shiftKey, action, description}.
    Q_INVOKABLE bool isKeyInUse(const QVariantMap &definition, const QString &excludeAction) const;
    Q_INVOKABLE static QString getKeyDisplayName(const QVariantMap &definition, const QVariantMap &names = {});
    // A binding row's recording: the record for a key press (QML key, text and modifiers),
    // or undefined for a lone modifier key.
    Q_INVOKABLE static QVariant recordKey(int key, const QString &text, int modifiers, const QString &action, const QString &description);
    static QVariantMap toMap(const HotkeyDefinition &definition);
    static HotkeyDefinition fromMap(const QVariantMap &map);

    // Handles one key press; true when an action ran (the event is then consumed).
    bool handleKeyPress(QObject *target, const QKeyEvent &event);

signals:
    void listeningChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    static bool ignoresHotkeys(const QObject *focus);
    static bool keepsKeyForItself(const QObject *focus);

    QHash<QString, Handler> m_handlers;
    CustomHotkeyMapping m_mapping;
    QHash<QString, Handler> m_combinations;
    // Keys whose press ran an action: their release belongs to no control either (a closed
    // drop-down list would open on Space's release, a button would not, but none should).
    QSet<int> m_spentKeys;
    bool m_listening = false;
    const QObject *m_owner = nullptr;
};

} // namespace vellumora::ui
