/*
 * Filters the application's key events and runs the handler bound to the pressed combination.
 * Handlers arrive by action name and bindings through the mapping; rebuild() joins the two into
 * one table from combination text to handler, and has to run after a change to either. A press is
 * turned into a key value, then a definition, then combination text, and looked up there. The keys
 * of consumed presses are remembered until their release, which is swallowed too. Recording a
 * binding for QML uses the same conversions, so a recorded key matches the later press.
 */
#include "input/hotkey_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>

namespace vellumora::ui {
namespace {
bool inheritsAny(const QObject *object, std::initializer_list<const char *> classNames)
{
    // Class names are matched at run time, base classes included, so a styled control counts as
    // its base type.
    for (const char *name : classNames) {
        if (object->inherits(name))
            return true;
    }
    return false;
}
} // namespace

HotkeyManager::HotkeyManager(QObject *parent) : QObject(parent) {}

HotkeyManager::~HotkeyManager()
{
    stopListening();
}

void HotkeyManager::registerAction(const QString &action, Handler handler)
{
    // Registering the same action again replaces its handler; the table of combinations holds
    // copies, so it has to be rebuilt.
    m_handlers.insert(action, std::move(handler));
    rebuild();
}

bool HotkeyManager::runAction(const QString &action)
{
    // Looks in m_handlers, not in the table of combinations, so an action without a key can run
    // too.
    const auto handler = m_handlers.constFind(action);
    if (!m_listening || handler == m_handlers.constEnd())
        return false;
    (*handler)();
    return true;
}

void HotkeyManager::unregisterAction(const QString &action)
{
    m_handlers.remove(action);
    rebuild();
}

void HotkeyManager::updateMapping(const CustomHotkeyMapping &mapping)
{
    m_mapping = mapping;
    rebuild();
}

void HotkeyManager::rebuild()
{
    m_combinations.clear();
    for (const HotkeyDefinition &entry : m_mapping) {
        const auto handler = m_handlers.constFind(entry.action);
        const QString combo = combination(entry);
        // A binding without a registered handler stays out, so its key goes to the focused control
        // as usual.
        if (handler == m_handlers.constEnd() || combo.isEmpty())
            continue;
        // When two entries share a combination, the later one in the mapping wins.
        m_combinations.insert(combo, *handler);
    }
}

void HotkeyManager::startListening(const QObject *owner)
{
    // The owner changes even when already listening, so a new page takes over without a second
    // filter or signal.
    m_owner = owner;
    if (m_listening)
        return;
    QCoreApplication::instance()->installEventFilter(this);
    // A release that came while nobody listened would otherwise leave its key marked as spent.
    m_spentKeys.clear();
    m_listening = true;
    emit listeningChanged();
}

void HotkeyManager::stopListening(const QObject *owner)
{
    // A null owner stops unconditionally; any other must be the latest one passed to
    // startListening().
    if (!m_listening || (owner && owner != m_owner))
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_listening = false;
    emit listeningChanged();
}

QString HotkeyManager::combination(const HotkeyDefinition &definition)
{
    if (definition.key.isEmpty())
        return {};
    // The modifiers go in a fixed order and the key in lower case, so equal bindings give equal
    // text: Ctrl+Shift+H is "ctrl+shift+h" whether the key arrived as "h" or "H".
    QStringList parts;
    if (definition.ctrlKey)
        parts << QStringLiteral("ctrl");
    if (definition.altKey)
        parts << QStringLiteral("alt");
    if (definition.shiftKey)
        parts << QStringLiteral("shift");
    parts << definition.key.toLower();
    return parts.join(QLatin1Char('+'));
}

bool HotkeyManager::isKeyInUse(const HotkeyDefinition &definition, const QString &excludeAction) const
{
    const QString wanted = combination(definition);
    if (wanted.isEmpty())
        return false;
    // The action being rebound is excluded, so giving it its present key again is no conflict.
    return std::any_of(m_mapping.begin(), m_mapping.end(),
                       [&](const HotkeyDefinition &entry) { return entry.action != excludeAction && combination(entry) == wanted; });
}

QString HotkeyManager::getKeyDisplayName(const HotkeyDefinition &definition, const QVariantMap &names)
{
    if (definition.key.isEmpty())
        return {};
    static const QHash<QString, QString> englishNames = {
        {" ", "Space"},
        {"ArrowUp", "↑"},
        {"ArrowDown", "↓"},
        {"ArrowLeft", "←"},
        {"ArrowRight", "→"},
        {"PageUp", "Page Up"},
        {"PageDown", "Page Down"},
        {"Home", "Home"},
        {"End", "End"},
        {"Escape", "Esc"},
        {"Enter", "Enter"},
        {"Tab", "Tab"},
        {"Backspace", "Backspace"},
        {"Delete", "Delete"},
    };
    const auto local = [&names](const QString &english) { return names.value(english, english).toString(); };
    QStringList parts;
    if (definition.ctrlKey)
        parts << local(QStringLiteral("Ctrl"));
    if (definition.altKey)
        parts << local(QStringLiteral("Alt"));
    if (definition.shiftKey)
        parts << local(QStringLiteral("Shift"));
    // Named keys come first, then single characters in upper case: Ctrl with "h" shows "Ctrl + H".
    // A character outside the basic plane takes two UTF-16 units and still counts as one. Longer
    // names such as "F11" stay as they are.
    const auto named = englishNames.constFind(definition.key);
    if (named != englishNames.constEnd())
        parts << local(*named);
    else if (definition.key.size() == 1 || (definition.key.size() == 2 && definition.key.at(0).isHighSurrogate()))
        parts << definition.key.toUpper();
    else
        parts << definition.key;
    return parts.join(QStringLiteral(" + "));
}

QString HotkeyManager::keyValue(const QKeyEvent &event)
{
    // Keys with fixed names come first, since the text of some is a space or a control character.
    // Both Enter keys give "Enter"; Shift+Tab arrives as Backtab and gives "Tab", with Shift kept
    // by the modifiers.
    static const QHash<int, QString> named = {
        {Qt::Key_Space, " "},           {Qt::Key_Up, "ArrowUp"},       {Qt::Key_Down, "ArrowDown"},
        {Qt::Key_Left, "ArrowLeft"},    {Qt::Key_Right, "ArrowRight"}, {Qt::Key_PageUp, "PageUp"},
        {Qt::Key_PageDown, "PageDown"}, {Qt::Key_Home, "Home"},        {Qt::Key_End, "End"},
        {Qt::Key_Escape, "Escape"},     {Qt::Key_Return, "Enter"},     {Qt::Key_Enter, "Enter"},
        {Qt::Key_Tab, "Tab"},           {Qt::Key_Backtab, "Tab"},      {Qt::Key_Backspace, "Backspace"},
        {Qt::Key_Delete, "Delete"},     {Qt::Key_Insert, "Insert"},    {Qt::Key_Control, "Control"},
        {Qt::Key_Shift, "Shift"},       {Qt::Key_Alt, "Alt"},          {Qt::Key_AltGr, "AltGraph"},
        {Qt::Key_Meta, "Meta"},         {Qt::Key_Super_L, "Meta"},     {Qt::Key_Super_R, "Meta"},
        {Qt::Key_CapsLock, "CapsLock"}, {Qt::Key_NumLock, "NumLock"},  {Qt::Key_Pause, "Pause"},
        {Qt::Key_Print, "PrintScreen"}, {Qt::Key_Menu, "ContextMenu"}, {Qt::Key_ScrollLock, "ScrollLock"},
    };
    const auto found = named.constFind(event.key());
    if (found != named.constEnd())
        return *found;
    // F5 lies four places after F1, so 4 + 1 gives "F5".
    if (event.key() >= Qt::Key_F1 && event.key() <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(event.key() - Qt::Key_F1 + 1);
    // Printable text follows the keyboard layout, and Shift is already applied: Shift+H gives "H".
    const QString text = event.text();
    if (!text.isEmpty() && text.at(0).isPrint())
        return text;
    // With Ctrl held the text is a control character: use the key itself.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        // Ctrl+H can carry the unprintable text U+0008, so the letter comes from the key code: 7
        // places after A gives "h", or "H" with Shift.
        const QChar letter(char16_t(u'a' + (event.key() - Qt::Key_A)));
        return event.modifiers().testFlag(Qt::ShiftModifier) ? letter.toUpper() : letter;
    }
    // Qt's key codes below 0x01000000 are Unicode code points; the special keys start there.
    if (event.key() > 0 && event.key() < 0x01000000) {
        const char32_t code = char32_t(event.key());
        return QString::fromUcs4(&code, 1).toLower();
    }
    return QStringLiteral("Unidentified");
}

std::optional<HotkeyDefinition> HotkeyManager::definitionFor(const QKeyEvent &event, const QString &action, const QString &description)
{
    const QString key = keyValue(event);
    if (key == QLatin1String("Control") || key == QLatin1String("Alt") || key == QLatin1String("Shift") || key == QLatin1String("Meta"))
        return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return HotkeyDefinition{key,
                            modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier),
                            modifiers.testFlag(Qt::AltModifier),
                            modifiers.testFlag(Qt::ShiftModifier),
                            action,
                            description};
}

