/*
 * Walks the accessible tree of the program's views and reports controls whose name, checked state
 * or value would mislead a screen reader. A test row names a view and a tab; show() opens them,
 * collectFaults() descends from the window's node and puts faultOf() to each visible one,
 * describe() says where a fault sits, and hide() closes the view again. The tests share one window
 * and one set of preferences, so a view left open would turn up in the next row's tree. Further
 * tests compare toggles, alignment buttons and the spoken speed with the stored preferences.
 * Accessibility must be active before nodes are asked for, which initTestCase() sees to.
 */
#include "input/hotkey_manager.h"
#include "settings/prefs_store.h"
#include "prompter/teleprompter_store.h"
#include "views/ui_harness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// A QML module linked in statically is found by the engine only if its plugin is referenced
// somewhere in the program; these macros make that reference.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {

// What a screen reader lets the user operate; each of these is announced by its name.
bool isInteractive(QAccessible::Role role)
{
    // A role outside this list is checked for markup alone, since faultOf() returns before its
    // other tests. Dialogs and popup menus are in the list although they are containers, so they
    // need a name of their own.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Dial:
    case QAccessible::Dialog:
    case QAccessible::PopupMenu:
        return true;
    default:
        return false;
    }
}

// Icon fonts put their glyphs in the private-use planes; read aloud they are noise.
bool hasPrivateUse(const QString &text)
{
    // Going by whole code points matters here: in UTF-16 a glyph above 0xFFFF is two surrogates
    // between 0xD800 and 0xDFFF, and neither range below would catch it.
    for (const char32_t c : text.toUcs4()) {
        // U+E5CD falls in the first range and U+F0001 in the second, while an emoji such as
        // U+1F600 lies between them and passes.
        if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000)
            return true;
    }
    return false;
}

// Gives the enumerator's own spelling, such as Button, and an empty string for a value the enum
// has no key for.
QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// The role, the nearest objectNames up the tree, the item's own text and where it sits in the
// accessible tree: enough to find it.
QString describe(QAccessibleInterface *node, const QString &place)
{
    QStringList names;
    // Objects without a name are passed over and do not count towards the three, so the climb may
    // go far. Prepending puts the outermost name first: a control "c" inside "b" inside "a" reads
    // a/b/c.
    for (QObject *object = node->object(); object && names.size() < 3;) {
        if (!object->objectName().isEmpty())
            names.prepend(object->objectName());
        // A popup's item has the popup as its owner, not as a parent item.
        auto *item = qobject_cast<QQuickItem *>(object);
        object = item && item->parentItem() ? item->parentItem() : object->parent();
    }
    QString text;
    // Not every accessible node has an object behind it, and an object without a text property
    // yields an empty string here.
    if (QObject *object = node->object())
        text = object->property("text").toString().left(40);
    // One arg() call with all the values fills the markers in a single pass, so a "%1" inside a
    // control's text or name is left as it is.
    return QStringLiteral("%1 [%2] text \"%3\" name \"%4\" at %5")
        .arg(roleName(node->role()), names.join(QLatin1Char('/')), text, node->text(QAccessible::Name).left(60), place);
}

// Why the node would leave a screen-reader user guessing, or nothing when it does not.
QString faultOf(QAccessibleInterface *node)
{
    // Markup is looked for before the role is, so plain labels are held to this rule too. The
    // order of the tests decides which single fault is reported for a node.
    const QString name = node->text(QAccessible::Name);
    if (name.contains(QLatin1Char('<')))
        return QStringLiteral("markup in its name");
    // The empty string means that no fault was found; collectFaults() tests for just that.
    if (!isInteractive(node->role()))
        return {};
    if (name.trimmed().isEmpty())
        return QStringLiteral("no name");
    if (hasPrivateUse(name))
        return QStringLiteral("an icon glyph as its name");
    QObject *object = node->object();
    // A list is named by its label; its value is read out as the value.
    if (node->role() == QAccessible::ComboBox && name == object->property("displayText").toString())
        return QStringLiteral("its value as its name");
    const QAccessible::State state = node->state();
    // A plain button counts as a toggle when its checkable property is true. An object without
    // that property gives an invalid variant, which reads as false.
    const bool toggle
        = node->role() == QAccessible::CheckBox || node->role() == QAccessible::RadioButton || object->property("checkable").toBool();
    if (toggle && !state.checkable)
        return QStringLiteral("a toggle that is not checkable");
    // The state's flags are one-bit fields, so the flag is made a bool before it is compared with
    // the control's own property.
    if (toggle && bool(state.checked) != object->property("checked").toBool())
        return QStringLiteral("a checked state other than its own");
    // The value told must equal the control's value exactly, and a slider with no value interface
    // is the same fault as one telling a wrong value.
    if (node->role() == QAccessible::Slider) {
        QAccessibleValueInterface *value = node->valueInterface();
        if (!value || value->currentValue().toDouble() != object->property("value").toDouble())
            return QStringLiteral("a slider that does not tell its value");
    }
    return {};
}

