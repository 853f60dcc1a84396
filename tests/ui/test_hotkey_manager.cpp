/*
 * Drives HotkeyManager with hand-built key events and checks three things: how a definition
 * becomes a comparison string and a display name, which registered action a press runs, and what
 * gets recorded for a new binding. An action runs only when two separate calls meet:
 * registerAction supplies the callback and updateMapping ties a key to the action's name. The
 * tests that need a manager build their own, so no mapping or listening state passes from one to
 * the next. Slots ending in _data fill the rows that the slot of the same name then reads.
 */
#include "input/hotkey_manager.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;

namespace {
// The flags follow the order of HotkeyDefinition's fields (key, ctrl, alt, shift), which are
// filled by position, so swapping two of the bools would still compile and silently bind another
// combination. The action name doubles as the description, which these lookups do not depend on.
HotkeyDefinition bound(const QString &key, const QString &action, bool ctrl = false, bool alt = false, bool shift = false)
{
    return {key, ctrl, alt, shift, action, action};
}

// Text comes before the modifiers here, the reverse of QKeyEvent's constructor, so that plain
// presses can leave the modifiers out.
QKeyEvent press(int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}
} // namespace

class TestHotkeyManager : public QObject
{
    Q_OBJECT
private slots:
    void combinationsAndDisplayNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("combination");
        QTest::addColumn<QString>("display");
        // The key is a literal space, as a browser names it, so the comparison string is one blank
        // and must not be trimmed away as empty.
        QTest::newRow("space") << " " << false << false << false << " "
                               << "Space";
        QTest::newRow("arrow up") << "ArrowUp" << false << false << false << "arrowup"
                                  << "↑";
        QTest::newRow("plus") << "+" << false << false << false << "+"
                              << "+";
        // The plus sign is both separator and key: "shift", the separator "+" and the key "+" give
        // "shift++". Splitting such a string at "+" would lose the key.
        QTest::newRow("shift plus") << "+" << false << false << true << "shift++"
                                    << "Shift + +";
        QTest::newRow("ctrl shift s") << "S" << true << false << true << "ctrl+shift+s"
                                      << "Ctrl + Shift + S";
        // Modifiers come out in the fixed order ctrl, alt, shift. The comparison string is lower
        // case while the display name shows a single letter in upper case, so "x" gives
        // "ctrl+alt+shift+x" and "Ctrl + Alt + Shift + X".
        QTest::newRow("all modifiers") << "x" << true << true << true << "ctrl+alt+shift+x"
                                       << "Ctrl + Alt + Shift + X";
        QTest::newRow("function key") << "F5" << false << false << false << "f5"
                                      << "F5";
        QTest::newRow("escape") << "Escape" << false << false << false << "escape"
                                << "Esc";
        QTest::newRow("page down") << "PageDown" << false << false << false << "pagedown"
                                   << "Page Down";
        // Without a key the result is empty even though ctrl is set; a leftover "ctrl+" would make
        // an unbound entry look bound.
        QTest::newRow("unbound") << "" << true << false << false << ""
                                 << "";
    }

    void combinationsAndDisplayNames()
    {
        QFETCH(QString, key);
        QFETCH(bool, ctrl);
        QFETCH(bool, alt);
        QFETCH(bool, shift);
        QFETCH(QString, combination);
        QFETCH(QString, display);
        const HotkeyDefinition definition{key, ctrl, alt, shift, "go-end", "End"};
        QCOMPARE(HotkeyManager::combination(definition), combination);
        QCOMPARE(HotkeyManager::getKeyDisplayName(definition), display);
    }

    // Names the language writes differently replace the English ones, modifiers too; a key
    // it has no name for, or a letter, stays as it is.
    void displayNamesInTheUsersLanguage()
    {
        // The map is keyed by the English display names, not by the stored key names: "PageUp"
        // first becomes "Page Up" and only then "Bild auf". Modifiers are looked up one by one in
        // the same map.
        const QVariantMap german{{"Ctrl", "Strg"}, {"Shift", "Umschalt"}, {"Page Up", "Bild auf"}, {"Space", "Leertaste"}};
        QCOMPARE(HotkeyManager::getKeyDisplayName(HotkeyDefinition{"PageUp", true, false, true, "step-up-5", ""}, german),
                 QStringLiteral("Strg + Umschalt + Bild auf"));
        QCOMPARE(HotkeyManager::getKeyDisplayName(HotkeyDefinition{" ", false, false, false, "toggle-play", ""}, german),
                 QStringLiteral("Leertaste"));
        // Neither "Alt" nor "H" is in the map, so both keep their English form; the letter is
        // still put in upper case.
        QCOMPARE(HotkeyManager::getKeyDisplayName(HotkeyDefinition{"h", false, true, false, "mirror-h", ""}, german),
                 QStringLiteral("Alt + H"));
        QCOMPARE(HotkeyManager::getKeyDisplayName(HotkeyDefinition{"F5", false, false, false, "go-home", ""}, german),
                 QStringLiteral("F5"));
    }

    void keyPressesFindTheirAction_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        // An empty name means that nothing may run and that handleKeyPress must return false.
        QTest::addColumn<QString>("fired");
        QTest::newRow("space") << int(Qt::Key_Space) << " " << 0 << "toggle-play";
        QTest::newRow("arrow down") << int(Qt::Key_Down) << "" << 0 << "step-down";
        // Qt marks number pad keys with KeypadModifier. It is not one of the three modifiers of a
        // binding, so it must not keep the press from matching "+".
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << "+" << int(Qt::KeypadModifier) << "font-up";
        // The text is "+", but the held Shift makes the combination "shift++", which differs from
        // the bound "+".
        QTest::newRow("shifted plus does not match +") << int(Qt::Key_Plus) << "+" << int(Qt::ShiftModifier) << "";
        QTest::newRow("h") << int(Qt::Key_H) << "h" << 0 << "mirror-h";
        // With Caps Lock the text is "H" while no Shift is reported. Comparing in lower case turns
        // it into "h", so the lock state does not disable the binding.
        QTest::newRow("caps lock H still h") << int(Qt::Key_H) << "H" << 0 << "mirror-h";
        QTest::newRow("shift h is not h") << int(Qt::Key_H) << "H" << int(Qt::ShiftModifier) << "";
        // With Ctrl held the text is the control character 0x13 (19, S being the 19th letter)
        // instead of a letter, so the match cannot rest on the text alone.
        QTest::newRow("ctrl shift s") << int(Qt::Key_S) << "\x13" << int(Qt::ControlModifier | Qt::ShiftModifier) << "save";
        QTest::newRow("meta counts as ctrl") << int(Qt::Key_S) << "s" << int(Qt::MetaModifier | Qt::ShiftModifier) << "save";
        QTest::newRow("f5") << int(Qt::Key_F5) << "" << 0 << "refresh";
        QTest::newRow("unbound key") << int(Qt::Key_Q) << "q" << 0 << "";
    }

    void keyPressesFindTheirAction()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, fired);
        HotkeyManager manager(nullptr);
        QStringList ran;
        // The lambda copies the pointer, which stays valid after the loop because it points to a
        // string literal; the list is captured by reference and collects the names in the order
        // they run.
        for (const char *action : {"toggle-play", "step-down", "font-up", "mirror-h", "save", "refresh"})
            manager.registerAction(QString::fromLatin1(action), [&ran, action] { ran << QString::fromLatin1(action); });
        manager.updateMapping({bound(" ", "toggle-play"), bound("ArrowDown", "step-down"), bound("+", "font-up"), bound("h", "mirror-h"),
                               bound("S", "save", true, false, true), bound("F5", "refresh")});
        const QKeyEvent event = press(key, text, Qt::KeyboardModifiers(modifiers));
        // The return value tells whether an action ran; the list then shows that it was the right
        // one and that it ran once.
        QCOMPARE(manager.handleKeyPress(nullptr, event), !fired.isEmpty());
        QCOMPARE(ran, fired.isEmpty() ? QStringList() : QStringList{fired});
    }

    void laterEntriesWinAndUnhandledEntriesNeverFire()
    {
        HotkeyManager manager(nullptr);
        QStringList ran;
        manager.registerAction("go-home", [&ran] { ran << "go-home"; });
        manager.registerAction("go-end", [&ran] { ran << "go-end"; });
        // "x" is listed twice, so the later entry, go-end, takes it. "y" names an action that has
        // no callback, so its press must be reported as not handled.
        manager.updateMapping({bound("x", "go-home"), bound("x", "go-end"), bound("y", "open-file")});
        manager.handleKeyPress(nullptr, press(Qt::Key_X, "x"));
        QVERIFY(!manager.handleKeyPress(nullptr, press(Qt::Key_Y, "y")));
        QCOMPARE(ran, QStringList{"go-end"});

        // Once go-end has no callback, "x" falls back to the earlier go-home entry without another
        // updateMapping. The overridden entry therefore has to stay known to the manager.
        manager.unregisterAction("go-end");
        manager.handleKeyPress(nullptr, press(Qt::Key_X, "x"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ran, (QStringList{"go-end", "go-home"}));
    }

    void keyRepeatRepeatsTheAction()
    {
        HotkeyManager manager(nullptr);
        int steps = 0;
        manager.registerAction("step-down", [&steps] { ++steps; });
        manager.updateMapping({bound("ArrowDown", "step-down")});
        // The last argument is the auto-repeat flag: false for the first press and true for the
        // next two, as when a key is held down. Filtering repeats out would give 1 step instead of
        // 3.
        for (int i = 0; i < 3; ++i)
            manager.handleKeyPress(nullptr, QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0));
        QCOMPARE(steps, 3);
    }

    void conflictsIgnoreTheRowsOwnEntry()
    {
        HotkeyManager manager(nullptr);
        manager.updateMapping({bound("h", "mirror-h"), bound("v", "mirror-v")});
        // The second argument names the action whose own entry is skipped. "H" collides with the
        // "h" of mirror-h because case is ignored, while the "v" below belongs to mirror-v itself
        // and is no conflict.
        QVERIFY(manager.isKeyInUse(bound("H", "mirror-v"), "mirror-v"));
        QVERIFY(!manager.isKeyInUse(bound("v", "mirror-v"), "mirror-v"));
        // Shift makes this "shift+h", a different combination from the bound "h".
        QVERIFY(!manager.isKeyInUse(bound("h", "mirror-v", false, false, true), "mirror-v"));
        QVERIFY(!manager.isKeyInUse(bound("", "mirror-v"), "mirror-v"));
    }

    void recordingBuildsRecordsAndSkipsLoneModifiers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        // An invalid QVariant stands for "nothing recorded": a modifier pressed alone is only the
        // start of a combination.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("control alone") << int(Qt::Key_Control) << "" << int(Qt::ControlModifier) << QVariant();
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << "" << int(Qt::ShiftModifier) << QVariant();
        QTest::newRow("meta alone") << int(Qt::Key_Meta) << "" << int(Qt::MetaModifier) << QVariant();
        QTest::newRow("alt alone") << int(Qt::Key_Alt) << "" << int(Qt::AltModifier) << QVariant();
        // Modifiers that are not held are left out of the record instead of being stored as false,
        // and the maps are compared whole, so an extra false entry would fail the row.
        QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b" << 0
                                << QVariant(QVariantMap{{"key", "Escape"}, {"action", "go-end"}, {"description", "End"}});
        QTest::newRow("meta s") << int(Qt::Key_S) << "s" << int(Qt::MetaModifier)
                                << QVariant(QVariantMap{{"key", "s"}, {"ctrlKey", true}, {"action", "go-end"}, {"description", "End"}});
        // The record keeps "G" as typed; case is only levelled when combinations are compared.
        QTest::newRow("shift G keeps case") << int(Qt::Key_G) << "G" << int(Qt::ShiftModifier)
                                            << QVariant(QVariantMap{
                                                   {"key", "G"}, {"shiftKey", true}, {"action", "go-end"}, {"description", "End"}});
    }

    void recordingBuildsRecordsAndSkipsLoneModifiers()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QVariant, expected);
        QCOMPARE(HotkeyManager::recordKey(key, text, modifiers, "go-end", "End"), expected);
    }

    void listeningIsSwitchedOnAndOffOnce()
    {
        HotkeyManager manager(nullptr);
        // Starting or stopping twice in a row must do no harm; the state is read after each pair
        // of calls.
        manager.startListening();
        manager.startListening();
        QVERIFY(manager.isListening());
        manager.stopListening();
        manager.stopListening();
        QVERIFY(!manager.isListening());
    }

    // A page rebuilt in place starts listening before the old one is gone.
    void aFormerOwnerCannotStopTheListening()
    {
        HotkeyManager manager(nullptr);
        QObject oldPage;
        QObject newPage;
        manager.startListening(&oldPage);
        // Starting with a new owner takes the listening over, so the old page's later stop has to
        // be ignored and only newPage can end it.
        manager.startListening(&newPage);
        manager.stopListening(&oldPage);
        QVERIFY(manager.isListening());
        manager.stopListening(&newPage);
        QVERIFY(!manager.isListening());
    }
};

QTEST_GUILESS_MAIN(TestHotkeyManager)
#include "test_hotkey_manager.moc"