HotkeyDefinition HotkeyManager::fromMap(const QVariantMap &map)
{
    return {map.value(QStringLiteral("key")).toString(),    map.value(QStringLiteral("ctrlKey")).toBool(),
            map.value(QStringLiteral("altKey")).toBool(),   map.value(QStringLiteral("shiftKey")).toBool(),
            map.value(QStringLiteral("action")).toString(), map.value(QStringLiteral("description")).toString()};
}

QVariantMap HotkeyManager::toMap(const HotkeyDefinition &definition)
{
    // Modifiers that are off are left out, and fromMap() reads a missing one as false, so the
    // round trip gives the same definition.
    QVariantMap map{{QStringLiteral("key"), definition.key},
                    {QStringLiteral("action"), definition.action},
                    {QStringLiteral("description"), definition.description}};
    if (definition.ctrlKey)
        map.insert(QStringLiteral("ctrlKey"), true);
    if (definition.altKey)
        map.insert(QStringLiteral("altKey"), true);
    if (definition.shiftKey)
        map.insert(QStringLiteral("shiftKey"), true);
    return map;
}

QVariant HotkeyManager::recordKey(int key, const QString &text, int modifiers, const QString &action, const QString &description)
{
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    const std::optional<HotkeyDefinition> definition = definitionFor(event, action, description);
    return definition ? QVariant(toMap(*definition)) : QVariant();
}