// The place is the path of child indexes from the starting node: "0.2.1" is the second child of
// the third child of the root.
void collectFaults(QAccessibleInterface *node, QStringList &faults, const QString &place = QStringLiteral("0"))
{
    // An invisible node ends the descent, so nothing beneath it is examined either. A child that
    // comes back null or no longer valid is passed over in the same way.
    if (!node || !node->isValid() || node->state().invisible)
        return;
    if (const QString fault = faultOf(node); !fault.isEmpty())
        faults << fault + QStringLiteral(": ") + describe(node, place);
    // The walk goes on below a faulty node as well, so a nameless dialog does not keep the faults
    // of its controls out of the list.
    for (int i = 0; i < node->childCount(); ++i)
        collectFaults(node->child(i), faults, place + QLatin1Char('.') + QString::number(i));
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT
    UiHarness m_ui;
    // Gathers the faults of all rows for the count in cleanupTestCase(). The text includes the
    // place, so the same control met at the same place in two rows counts once.
    QSet<QString> m_everyFault;

    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    QQuickItem *page() const { return item("teleprompterPage"); }
    // Popups are not items, so a search through the item tree does not yield them; the page holds
    // them in properties instead.
    QObject *pagePopup(const char *name) const { return page()->property(name).value<QObject *>(); }
    // The temporary byte array lives until the end of the full expression, which keeps the pointer
    // from constData() valid during the property call.
    QObject *editorPopup(const QString &name) const { return item("editorPage")->property(name.toLatin1().constData()).value<QObject *>(); }
    QObject *menu() const { return pagePopup("toolbar")->property("actionsMenu").value<QObject *>(); }

    void pressKey(Qt::Key key)
    {
        // Window activation is asynchronous, and a key sent earlier could be lost. Moving the
        // focus to the content item keeps a control that was used last from taking the key for
        // itself.
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, key);
    }
    static void open(QObject *popup)
    {
        // The popup is known only as a QObject, so the call goes by name. The opened property
        // turns true once the enter transition is over, so the tree is not read halfway through
        // it.
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
    }
    static void close(QObject *popup)
    {
        // Waits on visible and not on opened, because opened turns false as soon as the exit
        // transition begins, while the popup is still on screen.
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    // Brings up one view, as the user would reach it.
    void show(const QString &view, const QString &tab)
    {
        if (view == QLatin1String("settings")) {
            QObject *dialog = pagePopup("settingsDialog");
            // Set before the dialog opens, so that the tree read afterwards belongs to the wanted
            // tab.
            dialog->setProperty("initialTab", tab);
            open(dialog);
        } else if (view == QLatin1String("actions")) {
            // Written for an empty tab as well: the toggle tests open the plain menu after rows
            // that left this property true, and would otherwise find the settings view in it.
            menu()->setProperty("settingsViewShown", !tab.isEmpty());
            if (!tab.isEmpty())
                menu()->setProperty("activeSettingsTab", tab);
            open(menu());
        } else if (view == QLatin1String("import")) {
            pressKey(Qt::Key_F);
            QTRY_VERIFY(pagePopup("fileLoader")->property("opened").toBool());
        } else if (view == QLatin1String("editor")) {
            pressKey(Qt::Key_E);
            QTRY_VERIFY(item("editorPage"));
            // The editor's keys must no longer act as hotkeys, so the view counts as reached only
            // when the hotkey manager has stopped listening.
            QTRY_VERIFY(!m_ui.root->hotkeyManager()->isListening());
            if (!tab.isEmpty())
                open(editorPopup(tab));
        }
    }
    void hide(const QString &view, const QString &tab)
    {
        if (view == QLatin1String("settings"))
            close(pagePopup("settingsDialog"));
        else if (view == QLatin1String("actions"))
            close(menu());
        else if (view == QLatin1String("import"))
            close(pagePopup("fileLoader"));
        else if (view == QLatin1String("editor")) {
            // The popup goes first, since one still open could take the click meant for the
            // editor's close button.
            if (!tab.isEmpty())
                close(editorPopup(tab));
            QQuickItem *closeButton = item("editorClose");
            QVERIFY(closeButton);
            QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                              closeButton->mapToScene(QPointF(closeButton->width() / 2, closeButton->height() / 2)).toPoint());
            // The keys work again once the teleprompter has started.
            QTRY_VERIFY(page());
            QTRY_VERIFY(page()->property("pageState").value<QObject *>()->property("started").toBool());
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ui.open());
        // The script arrives after the window has opened; without this wait the first row could
        // walk a page that has no text yet.
        QTRY_VERIFY(!m_ui.root->teleprompterStore()->contentRaw().isEmpty());
        // As when a screen reader connects to the running program: the controls give
        // themselves roles, names and states only then.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
    }

    void everyControlHasAUsableName_data()
    {
        // What tab means depends on the view: a settings tab for "settings" and "actions", the
        // name of a popup property for "editor", and empty where the view is shown by itself.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("tab");
        QTest::newRow("main window") << "main"
                                     << "";
        // newRow() copies the tag, so the temporary string behind qPrintable() may go at the end
        // of the statement.
        for (const char *tab : {"appearance", "behavior", "controls", "remote", "cloud", "data", "about"})
            QTest::newRow(qPrintable(QStringLiteral("settings: %1").arg(QLatin1String(tab)))) << "settings" << tab;
        QTest::newRow("actions menu") << "actions"
                                      << "";
        for (const char *tab : {"appearance", "controls", "cloud", "about"})
            QTest::newRow(qPrintable(QStringLiteral("actions menu settings: %1").arg(QLatin1String(tab)))) << "actions" << tab;
        QTest::newRow("import dialog") << "import"
                                       << "";
        QTest::newRow("editor") << "editor"
                                << "";
        for (const char *popup : {"openSheet", "saveSheet", "optionsSheet", "unsavedChangesDialog", "draftRestoreDialog"})
            QTest::newRow(qPrintable(QStringLiteral("editor: %1").arg(QLatin1String(popup)))) << "editor" << popup;
    }

    void everyControlHasAUsableName()
    {
        QFETCH(QString, view);
        QFETCH(QString, tab);
        show(view, tab);
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_ui.window);
        QVERIFY(window);
        // An empty tree has no faults and would pass, so a window without children has to fail
        // here.
        QVERIFY(window->childCount() > 0);
        QStringList faults;
        collectFaults(window, faults);
        faults.removeDuplicates();
        // Each on a line of its own: a long failure message is cut short.
        for (const QString &fault : std::as_const(faults)) {
            // The fault is an argument and not the format, so a percent sign in a control's text
            // is printed as it stands.
            qWarning("%s", qPrintable(fault));
            m_everyFault.insert(fault);
        }
        // Comes before the verdict, because a failing QVERIFY2 returns at once and would leave the
        // view open for the next row.
        hide(view, tab);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 controls without a usable name:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
    }

    // Toggles are checkable whether on or off, and checked exactly while their setting is on.
    void togglesTellTheirState_data()
    {
        // The name is the toggle's objectName, the field is a property of the preferences store,
        // and whenOn is the text of that property while the toggle is on. A boolean converts to
        // "true", so one text comparison serves mirroring and alignment alike.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("whenOn");
        QTest::newRow("menu: mirror horizontally") << "actions"
                                                   << "actionMirrorH"
                                                   << "mirrorH"
                                                   << "true";
        QTest::newRow("menu: mirror vertically") << "actions"
                                                 << "actionMirrorV"
                                                 << "mirrorV"
                                                 << "true";
        QTest::newRow("menu: align left") << "actions"
                                          << "actionAlignLeft"
                                          << "textAlignment"
                                          << "left";
        QTest::newRow("menu: align center") << "actions"
                                            << "actionAlignCenter"
                                            << "textAlignment"
                                            << "center";
        QTest::newRow("menu: align right") << "actions"
                                           << "actionAlignRight"
                                           << "textAlignment"
                                           << "right";
        QTest::newRow("settings: align left") << "settings"
                                              << "align-left"
                                              << "textAlignment"
                                              << "left";
        QTest::newRow("settings: align center") << "settings"
                                                << "align-center"
                                                << "textAlignment"
                                                << "center";
        QTest::newRow("settings: align right") << "settings"
                                               << "align-right"
                                               << "textAlignment"
                                               << "right";
    }

    void togglesTellTheirState()
    {
        QFETCH(QString, view);
        QFETCH(QString, name);
        QFETCH(QString, field);
        QFETCH(QString, whenOn);
        // Fixes which alignment is chosen: of the left, center and right rows, only the center one
        // may then be checked.
        m_ui.root->prefsStore()->setTextAlignment(QStringLiteral("center"));
        show(view, view == QLatin1String("settings") ? QStringLiteral("appearance") : QString());
        QQuickItem *toggle = item(name.toLatin1().constData());
        QVERIFY(toggle);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(node);
        const bool on = m_ui.root->prefsStore()->property(field.toLatin1().constData()).toString() == whenOn;
        const QAccessible::State state = node->state();
        // Both flags are copied while the view is open, so the verdict does not depend on what
        // closing it does to the toggle.
        const bool checkable = state.checkable;
        const bool checked = state.checked;
        hide(view, {});
        QVERIFY2(checkable, qPrintable(describe(node, view)));
        QCOMPARE(checked, on);
    }

    // Pressing the chosen alignment leaves it chosen, on screen and for a screen reader.
    void pressingTheChosenAlignmentKeepsItChosen()
    {
        m_ui.root->prefsStore()->setTextAlignment(QStringLiteral("center"));
        show(QStringLiteral("settings"), QStringLiteral("appearance"));
        QQuickItem *center = item("align-center");
        QVERIFY(center);
        // The click goes to a point in the window, so the button has to be scrolled to where that
        // point lies on it.
        UiHarness::scrollIntoView(center);
        QSignalSpy clicked(center, SIGNAL(clicked()));
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          center->mapToScene(QPointF(center->width() / 2, center->height() / 2)).toPoint());
        // Proves that the press arrived. The alignment was "center" beforehand, so a click that
        // missed would otherwise pass unnoticed.
        QTRY_COMPARE(clicked.count(), 1);
        // The button's look and its accessible state are read separately, since either could lose
        // the check while the stored alignment stays the same.
        const bool shown = center->property("checked").toBool();
        const bool told = QAccessible::queryAccessibleInterface(center)->state().checked;
        hide(QStringLiteral("settings"), {});
        QCOMPARE(m_ui.root->prefsStore()->textAlignment(), QStringLiteral("center"));
        QVERIFY(shown);
        QVERIFY(told);
    }

    // The speed between the toolbar's speed buttons is read out, and each change is announced.
    void theSpeedIsReadOutAsItChanges()
    {
        QQuickItem *readout = item("speedReadout");
        QQuickItem *faster = item("speedUp");
        QVERIFY(readout && faster);
        // The spoken speed is a whole number: 50 gives "50 px/s" and 62.5 gives "63 px/s".
        const auto spoken = [](double speed) { return QStringLiteral("%1 px/s").arg(qRound(speed)); };
        PrefsStore *prefs = m_ui.root->prefsStore();
        prefs->setSpeedPxPerSec(50);
        // Read back from the store and not taken to be 50, so the comparisons use the speed
        // actually in force.
        const double before = prefs->speedPxPerSec();
        QAccessibleInterface *readoutNode = QAccessible::queryAccessibleInterface(readout);
        QAccessibleInterface *fasterNode = QAccessible::queryAccessibleInterface(faster);
        QCOMPARE(readoutNode->text(QAccessible::Name), spoken(before));
        QCOMPARE(fasterNode->text(QAccessible::Description), spoken(before));

        // The update handler is a plain function pointer, so its lambda cannot capture; a static
        // list can be reached without that. It outlives the call and is therefore cleared first.
        static QList<QAccessible::Event> announced;
        announced.clear();
        // While a handler is installed, accessibility events go to it and not to the platform,
        // which is why it is taken out again once the speed has changed.
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (event->object() && event->object()->objectName() == QLatin1String("speedReadout"))
                announced << event->type();
        });
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          faster->mapToScene(QPointF(faster->width() / 2, faster->height() / 2)).toPoint());
        QTRY_VERIFY(prefs->speedPxPerSec() > before);
        QAccessible::installUpdateHandler(nullptr);
        QCOMPARE(readoutNode->text(QAccessible::Name), spoken(prefs->speedPxPerSec()));
        QCOMPARE(fasterNode->text(QAccessible::Description), spoken(prefs->speedPxPerSec()));
        // Asks only that a name change is among the events, since one click may announce other
        // things as well.
        QVERIFY(announced.contains(QAccessible::NameChanged));
        prefs->setSpeedPxPerSec(50);
    }

    void cleanupTestCase()
    {
        qInfo("%lld controls without a usable name in all", static_cast<long long>(m_everyFault.size()));
        // The user interface goes first, while the bridge it was set up with still exists.
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestAccessibleNames)
#include "test_accessible_names.moc"
