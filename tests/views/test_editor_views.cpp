#include "core/router.h"
#include "input/hotkey_manager.h"
#include "prompter/teleprompter_store.h"
#include "views/ui_harness.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QRegularExpression>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {
const QString kScript = QStringLiteral("# Old script\n\nFirst line of the talk.\n");
} // namespace

class TestEditorViews : public QObject
{
    Q_OBJECT
    UiHarness m_ui;

    TeleprompterStore *store() const { return m_ui.root->teleprompterStore(); }
    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    QQuickItem *editorPage() const { return item("editorPage"); }
    QQuickItem *textArea() const { return item("editorTextArea"); }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void focusWindow()
    {
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
    }

    // Goes to the editor with the "e" key, as a user would.
    void openEditorByKey()
    {
        focusWindow();
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_E);
        QTRY_VERIFY(editorPage());
        QTRY_VERIFY(!m_ui.root->hotkeyManager()->isListening());
    }

    void backToTheTeleprompter()
    {
        click(item("editorClose"));
        QTRY_VERIFY(item("teleprompterPage"));
        QTRY_VERIFY(item("teleprompterPage")->property("pageState").value<QObject *>()->property("started").toBool());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ui.open());
        QTRY_VERIFY(!store()->contentRaw().isEmpty());
        store()->setContent(kScript);
    }

    void keysTypeTextInTheEditor()
    {
        openEditorByKey();
        QCOMPARE(textArea()->property("text").toString(), kScript);
        textArea()->forceActiveFocus();
        textArea()->setProperty("cursorPosition", 0);
        QTest::keyClick(m_ui.window, Qt::Key_E);
        QTest::keyClick(m_ui.window, Qt::Key_S);
        QTRY_VERIFY(textArea()->property("text").toString().startsWith(QStringLiteral("es# Old")));
        QVERIFY(!editorPage()->property("optionsSheet").value<QObject *>()->property("visible").toBool());
        backToTheTeleprompter();
        QCOMPARE(store()->contentRaw(), kScript);
        QVERIFY(m_ui.root->hotkeyManager()->isListening());
    }

    void aBlankScriptOpensTheDefaultText()
    {
        store()->setContent(QStringLiteral("  \n\t\n"));
        openEditorByKey();
        QTRY_COMPARE(textArea()->property("text").toString(), QStringLiteral("# My Script\n\nWrite your content here..."));
        backToTheTeleprompter();
        store()->setContent(kScript);
    }

    // 14 px type at 1.5: a 21 px pitch, on loaded lines and on lines typed afterwards.
    void everyLineHasTheSamePitch()
    {
        openEditorByKey();
        QQuickItem *area = textArea();
        QTextDocument *document = area->property("textDocument").value<QQuickTextDocument *>()->textDocument();
        auto pitchOf = [document](int block) { return document->findBlockByNumber(block).blockFormat().lineHeight(); };
        QCOMPARE(pitchOf(0), 21.0);
        QCOMPARE(pitchOf(2), 21.0);
        area->forceActiveFocus();
        area->setProperty("cursorPosition", area->property("length").toInt());
        QTest::keyClick(m_ui.window, Qt::Key_Return);
        QTest::keyClick(m_ui.window, Qt::Key_X);
        QCOMPARE(document->blockCount(), 5);
        QCOMPARE(pitchOf(4), 21.0);
        QCOMPARE(document->findBlockByNumber(4).blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        backToTheTeleprompter();
    }

    void tabReplacesTheSelectionWithTwoSpaces()
    {
        openEditorByKey();
        QQuickItem *area = textArea();
        area->forceActiveFocus();
        // "Old" selected.
        QMetaObject::invokeMethod(area, "select", Q_ARG(int, 2), Q_ARG(int, 5));
        QTest::keyClick(m_ui.window, Qt::Key_Tab);
        QCOMPARE(area->property("text").toString(), QStringLiteral("#    script\n\nFirst line of the talk.\n"));
        QCOMPARE(area->property("cursorPosition").toInt(), 4);
        QVERIFY(area->hasActiveFocus());
        backToTheTeleprompter();
        QCOMPARE(store()->contentRaw(), kScript);
    }

    void newThenCloseKeepsTheScriptAndItsPosition()
    {
        QTRY_VERIFY(store()->maxOffset() > 200);
        store()->updateScrollOffset(200);
        store()->saveScrollPosition();
        openEditorByKey();
        click(item("editorNew"));
        QTRY_VERIFY(textArea()->property("text").toString().isEmpty());
        QTRY_VERIFY(textArea()->hasActiveFocus());
        backToTheTeleprompter();
        QCOMPARE(store()->contentRaw(), kScript);
        QCOMPARE(store()->scrollOffset(), 200.0);
        store()->toHome();
    }

    void theActionsMenuOpensTheEditorAndCloses()
    {
        focusWindow();
        click(item("moreButton"));
        QObject *menu = item("floatingToolbar")->property("actionsMenu").value<QObject *>();
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *open = item("actionOpenEditor");
        QVERIFY(open->isVisible());
        QSignalSpy hiding(menu, SIGNAL(aboutToHide()));
        click(open);
        QTRY_VERIFY(editorPage());
        QCOMPARE(hiding.count(), 1);
        backToTheTeleprompter();
    }

    void theSheetsOpenAndCloseOnTheirBackdrop_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("open") << "editorOpen"
                              << "openSheet";
        QTest::newRow("save") << "editorSave"
                              << "saveSheet";
        QTest::newRow("options") << "editorOptions"
                                 << "optionsSheet";
    }

    void theSheetsOpenAndCloseOnTheirBackdrop()
    {
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        if (!editorPage())
            openEditorByKey();
        click(item(button.toLatin1().constData()));
        QObject *popup = editorPage()->property(sheet.toLatin1().constData()).value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-sheet-") + sheet);
        if (sheet == QLatin1String("optionsSheet")) {
            QVERIFY(popup->property("settingsViewShown").toBool());
            QVERIFY(item("sheetSettingsView")->isVisible());
        }
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {}, QPoint(m_ui.window->width() / 2, 20));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void theSaveSheetOffersTheLocalCard()
    {
        QObject *sheet = editorPage()->property("saveSheet").value<QObject *>();
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QQuickItem *card = item("localFileCard");
        QVERIFY(card);
        QCOMPARE(card->property("text").toString(), QStringLiteral("Save locally"));
        QCOMPARE(editorPage()->property("pageState").value<QObject *>()->property("suggestedFileName").toString(),
                 QStringLiteral("script.md"));
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // Pictures of the editor and its toolbar at three widths, for review.
    // GTK matches file name patterns case by case: "Notes.MD" would stay hidden and refused.
    void everyOpenDialogShowsUpperCaseExtensions()
    {
        const auto checkDialogsOf = [](QQuickItem *page) {
            int dialogs = 0;
            for (QObject *object : page->findChildren<QObject *>()) {
                const QStringList filters = object->property("nameFilters").toStringList();
                if (filters.isEmpty() || object->property("fileMode").toInt() == 2) // a save dialog names its own file
                    continue;
                ++dialogs;
                const QStringList patterns = filters.join(QLatin1Char(' ')).split(QRegularExpression(QStringLiteral("[ ()]+")));
                for (const QString &pattern : patterns) {
                    if (pattern.startsWith(QLatin1String("*.")))
                        QVERIFY2(patterns.contains(pattern.toUpper()), qPrintable(filters.join(QLatin1Char(';'))));
                }
            }
            QVERIFY(dialogs > 0);
        };
        if (editorPage())
            backToTheTeleprompter();
        QVERIFY(item("teleprompterPage"));
        checkDialogsOf(item("teleprompterPage"));
        openEditorByKey();
        checkDialogsOf(editorPage());
        backToTheTeleprompter();
    }

    void picturesOfTheEditor_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("narrow") << 340 << 800;
        QTest::newRow("phone") << 480 << 800;
        QTest::newRow("laptop") << 800 << 600;
        QTest::newRow("desktop") << 1200 << 800;
    }

    void picturesOfTheEditor()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            QSKIP("VELLUMORA_VIEW_SHOTS is not set");
        if (!editorPage())
            openEditorByKey();
        m_ui.window->resize(width, height);
        QTRY_COMPARE(m_ui.window->width(), width);
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-%1").arg(width));
        m_ui.window->resize(1200, 800);
    }

    void cleanupTestCase()
    {
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestEditorViews)

#include "test_editor_views.moc"