bool HotkeyManager::isKeyInUse(const QVariantMap &definition, const QString &excludeAction) const
{
    return isKeyInUse(fromMap(definition), excludeAction);
}

QString HotkeyManager::getKeyDisplayName(const QVariantMap &definition, const QVariantMap &names)
{
    return getKeyDisplayName(fromMap(definition), names);
}

bool HotkeyManager::ignoresHotkeys(const QObject *focus)
{
    if (!focus)
        return false;
    // Where keys type text or change a control's own state, they are the control's.
    if (inheritsAny(focus,
                    {"QQuickTextInput", "QQuickTextEdit", "QQuickCheckBox", "QQuickSwitch", "QQuickCheckDelegate", "QQuickSwitchDelegate"}))
        return true;
    // An open drop-down list is the top-most thing: Escape closes it, arrows choose in it.
    if (focus->inherits("QQuickComboBox")) {
        const auto *list = focus->property("popup").value<QObject *>();
        if (list && list->property("visible").toBool())
            return true;
    }
    // An item can opt out with a true ignoresHotkeys property; without the property the value is
    // invalid and reads as false. A closed drop-down list gets here too.
    return focus->property("ignoresHotkeys").toBool();
}

bool HotkeyManager::keepsKeyForItself(const QObject *focus)
{
    // A focused slider moves with the arrow keys and the action runs as well.
    return focus && inheritsAny(focus, {"QQuickSlider", "QQuickRangeSlider", "QQuickSpinBox", "QQuickDial"});
}

bool HotkeyManager::handleKeyPress(QObject *target, const QKeyEvent &event)
{
    if (ignoresHotkeys(target))
        return false;
    const std::optional<HotkeyDefinition> pressed = definitionFor(event, QString(), QString());
    if (!pressed)
        return false;
    const auto found = m_combinations.constFind(combination(*pressed));
    if (found == m_combinations.constEnd())
        return false;
    if (keepsKeyForItself(target)) {
        // Returning false lets the control use the key first; the handler runs later from the
        // event loop. It is copied because a rebuild in between would leave the iterator dangling.
        // The key is not marked as spent, so the control gets its release as well.
        Handler handler = *found;
        QMetaObject::invokeMethod(
            this, [handler] { handler(); }, Qt::QueuedConnection);
        return false;
    }
    // Marked before the handler runs, so a release that arrives during a nested event loop is
    // still swallowed.
    m_spentKeys.insert(event.key());
    (*found)();
    return true;
}

bool HotkeyManager::eventFilter(QObject *watched, QEvent *event)
{
    // Key events reach the application filter once per receiver: take the focused item's.
    if (event->type() == QEvent::KeyPress && watched == QGuiApplication::focusObject())
        return handleKeyPress(watched, *static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::KeyRelease && watched == QGuiApplication::focusObject()) {
        // Spent keys go by key code, not by receiver: if the action moved the focus, the release
        // is swallowed at the new item.
        const auto *release = static_cast<QKeyEvent *>(event);
        // A held key repeats its press and release pairs; the last release ends it.
        if (!release->isAutoRepeat())
            return m_spentKeys.remove(release->key());
        return m_spentKeys.contains(release->key());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumora::ui
