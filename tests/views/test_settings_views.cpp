/*
 * Works the settings dialog and the actions sheet with clicks, keys and the wheel, and compares up
 * to three places: the item on show, the live preference store and the record read back from
 * storage. A changed preference is seen in the store first and in storage a little later, so
 * checks of storage mostly wait while checks of the store mostly do not. All tests share one UI
 * and run in the order declared, so they close what they opened and put changed preferences back.
 * The language returns to en-US, because most expected texts are English.
 */
#include "fakes/fake_midi_source.h"
#include "midi/midi_input.h"
#include "storage/storage.h"
#include "app/data_management.h"
#include "i18n/i18n_store.h"
#include "settings/prefs_store.h"
#include "prompter/reading_pace.h"
#include "prompter/teleprompter_store.h"
#include "settings/presenter_prefs.h"
#include "remote/local_control_server.h"
#include "remote/osc_listener.h"
#include "remote/phone_remote_server.h"
#include "views/ui_harness.h"

#include <QColor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QWheelEvent>

#include <functional>

// Needed for statically linked plugins, which the QML engine finds only when they are referred to.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

class TestSettingsViews : public QObject
{
    Q_OBJECT
    UiHarness m_ui;
    // Shared with the harness, so the test can plug, unplug and play the same fake device that the
    // MIDI input listens to.
    std::shared_ptr<FakeMidiSource> m_midi = std::make_shared<FakeMidiSource>();

    TeleprompterStore *store() const { return m_ui.root->teleprompterStore(); }
    PrefsStore *prefs() const { return m_ui.root->prefsStore(); }
    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    QQuickItem *page() const { return item("teleprompterPage"); }
    // Looked up through the page on each call and not kept: clearing all data replaces the page
    // and its dialog with it. There is no null check, so the page has to exist.
    QObject *dialog() const { return page()->property("settingsDialog").value<QObject *>(); }
    QObject *toolbar() const { return page()->property("toolbar").value<QObject *>(); }
    QObject *menu() const { return toolbar()->property("actionsMenu").value<QObject *>(); }

    // Clicks the middle of the item after scrolling it into view, since the click is sent to a
    // point of the window. A failing QVERIFY here returns to the calling test, which then goes on.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // The stored value of one key, read back through the storage thread.
    std::optional<QByteArray> stored(const QString &key) const
    {
        std::optional<QByteArray> value;
        // Kept apart from the value, because an empty optional is a proper answer too: it means
        // that the key has no record.
        bool answered = false;
        m_ui.root->storage()->get(key, [&](std::optional<QByteArray> json) {
            value = std::move(json);
            answered = true;
        });
        // The answer is delivered through the event loop, which this wait keeps turning. If none
        // comes in time, the warning is logged and the caller gets the same empty result as for a
        // key without a record.
        if (!QTest::qWaitFor([&] { return answered; }))
            qWarning() << "storage did not answer";
        return value;
    }
    // A missing record gives an empty object, in which every field reads as its type's zero: 0 for
    // a number, false for a switch. A test that expects one of these values should know that a
    // record exists.
    QJsonObject storedPreferences() const
    {
        const std::optional<QByteArray> json = stored(QStringLiteral("preferences"));
        return json ? QJsonDocument::fromJson(*json).object() : QJsonObject();
    }

    // Sets the tab before opening, waits until the opening transition is over and returns the item
    // of that name. The result is null if the dialog does not open in time or has no such item, so
    // callers verify it before use.
    QQuickItem *openDialogOn(const QString &tab, const char *name)
    {
        dialog()->setProperty("initialTab", tab);
        QMetaObject::invokeMethod(dialog(), "open");
        if (!QTest::qWaitFor([this] { return dialog()->property("opened").toBool(); }))
            return nullptr;
        return item(name);
    }
    void closeDialog()
    {
        // Waits on "visible" rather than "opened": the latter turns false as soon as the closing
        // transition starts, while the dialog can still cover what the next test clicks.
        QMetaObject::invokeMethod(dialog(), "close");
        QTRY_VERIFY(!dialog()->property("visible").toBool());
    }

    void openMenu()
    {
        // The sheet is opened by its button, as a user does it, so the button has to be visible
        // and not covered by the dialog.
        click(item("moreButton"));
        QTRY_VERIFY(menu()->property("opened").toBool());
    }
    void closeMenu()
    {
        // Closed by a direct call, so this works whichever view of the sheet is showing.
        QMetaObject::invokeMethod(menu(), "close");
        QTRY_VERIFY(!menu()->property("visible").toBool());
    }

    // Presses the slider's handle, moves it by dx in steps and checks the record is only
    // stored once the drag ends.
    void dragAndCheckSaving(QQuickItem *control, int dx, const QString &field, const std::function<double()> &current)
    {
        UiHarness::scrollIntoView(control);
        QQuickItem *slider = UiHarness::findItem(control, QStringLiteral("slider"));
        QVERIFY(slider);
        QQuickItem *handle = slider->property("handle").value<QQuickItem *>();
        // Both starting values are taken before the press, so the checks compare with them and do
        // not depend on the defaults.
        const double before = current();
        const double storedBefore = storedPreferences().value(field).toDouble();
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(m_ui.window, Qt::LeftButton, {}, start);
        // Several small moves instead of one jump, so the control sees a real drag. With dx = 120
        // the pointer goes to 15, 30 and so on up to 120; with -120 it goes the same way to the
        // left.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(m_ui.window, start + QPoint(dx * step / 8, 0));
        QVERIFY2(current() != before, "the field follows the drag");
        // Still in the middle of the drag: the live field has changed, but the record must hold
        // the old value.
        QCOMPARE(storedPreferences().value(field).toDouble(), storedBefore);
        QTest::mouseRelease(m_ui.window, Qt::LeftButton, {}, start + QPoint(dx, 0));
        // Saving runs through the storage thread, so the record is polled until it has caught up
        // with the live value.
        QTRY_COMPARE(storedPreferences().value(field).toDouble(), current());
    }

private slots:
    // Items of one name in the order they are laid out, Repeater rows included.
    static QList<QQuickItem *> allItems(QQuickItem *from, const QString &name)
    {
        // Depth first, an item before its children. It follows childItems(), the visual tree,
        // because that is where the rows made by a Repeater hang.
        QList<QQuickItem *> found;
        if (from->objectName() == name)
            found << from;
        for (QQuickItem *child : from->childItems())
            found << allItems(child, name);
        return found;
    }
    // Qt Test takes only private slots that have no parameters and return nothing for tests, so
    // the helpers standing here among the slots are not run by themselves. The named item must
    // exist, as there is no null check.
    QString text(const char *name) const { return item(name)->property("text").toString(); }
    // One of the MIDI rows' items by row (-1: the last row). The rows are rebuilt from every
    // new map: this waits for the new ones to be laid out.
    QQuickItem *midiRow(const char *name, int row)
    {
        // The returned item is good only until the next new map rebuilds the rows, so a test that
        // has assigned or cleared something fetches its row again. A row beyond the end is not
        // allowed.
        QTest::qWait(100);
        const QList<QQuickItem *> found = allItems(item("midiSection"), QString::fromLatin1(name));
        return row < 0 ? found.last() : found.at(row);
    }
    // Pictures at the usual size, at the smallest the window allows and on a large screen, around one item.
    void keepPictures(const QString &name, QQuickItem *around)
    {
        // The resizing and waiting below take time, so without the variable nothing is done and
        // the window keeps its size.
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            return;
        for (const QSize size : {QSize(1200, 800), QSize(800, 600), QSize(1600, 1000)}) {
            m_ui.window->resize(size);
            QTRY_COMPARE(m_ui.window->size(), size);
            QTest::qWait(300);
            // Scrolled again for each size, because the new layout moves the item. The waits let
            // the layout and the scrolling settle before the picture is taken.
            UiHarness::scrollIntoView(around);
            QTest::qWait(300);
            // The width at the end of the name keeps the three pictures apart, as in "-1200",
            // "-800" and "-1600".
            keepPicture(m_ui.window, name + QLatin1Char('-') + QString::number(size.width()));
        }
        // The tests that follow count on the usual size.
        m_ui.window->resize(1200, 800);
        QTRY_COMPARE(m_ui.window->width(), 1200);
    }

    void initTestCase()
    {
        // The source has to be set before open(), which builds the UI that uses it.
        m_ui.midiSource = m_midi;
        QVERIFY(m_ui.open());
        // The script is loaded after the window opens; the tests below need a text that is already
        // there.
        QTRY_VERIFY(!store()->contentRaw().isEmpty());
        // Writes a first record, so later reads find real values and not the zeros of missing
        // fields.
        prefs()->save();
    }

    // Each row names the tab, the control, the preference behind it and how far to drag. A
    // negative distance drags to the left.
    void aSliderDragSavesOnlyAtItsEnd_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("dx");
        QTest::newRow("font size") << "appearance"
                                   << "fontSizeControl"
                                   << "fontSizePx" << 120;
        QTest::newRow("line height") << "appearance"
                                     << "lineHeightControl"
                                     << "lineHeight" << 120;
        QTest::newRow("band position") << "appearance"
                                       << "bandPositionControl"
                                       << "highlightBandPosPct" << 120;
        QTest::newRow("dimming") << "appearance"
                                 << "dimmingControl"
                                 << "dimmingIntensity" << -120;
        QTest::newRow("speed") << "behavior"
                               << "speedSlider"
                               << "speedPxPerSec" << 120;
    }

    void aSliderDragSavesOnlyAtItsEnd()
    {
        QFETCH(QString, tab);
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(int, dx);
        QQuickItem *found = openDialogOn(tab, control.toLatin1().constData());
        QVERIFY(found);
        // The handle's position can be computed only once the row has been laid out and has a
        // width.
        QTRY_VERIFY(found->isVisible() && found->width() > 0);
        // One name serves twice: as the property of the live store and as the key in the stored
        // record. The two have to stay the same for this test to work.
        dragAndCheckSaving(found, dx, field, [this, field] { return prefs()->property(field.toLatin1().constData()).toDouble(); });
        closeDialog();
        // Defaults in memory and in storage, so the next row does not start from the value dragged
        // here.
        prefs()->reset();
        prefs()->save();
    }

    // Every slider without a number field says its value at the end of its row, in the
    // language's own way of writing numbers.
    void eachSliderShowsItsValue_data()
    {
        // The German rows fix the notation: 2.0 is shown as "2,0", and 45 as "45 %" with a space
        // where English has "45%". Dimming is kept as a fraction and shown as a percentage, so 0.3
        // reads "30%".
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line height") << "en-US"
                                     << "appearance"
                                     << "lineHeightControl"
                                     << "lineHeight" << 1.5 << "1.5";
        QTest::newRow("line height, German") << "de-DE"
                                             << "appearance"
                                             << "lineHeightControl"
                                             << "lineHeight" << 2.0 << "2,0";
        QTest::newRow("band position") << "en-US"
                                       << "appearance"
                                       << "bandPositionControl"
                                       << "highlightBandPosPct" << 45.0 << "45%";
        QTest::newRow("band position, German") << "de-DE"
                                               << "appearance"
                                               << "bandPositionControl"
                                               << "highlightBandPosPct" << 45.0 << "45 %";
        QTest::newRow("dimming") << "en-US"
                                 << "appearance"
                                 << "dimmingControl"
                                 << "dimmingIntensity" << 0.3 << "30%";
        QTest::newRow("speed") << "en-US"
                               << "behavior"
                               << "speedSlider"
                               << "speedPxPerSec" << 85.0 << "85 px/s";
    }

    void eachSliderShowsItsValue()
    {
        QFETCH(QString, language);
        QFETCH(QString, tab);
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QString, shown);
        // Changed before the dialog opens, so the label is already written in the language under
        // test.
        m_ui.root->i18nStore()->changeLanguage(language);
        QQuickItem *found = openDialogOn(tab, control.toLatin1().constData());
        QVERIFY(found);
        QQuickItem *label = UiHarness::findItem(found, QStringLiteral("valueLabel"));
        QVERIFY(label);
        // Set on the store and not on the slider: the label has to follow the preference, whoever
        // changes it.
        prefs()->setProperty(field.toLatin1().constData(), value);
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->property("text").toString(), shown);
        // At the end of the row, beside its slider.
        QQuickItem *slider = UiHarness::findItem(found, QStringLiteral("slider"));
        // Both edges are mapped to the scene, since label and slider may have different parents.
        // The label's left edge must be at or beyond the slider's right edge.
        QVERIFY(label->mapToScene(QPointF(0, 0)).x() >= slider->mapToScene(QPointF(slider->width(), 0)).x());
        closeDialog();
        // Language and preferences both go back, or the next row would begin with this row's
        // notation and value.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        prefs()->reset();
        prefs()->save();
    }

    // One heading over a group of controls names the group; each control keeps its own label.
    void groupedControlsHaveAHeadingOfTheirOwn_data()
    {
        // The position in the list carries the meaning, so the expected texts have to keep the
        // order in which the test collects the ones on show.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected"); // colours heading, its two fields, mirror heading, its two switches
        QTest::newRow("English") << "en-US" << QStringList{"Colors",    "Text color",        "Background color",
                                                           "Mirroring", "Mirror horizontal", "Mirror vertical"};
        QTest::newRow("German") << "de-DE" << QStringList{"Farben",     "Textfarbe",           "Hintergrundfarbe",
                                                          "Spiegelung", "Horizontal spiegeln", "Vertikal spiegeln"};
    }

    void groupedControlsHaveAHeadingOfTheirOwn()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        m_ui.root->i18nStore()->changeLanguage(language);
        QVERIFY(openDialogOn(QStringLiteral("appearance"), "colorsSection"));
        // All six texts are collected first and compared as one list, so a difference is reported
        // with its position in that order.
        const QStringList shown{item("colorsSection")->property("title").toString(), item("fgColorField")->property("label").toString(),
                                item("bgColorField")->property("label").toString(),  item("mirrorSection")->property("title").toString(),
                                item("mirrorHSwitch")->property("text").toString(),  item("mirrorVSwitch")->property("text").toString()};
        QCOMPARE(shown, expected);
        keepPictures(QStringLiteral("appearance-groups-") + language, item("mirrorSection"));
        closeDialog();
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
    }

    // The binding lists are part of the page: the wheel turned over one scrolls the page,
    // down and up, and nothing inside the list scrolls on its own.
    void theWheelOverABindingListScrollsThePage()
    {
        QQuickItem *panels = openDialogOn(QStringLiteral("controls"), "settingsPanels");
        QVERIFY(panels);
        // The panel's content item is what scrolls. The check by class name keeps the test from
        // reading "contentY" on an item that has no such property.
        QQuickItem *page = panels->property("contentItem").value<QQuickItem *>();
        QVERIFY(page && page->inherits("QQuickFlickable"));
        QTRY_VERIFY(item("hotkeyField"));
        QQuickItem *list = item("bindingList");
        QVERIFY(list);
        // The list's top a little below the top of the page's view.
        page->setProperty("contentY", list->mapToItem(page->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y() - 40);
        // The page must be away from its top, or the upward turn below would have nowhere to go.
        QTRY_VERIFY(page->property("contentY").toDouble() > 0);
        // Points at the middle of the list, 80 pixels below the top of the page's view. With the
        // list's top placed 40 pixels below that edge, the pointer is at first 40 pixels inside
        // the list. The position is worked out anew on each call, since the first turn moves the
        // list.
        const auto turnWheelOverList = [&](int delta) {
            const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->mapFromItem(page, QPointF(0, 80)).y()));
            QVERIFY(list->contains(list->mapFromScene(over)));
            // An angle of 120 is one notch of a common wheel. The event has no pixel distance,
            // button or scroll phase, like that of a plain mouse wheel.
            QWheelEvent wheel(over, m_ui.window->mapToGlobal(over.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_ui.window, &wheel);
        };
        // Down first, then up. Each turn is compared with the position just before it, so the
        // distance scrolled does not matter.
        for (int delta : {-120, 120}) {
            const double before = page->property("contentY").toDouble();
            turnWheelOverList(delta);
            if (delta < 0)
                QTRY_VERIFY(page->property("contentY").toDouble() > before);
            else
                QTRY_VERIFY(page->property("contentY").toDouble() < before);
        }
        // Climbs from a field in the list to the list itself; a Flickable on that way would catch
        // the wheel before the page does.
        QQuickItem *inside = UiHarness::findItem(list, QStringLiteral("hotkeyField"));
        for (QQuickItem *up = inside->parentItem(); up != list; up = up->parentItem())
            QVERIFY2(!up->inherits("QQuickFlickable"), "a list scrolls inside the page");
        closeDialog();
    }

    // German labels are long: every tab still fits on the bar, and a "ß" is not left in a
    // text of capitals.
    void germanTabsFitAndCloseIsWrittenAsItIs()
    {
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        // A failing check returns from the test at once; the guard still restores English for the
        // tests that follow.
        auto english = qScopeGuard([this] { m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US")); });
        QQuickItem *tabs = openDialogOn(QStringLiteral("appearance"), "settingsTabs");
        QVERIFY(tabs);
        const int count = tabs->property("count").toInt();
        // A tab added or removed has to be counted here, and if it is the last one, its label
        // below changes too.
        QCOMPARE(count, 7);
        QQuickItem *last = nullptr;
        // itemAt() belongs to the QML control and is called by name. Indexes start at 0, so the
        // last of seven tabs is number 6.
        QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, count - 1));
        QVERIFY(last);
        QCOMPARE(last->property("text").toString(), QStringLiteral("Info"));
        // The right edge of the last tab, measured in the bar, must not pass the bar's width. Half
        // a pixel is allowed for fractional widths.
        QTRY_VERIFY(last->mapToItem(tabs, QPointF(last->width(), 0)).x() <= tabs->width() + 0.5);
        QQuickItem *close = item("settingsClose");
        QCOMPARE(close->property("text").toString(), QStringLiteral("Schließen"));
        // Capitals have no common "ß": written in capitals the word would become "SCHLIESSEN" or
        // keep a small letter among them. In German the button therefore keeps its mixed case.
        QCOMPARE(close->property("font").value<QFont>().capitalization(), QFont::MixedCase);
        closeDialog();
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        QVERIFY(openDialogOn(QStringLiteral("appearance"), "settingsClose"));
        // In English the same button is in capitals, so the case depends on the language and is
        // not fixed for the button.
        QCOMPARE(item("settingsClose")->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
        closeDialog();
    }

    // The About panel in the user's language; the copyright, a name, as LICENSE writes it.
    void theAboutPanelSpeaksTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("repository");
        QTest::newRow("English") << "en-US"
                                 << "Vellumora - Professional Teleprompter"
                                 << "© 2026 The Vellumora developers\nReleased under the MIT License."
                                 << "GitHub Repository";
        QTest::newRow("German") << "de-DE"
                                << "Vellumora - Professioneller Teleprompter"
                                << "© 2026 The Vellumora developers\nVeröffentlicht unter der MIT-Lizenz."
                                << "GitHub-Repository";
    }

    void theAboutPanelSpeaksTheUsersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, notice);
        QFETCH(QString, repository);
        m_ui.root->i18nStore()->changeLanguage(language);
        // Runs on every way out, so a wrong text in the German row does not leave the UI in
        // German.
        auto english = qScopeGuard([this] { m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US")); });
        QVERIFY(openDialogOn(QStringLiteral("about"), "aboutPanel"));
        QCOMPARE(text("aboutTitle"), title);
        QCOMPARE(text("aboutNotice"), notice);
        QCOMPARE(text("repositoryButton"), repository);
        closeDialog();
    }

    // The index is the place in the list and not the value: band lines start at 1, so index 1
    // stands for 2 lines. The font row expects the whole family list, with its fallback.
    void aChoiceSavesAtOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("font family") << "fontFamilyList" << 3 << "fontFamily" << QVariant(QStringLiteral("Georgia, serif"));
        QTest::newRow("band lines") << "bandLinesList" << 1 << "highlightBandLines" << QVariant(2);
    }

    void aChoiceSavesAtOnce()
    {
        QFETCH(QString, control);
        QFETCH(int, index);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QQuickItem *list = openDialogOn(QStringLiteral("appearance"), control.toLatin1().constData());
        QVERIFY(list);
        // Setting the index alone does not count as a choice by the user. The "activated" signal
        // does, and it is emitted by hand here after the index, in the order the control itself
        // uses.
        list->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(list, "activated", Q_ARG(int, index));
        // The live value is there as soon as the signal has been handled; only the stored one
        // needs waiting for.
        QCOMPARE(prefs()->property(field.toLatin1().constData()), expected);
        QTRY_COMPARE(storedPreferences().value(field).toVariant(), expected);
        closeDialog();
        prefs()->reset();
        prefs()->save();
    }

    void theAlignmentButtonsSaveAndFollowThePreference()
    {
        QQuickItem *right = openDialogOn(QStringLiteral("appearance"), "align-right");
        QVERIFY(right);
        QTRY_VERIFY(right->isVisible());
        click(right);
        QCOMPARE(prefs()->textAlignment(), QStringLiteral("right"));
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("textAlignment")).toString(), QStringLiteral("right"));
        // Changed in the store without a click: the buttons must follow the preference, with the
        // new one checked and the old one released.
        prefs()->setTextAlignment(QStringLiteral("left"));
        QVERIFY(item("align-left")->property("checked").toBool());
        QVERIFY(!right->property("checked").toBool());
        closeDialog();
        prefs()->reset();
        prefs()->save();
    }

    // Clicked twice, so the preference ends where it began and no reset is needed.
    void mirrorSwitchesSaveOnToggle()
    {
        QQuickItem *mirror = openDialogOn(QStringLiteral("appearance"), "mirrorVSwitch");
        QVERIFY(mirror);
        QTRY_VERIFY(mirror->isVisible());
        click(mirror);
        QVERIFY(prefs()->mirrorV());
        QTRY_VERIFY(storedPreferences().value(QStringLiteral("mirrorV")).toBool());
        click(mirror);
        QTRY_VERIFY(!storedPreferences().value(QStringLiteral("mirrorV")).toBool());
        closeDialog();
    }

    void theCountdownSwitchIsStoredBesideThePreferences()
    {
        QQuickItem *countdown = openDialogOn(QStringLiteral("behavior"), "countdownSwitch");
        QVERIFY(countdown);
        QTRY_VERIFY(countdown->isVisible());
        QVERIFY(!countdown->property("checked").toBool());
        click(countdown);
        QVERIFY(m_ui.root->presenterPrefs()->countdown());
        // The switch belongs to the presenter's own preferences. The shared "preferences" record
        // must not gain a field of that name.
        QVERIFY(!storedPreferences().contains(QStringLiteral("countdown")));
        // The second click puts the switch back, because resetting the shared preferences is not
        // what this test relies on.
        click(countdown);
        QVERIFY(!m_ui.root->presenterPrefs()->countdown());
        closeDialog();
    }

    // Off until switched on; the section says where it listens and where the token is.
    void theRemoteSectionSwitchesTheLocalInterface()
    {
        // Port 0 lets the system choose a free port, so the test does not collide with a program
        // already listening. It has to be set before the switch starts the interface.
        qputenv("VELLUMORA_CONTROL_PORT", "0");
        qputenv("VELLUMORA_CONTROL_SOCKET_PORT", "0");
        QQuickItem *toggle = openDialogOn(QStringLiteral("remote"), "localControlSwitch");
        QVERIFY(toggle);
        QTRY_VERIFY(toggle->isVisible());
        QVERIFY(!m_ui.root->localControl()->isRunning());
        // While nothing listens, the line is empty and not "off" or an old address.
        QCOMPARE(item("localControlStatus")->property("text").toString(), QString());
        UiHarness::scrollIntoView(toggle);
        click(toggle);
        QTRY_VERIFY(m_ui.root->localControl()->isRunning());
        // The expected text is built from the port and socket in use, since both are known only
        // after the start. For the token only the file name is compared, because its directory
        // depends on the run.
        const QString status = item("localControlStatus")->property("text").toString();
        QVERIFY2(status.startsWith(QStringLiteral("Listening on http://127.0.0.1:%1, %2; the token is in ")
                                       .arg(m_ui.root->localControl()->port())
                                       .arg(m_ui.root->localControl()->socketAddress()))
                     && status.endsWith(QLatin1String("control-token")),
                 qPrintable(status));
        UiHarness::scrollIntoView(item("localControlStatus"));
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("settings-remote-control"));
        click(toggle);
        // Switching off stops the interface at once and is remembered as well, so both the service
        // and the preference are checked.
        QVERIFY(!m_ui.root->localControl()->isRunning());
        QVERIFY(!m_ui.root->presenterPrefs()->localControl());

        qputenv("VELLUMORA_OSC_PORT", "0");
        QQuickItem *osc = item("oscSwitch");
        // Before anything is chosen, OSC is offered on the loopback address only.
        QCOMPARE(item("oscAddressList")->property("currentText").toString(), QStringLiteral("127.0.0.1"));
        UiHarness::scrollIntoView(osc);
        click(osc);
        QTRY_VERIFY(m_ui.root->oscListener()->isRunning());
        // The address is compared up to the colon; the number after it is the free port the system
        // chose.
        QVERIFY(m_ui.root->oscListener()->address().startsWith(QLatin1String("127.0.0.1:")));
        QVERIFY(item("oscStatus")
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("Listening for OSC on %1: /vellumora/play").arg(m_ui.root->oscListener()->address())));
        UiHarness::scrollIntoView(item("oscStatus"));
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("settings-remote-osc"));
        click(osc);
        QVERIFY(!m_ui.root->oscListener()->isRunning());
        closeDialog();
    }

    // The phone remote: off until switched on; then its address as text and as a code, the
    // pairing code, and nothing to forget until a phone pairs.
    void theRemoteSectionServesThePhoneRemote()
    {
        // Nothing can be served to a phone without a network address, so such a computer skips the
        // test instead of failing it.
        if (PhoneRemoteServer::networkAddresses().isEmpty())
            QSKIP("this computer has no network address for a phone to reach");
        qputenv("VELLUMORA_REMOTE_PORT", "0");
        QQuickItem *toggle = openDialogOn(QStringLiteral("remote"), "phoneRemoteSwitch");
        QVERIFY(toggle);
        QTRY_VERIFY(toggle->isVisible());
        PhoneRemoteServer *remote = m_ui.root->phoneRemote();
        QVERIFY(!remote->isRunning());
        QVERIFY(!item("phoneRemoteQr")->isVisible());
        click(toggle);
        QTRY_VERIFY(remote->isRunning());
        QVERIFY(m_ui.root->presenterPrefs()->phoneRemote());
        // The address is read from the list and not fixed, since it differs from one computer to
        // the next. The server has to be listening on exactly the one shown.
        const QString chosen = item("phoneRemoteAddressList")->property("currentText").toString();
        QVERIFY(remote->address().startsWith(QStringLiteral("http://%1:").arg(chosen)));
        QTRY_VERIFY(item("phoneRemoteQr")->isVisible());
        QTRY_COMPARE(item("phoneRemoteQr")->property("status").toInt(), 1); // Image.Ready
        QVERIFY(item("phoneRemoteAddress")->property("text").toString().contains(remote->address()));
        QCOMPARE(item("phonePairingCode")->property("text").toString(), QStringLiteral("Pairing code: ") + remote->pairingCode());
        // No phone has paired in this run, so both counts are 0 and there is nothing that could be
        // forgotten.
        QCOMPARE(item("phonePaired")->property("text").toString(), QStringLiteral("Paired devices: 0 · connected now: 0"));
        QVERIFY(!item("phoneForget")->isEnabled());
        QCOMPARE(item("phoneRemoteStatus")->property("text").toString(), QString());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("settings-remote-phone"));

        // Switched on and off again, which leaves the preference as it was found.
        click(item("phoneShowsScriptSwitch"));
        QVERIFY(m_ui.root->presenterPrefs()->phoneShowsScript());
        click(item("phoneShowsScriptSwitch"));
        UiHarness::scrollIntoView(toggle);
        click(toggle);
        QTRY_VERIFY(!remote->isRunning());
        QVERIFY(!item("phoneRemoteQr")->isVisible());
        closeDialog();
    }

    // On the loopback address the tab sends no phone to it: no address to open, no code to
    // scan, but what a phone cannot reach and the network addresses to serve on instead.
    void theLoopbackAddressIsNotOfferedToPhones()
    {
        qputenv("VELLUMORA_REMOTE_PORT", "0");
        PresenterPrefs *presenter = m_ui.root->presenterPrefs();
        PhoneRemoteServer *remote = m_ui.root->phoneRemote();
        // The address is set before the switch, so the server starts on the loopback address and
        // the tab opens on a server that is already running there.
        presenter->setPhoneRemoteAddress(QStringLiteral("127.0.0.1"));
        presenter->setPhoneRemote(true);
        QTRY_VERIFY(remote->isRunning());
        QVERIFY(openDialogOn(QStringLiteral("remote"), "phoneRemoteLoopback"));
        QTRY_VERIFY(item("phoneRemoteLoopback")->isVisible());
        QCOMPARE(item("phoneRemoteAddressList")->property("currentText").toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(!item("phoneRemoteAddress")->isVisible());
        QVERIFY(!item("phoneRemoteQr")->isVisible());
        // Not only hidden: the code has no source either, so there is no picture of an unreachable
        // address.
        QCOMPARE(item("phoneRemoteQr")->property("source").toString(), QString());
        QVERIFY(item("phonePairingCode")->isVisible());
        const QStringList offered = PhoneRemoteServer::networkAddresses();
        const QString warning = item("phoneRemoteLoopback")->property("text").toString();
        // The warning must not carry the full address with its port, which someone might type into
        // a phone.
        QVERIFY(!warning.contains(remote->address()));
        // Without a network address the tab has another sentence and no choices. The dialog is
        // closed and the server switched off before QSKIP, which ends the test on the spot.
        if (offered.isEmpty()) {
            QCOMPARE(warning, QStringLiteral("A phone cannot reach 127.0.0.1: that address leads only back to this computer, and it has "
                                             "no network address now. Connect it to the phone's network."));
            QVERIFY(!item("phoneRemoteNetworkChoices")->isVisible());
            closeDialog();
            presenter->setPhoneRemote(false);
            QSKIP("this computer has no network address to offer");
        }
        QCOMPARE(warning, QStringLiteral("A phone cannot reach 127.0.0.1: that address leads only back to this computer. "
                                         "Serve the page on a network address instead:"));
        QVERIFY(item("phoneRemoteNetworkChoices")->isVisible());
        // The button's name ends in the address it offers, so the first address the server reports
        // leads to its button.
        const QByteArray choiceName = "phoneRemoteUse_" + offered.first().toLatin1();
        QQuickItem *choice = item(choiceName.constData());
        QVERIFY(choice);
        QCOMPARE(choice->property("text").toString(), QStringLiteral("Use ") + offered.first());
        keepPictures(QStringLiteral("settings-remote-loopback"), item("phoneRemoteLoopback"));

        // The choice has to be reachable with the Tab key too, not only with the mouse.
        QVERIFY(choice->property("activeFocusOnTab").toBool());
        click(choice);
        // The click changes the preference first; the server then moves to the new address, which
        // the next check waits for.
        QTRY_COMPARE(presenter->phoneRemoteAddress(), offered.first());
        QTRY_VERIFY(remote->reachableFromPhones());
        QVERIFY(remote->address().startsWith(QStringLiteral("http://%1:").arg(offered.first())));
        QTRY_VERIFY(item("phoneRemoteQr")->isVisible());
        QVERIFY(item("phoneRemoteAddress")->isVisible());
        // Now that a phone can reach the page, the warning gives way to the address and the code,
        // without reopening the dialog.
        QVERIFY(!item("phoneRemoteLoopback")->isVisible());
        QCOMPARE(item("phoneRemoteAddressList")->property("currentText").toString(), offered.first());
        closeDialog();
        presenter->setPhoneRemote(false);
        QTRY_VERIFY(!remote->isRunning());
    }

    // Off until switched on, then on the port chosen; a row takes the next note or control
    // from the device, refuses one another row has and clears; the fader row drives the speed.
    void theMidiSectionListensAssignsAndRefusesConflicts()
    {
        PresenterPrefs *presenter = m_ui.root->presenterPrefs();
        MidiInput *input = m_ui.root->midiInput();
        // Two ports, of which the second is the one used below. Their names are what the list
        // shows and what is remembered as the choice.
        m_midi->present = {QStringLiteral("Midi Through:Midi Through Port-0 14:0"), QStringLiteral("Pedal:Pedal MIDI 1 24:0")};
        QQuickItem *toggle = openDialogOn(QStringLiteral("remote"), "midiSwitch");
        QVERIFY(toggle);
        QTRY_COMPARE(item("midiPortList")->property("count").toInt(), 2);
        QCOMPARE(text("midiStatus"), QString());
        // Counts the rows for all actions, with the fader as the last one. An action added to the
        // map changes this number.
        QTRY_COMPARE(allItems(item("midiSection"), QStringLiteral("midiLabel")).size(), 27);
        QCOMPARE(allItems(item("midiSection"), QStringLiteral("midiLabel")).last()->property("text").toString(),
                 QStringLiteral("Scroll speed (fader)"));

        // Asking a row to listen before a port is open is refused with the reason, instead of
        // waiting for a note that cannot come.
        click(midiRow("midiField", 0));
        QTRY_VERIFY(item("midiError")->isVisible());
        QCOMPARE(text("midiError"), QStringLiteral("Switch MIDI on and choose a port first."));

        click(toggle);
        QVERIFY(presenter->midi());
        QCOMPARE(text("midiStatus"), QStringLiteral("Choose the port to listen on."));
        QQuickItem *ports = item("midiPortList");
        // The index is that of the second port in the fake's list; the signal makes it count as
        // the user's choice.
        ports->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(ports, "activated", Q_ARG(int, 1));
        QCOMPARE(presenter->midiPort(), QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        QTRY_VERIFY(input->isRunning());
        QCOMPARE(m_midi->opened, QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        QCOMPARE(text("midiStatus"), QStringLiteral("Listening on Pedal:Pedal MIDI 1 24:0"));

        QQuickItem *play = midiRow("midiField", 0);
        click(play);
        QTRY_COMPARE(play->property("text").toString(), QStringLiteral("Press or move a control…"));
        m_midi->note(0, 60, 0); // a note-off is passed over
        QCOMPARE(play->property("text").toString(), QStringLiteral("Press or move a control…"));
        // Channels are counted from 0 in the data and from 1 on show: channel 0 with note 60 is
        // stored as it is and reads "Note 60 · channel 1".
        m_midi->note(0, 60, 100);
        QVERIFY(presenter->midiMappings().front().trigger == (MidiTrigger{MidiTrigger::Kind::Note, 0, 60}));
        // Fetched anew, because the assignment has rebuilt the rows and the earlier pointer may no
        // longer be valid.
        QTRY_COMPARE(allItems(item("midiSection"), QStringLiteral("midiField")).first()->property("text").toString(),
                     QStringLiteral("Note 60 · channel 1"));

        QQuickItem *second = midiRow("midiField", 1);
        click(second);
        QTRY_VERIFY(second->property("text").toString() == QStringLiteral("Press or move a control…"));
        // The same note that the first row has just taken, now offered to the second row.
        m_midi->note(0, 60, 100);
        QQuickItem *refusal = midiRow("midiError", 1);
        QTRY_VERIFY(refusal->isVisible());
        QCOMPARE(refusal->property("text").toString(), QStringLiteral("Already assigned to Play/Pause"));
        // A refusal leaves both sides alone: the second row stays without a trigger and shows
        // "None" again, and the first keeps its note.
        QVERIFY(!presenter->midiMappings().at(1).trigger);
        QCOMPARE(second->property("text").toString(), QStringLiteral("None"));
        keepPictures(QStringLiteral("settings-remote-midi-conflict"), second);

        QQuickItem *fader = midiRow("midiField", -1);
        click(fader);
        QTRY_VERIFY(fader->property("text").toString() == QStringLiteral("Press or move a control…"));
        // This first movement only assigns the fader; the two after it are the ones checked for
        // their effect on the speed.
        m_midi->control(3, 7, 20);
        QVERIFY(presenter->midiMappings().back().trigger == (MidiTrigger{MidiTrigger::Kind::Control, 3, 7}));
        // The ends of the control's range lead to the ends of the speed's range: 127 gives the
        // maximum and 0 the minimum.
        m_midi->control(3, 7, 127);
        QCOMPARE(prefs()->speedPxPerSec(), prefs()->speedMax());
        m_midi->control(3, 7, 0);
        QCOMPARE(prefs()->speedPxPerSec(), prefs()->speedMin());
        // Channel 3 in the data is shown as channel 4.
        QTRY_COMPARE(allItems(item("midiSection"), QStringLiteral("midiField")).last()->property("text").toString(),
                     QStringLiteral("CC 7 · channel 4"));

        click(midiRow("midiClear", 0));
        QVERIFY(!presenter->midiMappings().front().trigger);

        // The chosen port vanishes while in use. The list drops from 2 entries to 1, yet the box
        // still displays the chosen name, so the user sees what is being waited for.
        m_midi->unplug(QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        QTRY_COMPARE(text("midiStatus"), QStringLiteral("Pedal:Pedal MIDI 1 24:0 went away; listening again as soon as it is back."));
        QTRY_COMPARE(item("midiPortList")->property("count").toInt(), 1);
        QCOMPARE(item("midiPortList")->property("displayText").toString(), QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        keepPictures(QStringLiteral("settings-remote-midi-gone"), item("midiSwitch"));

        // With no port left at all, the one chosen is still the one told about.
        m_midi->present.clear();
        QTRY_VERIFY(!item("midiPortList")->isVisible());
        QCOMPARE(text("midiStatus"), QStringLiteral("Pedal:Pedal MIDI 1 24:0 went away; listening again as soon as it is back."));

        // The reset has to clear every row, the fader's included; a failure names the action that
        // kept its trigger.
        click(item("resetMidi"));
        for (const MidiMapping &entry : presenter->midiMappings())
            QVERIFY2(!entry.trigger, qPrintable(entry.action));
        click(item("midiSwitch"));
        QVERIFY(!input->isRunning());
        // The fake notes which port is open, so an empty name shows that the port was really
        // closed and not just ignored.
        QVERIFY(m_midi->opened.isEmpty());
        QCOMPARE(text("midiStatus"), QStringLiteral("No MIDI input ports found. Connect a device; it appears here."));
        QVERIFY(!item("midiPortList")->isVisible());
        // The chosen port is not part of the preferences reset below and is cleared by itself. The
        // reset is needed because the fader has changed the speed.
        presenter->setMidiPort(QString());
        prefs()->reset();
        prefs()->save();
        closeDialog();
    }

    void theSpeedSliderFollowsTheLimits()
    {
        QQuickItem *minField = openDialogOn(QStringLiteral("behavior"), "speedMinField");
        QVERIFY(minField);
        QQuickItem *input = UiHarness::findItem(minField, QStringLiteral("numberInput"));
        input->forceActiveFocus();
        // Setting the text from outside does not count as editing, so the signal that ends an edit
        // is sent by hand to make the field take the number.
        input->setProperty("text", QStringLiteral("70"));
        QMetaObject::invokeMethod(input, "editingFinished");
        QQuickItem *slider = UiHarness::findItem(item("speedSlider"), QStringLiteral("slider"));
        QCOMPARE(slider->property("from").toDouble(), 70.0);
        // Raising the lower limit must not leave the speed below it: it ends at 70, the new start
        // of the slider.
        QCOMPARE(prefs()->speedPxPerSec(), 70.0);
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("speedMin")).toDouble(), 70.0);
        // The maximum cannot go below the minimum now.
        QQuickItem *maxInput = UiHarness::findItem(item("speedMaxField"), QStringLiteral("numberInput"));
        maxInput->forceActiveFocus();
        // 60 lies below the minimum of 70 and is refused: the maximum stays at 200 and the hint
        // appears. The 90 that follows lies above the minimum and is taken.
        maxInput->setProperty("text", QStringLiteral("60"));
        QMetaObject::invokeMethod(maxInput, "editingFinished");
        QCOMPARE(prefs()->speedMax(), 200.0);
        QVERIFY(UiHarness::findItem(item("speedMaxField"), QStringLiteral("rangeHint"))->isVisible());
        maxInput->setProperty("text", QStringLiteral("90"));
        QMetaObject::invokeMethod(maxInput, "editingFinished");
        QCOMPARE(slider->property("to").toDouble(), 90.0);
        closeDialog();
        prefs()->reset();
        prefs()->save();
    }

    // Choosing words a minute keeps the speed the text had; the slider and the line under it
    // then speak words, and the pixel limits, which no longer apply, go.
    void theSpeedUnitIsChosenInTheSettings()
    {
        QQuickItem *units = openDialogOn(QStringLiteral("behavior"), "speedUnitList");
        QVERIFY(units);
        ReadingPace *pace = m_ui.root->readingPace();
        // The pace depends on the measured layout of the script, so it is 0 until that has been
        // worked out.
        QTRY_VERIFY(pace->wordsPerMinute() > 0);
        const int paceBefore = pace->wordsPerMinute();
        QCOMPARE(text("speedEquivalent"), QStringLiteral("About %1 words per minute for the script as laid out now").arg(paceBefore));
        QVERIFY(item("speedSlider")->isVisible() && item("speedMinField")->isVisible());

        units->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(units, "activated", Q_ARG(int, 1));
        QVERIFY(prefs()->speedInWords());
        // The speed in words is the pace the script had, kept within 40 and 300: a pace of 130
        // stays 130, one of 320 becomes 300.
        QCOMPARE(prefs()->speedWpm(), double(qBound(40, paceBefore, 300)));
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("speedUnit")).toString(), QStringLiteral("wordsPerMinute"));
        QTRY_VERIFY(item("wpmSlider")->isVisible());
        QVERIFY(!item("speedSlider")->isVisible() && !item("speedMinField")->isVisible());
        // The line under the slider gives the other unit: words while the speed is in pixels,
        // pixels once it is in words.
        QCOMPARE(text("speedEquivalent"),
                 QStringLiteral("Scrolls at %1 px/s in the current layout; a new font size or width keeps the pace")
                     .arg(qRound(pace->pixelsPerSecond())));

        // A target duration tells the pace it needs, which one button makes the speed.
        QVERIFY(!item("useTargetPace")->isVisible());
        QQuickItem *minutes = UiHarness::findItem(item("targetMinutesField"), QStringLiteral("numberInput"));
        minutes->forceActiveFocus();
        minutes->setProperty("text", QStringLiteral("2"));
        QMetaObject::invokeMethod(minutes, "editingFinished");
        QQuickItem *seconds = UiHarness::findItem(item("targetSecondsField"), QStringLiteral("numberInput"));
        seconds->forceActiveFocus();
        seconds->setProperty("text", QStringLiteral("30"));
        QMetaObject::invokeMethod(seconds, "editingFinished");
        // Minutes and seconds are two fields but one preference, kept in seconds: 2 * 60 + 30 =
        // 150.
        QCOMPARE(prefs()->targetDurationSec(), 150.0);
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("targetDurationSec")).toDouble(), 150.0);
        const int words = pace->words();
        // Words divided by the duration in minutes. A script of 300 words in 150 seconds would
        // need 300 * 60 / 150 = 120 words per minute.
        QCOMPARE(pace->targetWordsPerMinute(), qRound(words * 60 / 150.0));
        QCOMPARE(text("targetPace"), QStringLiteral("%1 words in 2:30: %2 words per minute").arg(words).arg(pace->targetWordsPerMinute()));
        QTRY_VERIFY(item("useTargetPace")->isVisible());
        keepPictures(QStringLiteral("settings-speed-in-words"), item("speedUnitList"));
        // Switched while the dialog is open, so the chosen unit and the sentence with its numbers
        // have to be rewritten in place.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        QTRY_COMPARE(units->property("displayText").toString(), QStringLiteral("Wörter pro Minute"));
        QCOMPARE(text("targetPace"),
                 QStringLiteral("%1 Wörter in 2:30: %2 Wörter pro Minute").arg(words).arg(pace->targetWordsPerMinute()));
        keepPictures(QStringLiteral("settings-speed-in-words-de"), item("speedUnitList"));
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        click(item("useTargetPace"));
        // The button obeys the same limits as the slider, so a target beyond them is only
        // approached.
        QCOMPARE(prefs()->speedWpm(), double(qBound(40, pace->targetWordsPerMinute(), 300)));

        // Back to pixels through the list, which also shows that the pixel slider returns.
        units->setProperty("currentIndex", 0);
        QMetaObject::invokeMethod(units, "activated", Q_ARG(int, 0));
        QVERIFY(!prefs()->speedInWords());
        QTRY_VERIFY(item("speedSlider")->isVisible());
        closeDialog();
        prefs()->reset();
        prefs()->save();
    }

    void resetSettingsRestoresEverythingAndDetectsTheLanguage()
    {
        // Everything that the reset must undo is first moved off its default: language, font size,
        // a gamepad button and a hotkey.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        prefs()->setFontSizePx(80);
        prefs()->updateGamepadMapping(QStringLiteral("go-end"), std::optional<double>(2));
        prefs()->updateHotkey(QStringLiteral("go-end"), HotkeyDefinition{"x", false, false, false, "go-end", "End"});
        QQuickItem *reset = openDialogOn(QStringLiteral("data"), "resetSettings");
        QVERIFY(reset);
        QTRY_VERIFY(reset->isVisible());
        click(reset);
        QCOMPARE(prefs()->fontSizePx(), 24.0);
        QCOMPARE(prefs()->hotkeys().size(), 20);
        // The key at index 6 shows that the entries are restored and not merely as many as before.
        QCOMPARE(prefs()->hotkeys()[6].key, QStringLiteral("End"));
        for (const auto &mapping : prefs()->gamepadMappings())
            QVERIFY(!mapping.buttonIndex.has_value());
        // The reset also drops the chosen language and returns to detecting it, which is why
        // English is set again at the end.
        QVERIFY(m_ui.root->i18nStore()->isAutoDetect());
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("fontSizePx")).toDouble(), 24.0);
        QVERIFY(dialog()->property("visible").toBool());
        // The new language rebuilds translated lists and labels; the dialog stays where it
        // was and the band list still shows the band's height.
        QCOMPARE(dialog()->property("currentTab").toInt(), 5);
        QQuickItem *bandLines = item("bandLinesList");
        QVERIFY(bandLines);
        // The list starts at one line, so the index is always one less than the number of lines.
        QCOMPARE(bandLines->property("currentIndex").toInt(), prefs()->highlightBandLines() - 1);
        QVERIFY(bandLines->property("displayText").toString().startsWith(QString::number(prefs()->highlightBandLines())));
        closeDialog();
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
    }

    void clearingAllDataAsksFirst()
    {
        // German is chosen by hand here so that the end of the test can show that a chosen
        // language outlives the clearing.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        store()->setContent(QStringLiteral("# My own script"));
        prefs()->setFontSizePx(80);
        prefs()->save();
        // The record has to hold the 80 before the question is asked, or the check after declining
        // would prove nothing.
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("fontSizePx")).toDouble(), 80.0);

        QQuickItem *clear = openDialogOn(QStringLiteral("data"), "clearAllData");
        QVERIFY(clear);
        QTRY_VERIFY(clear->isVisible());
        click(clear);
        QObject *confirmation = item("dataButtons")->property("confirmation").value<QObject *>();
        QTRY_VERIFY(confirmation->property("opened").toBool());
        keepPicture(m_ui.window, QStringLiteral("settings-clear-confirmation"));
        click(item("declineClear"));
        QTRY_VERIFY(!confirmation->property("visible").toBool());
        // Declining closes only the question. The dialog stays open, and the script and the
        // preferences, live and stored, are untouched.
        QVERIFY(dialog()->property("visible").toBool());
        QCOMPARE(store()->contentRaw(), QStringLiteral("# My own script"));
        QCOMPARE(prefs()->fontSizePx(), 80.0);
        QCOMPARE(storedPreferences().value(QStringLiteral("fontSizePx")).toDouble(), 80.0);

        // A QPointer turns null when its object is destroyed. That is how the test sees that the
        // old page is really gone and not just hidden.
        QPointer<QQuickItem> oldPage = page();
        // Set up before the click, so that the signal cannot be missed.
        QSignalSpy cleared(m_ui.root->dataManagement(), &DataManagement::dataCleared);
        click(clear);
        QTRY_VERIFY(confirmation->property("opened").toBool());
        click(item("acceptClear"));
        QTRY_COMPARE(cleared.count(), 1);
        QTRY_VERIFY(!oldPage);
        // The page is looked up anew, and "started" is awaited, because a page that merely exists
        // may not have its script yet.
        QTRY_VERIFY(page() && page()->property("pageState").value<QObject *>()->property("started").toBool());
        // Only the heading mark is compared, together with the text not being the user's own, so
        // the built-in script can be reworded freely.
        QVERIFY(store()->contentRaw().startsWith(QStringLiteral("# ")));
        QVERIFY(store()->contentRaw() != QStringLiteral("# My own script"));
        QCOMPARE(prefs()->fontSizePx(), 24.0);
        // The record is gone, not written again with the defaults.
        QVERIFY(!stored(QStringLiteral("preferences")).has_value());
        QCOMPARE(store()->scrollOffset(), 0.0);
        QCOMPARE(m_ui.root->i18nStore()->currentLanguage(), QStringLiteral("de-DE"));
        QVERIFY(!m_ui.root->i18nStore()->isAutoDetect());

        // The rebuilt page answers the keys again.
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
        // Key events go to the item with the focus, and the one that had it may have gone with the
        // old page. The key S then opens the new page's dialog.
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_S);
        QTRY_VERIFY(dialog()->property("opened").toBool());
        closeDialog();
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
    }

    // Black text on white is a common choice for the script; the dialogs stay readable.
    void theScriptsColoursStayInTheScript()
    {
        prefs()->setFgColor(QStringLiteral("#000000"));
        prefs()->setBgColor(QStringLiteral("#ffffff"));
        prefs()->saveAndApply();
        const auto checkTextsOf = [](QObject *popup) {
            QQuickItem *content = popup->property("contentItem").value<QQuickItem *>();
            // The walk starts one level above the content item, at the popup's own item, so header
            // and footer are looked at too.
            QVERIFY(content && content->parentItem());
            QStringList dark;
            int texts = 0;
            std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
                // A hidden item is left out together with everything below it.
                if (!item->isVisible())
                    return;
                const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
                if (isText && !item->property("text").toString().trimmed().isEmpty()) {
                    ++texts;
                    // The brightness of the colour runs from 0 for black to 1 for white; below one
                    // half counts as dark. The texts found are collected, so a failure lists them
                    // all.
                    if (item->property("color").value<QColor>().valueF() < 0.5)
                        dark << item->property("text").toString();
                }
                for (QQuickItem *child : item->childItems())
                    visit(child);
            };
            visit(content->parentItem());
            // Guards against a walk that finds next to nothing and would therefore pass.
            QVERIFY(texts > 5);
            QVERIFY2(dark.isEmpty(), qPrintable(dark.join(QLatin1String(" | "))));
        };
        QVERIFY(openDialogOn(QStringLiteral("appearance"), "fontFamilyList"));
        keepPicture(m_ui.window, QStringLiteral("dark-script-colours"));
        checkTextsOf(dialog());
        closeDialog();
        openMenu();
        checkTextsOf(menu());
        closeMenu();
        // White on black again, in the store and in the record, for the tests that follow.
        prefs()->setFgColor(QStringLiteral("#ffffff"));
        prefs()->setBgColor(QStringLiteral("#000000"));
        prefs()->saveAndApply();
    }

    void forwardFiveStepsWithTheSheetOpen()
    {
        store()->toHome();
        openMenu();
        const double line = store()->lineHeightPx();
        // The script must be long enough for all three jumps, or the end of the text would stop
        // the last one short.
        QVERIFY(store()->maxOffset() > 15 * line);
        for (int i = 0; i < 3; ++i)
            click(item("actionForward5"));
        // Three clicks of five lines make 15 lines: at a line height of 40 pixels the offset would
        // be 600. The line height was read before the clicks.
        QCOMPARE(store()->scrollOffset(), 15 * line);
        QVERIFY(menu()->property("visible").toBool());
        click(item("actionHome"));
        QCOMPARE(store()->scrollOffset(), 0.0);
        closeMenu();
    }

    void theSheetReopensWhereItWasLeft()
    {
        openMenu();
        click(item("actionSettings"));
        QTRY_VERIFY(item("sheetSettingsView")->isVisible());
        QQuickItem *tabs = item("sheetTabs");
        // The fourth and last tab of the sheet, the one with the data buttons.
        tabs->setProperty("currentIndex", 3);
        QTRY_VERIFY(item("sheetDataButtons")->isVisible());
        // The backdrop: well above the sheet.
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {}, QPoint(m_ui.window->width() / 2, 40));
        QTRY_VERIFY(!menu()->property("visible").toBool());
        openMenu();
        // The sheet remembers both its view and its tab over closing and opening.
        QVERIFY(item("sheetSettingsView")->isVisible());
        QCOMPARE(item("sheetTabs")->property("currentIndex").toInt(), 3);
        // Because of that memory the test has to return to the actions view itself; other tests
        // look for their buttons there right after opening.
        click(item("sheetBack"));
        QTRY_VERIFY(item("actionsView")->isVisible());
        closeMenu();
    }

    void theSheetStaysOnItsTabWhenTheLanguageChanges()
    {
        openMenu();
        click(item("actionSettings"));
        QTRY_VERIFY(item("sheetSettingsView")->isVisible());
        item("sheetTabs")->setProperty("currentIndex", 3);
        // The change rebuilds the translated tab labels while the sheet is open, which must not
        // throw the index back to the first tab.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        QTRY_VERIFY(item("sheetDataButtons")->isVisible());
        QCOMPARE(item("sheetTabs")->property("currentIndex").toInt(), 3);
        QCOMPARE(menu()->property("activeSettingsTab").toString(), QStringLiteral("about"));
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        click(item("sheetBack"));
        QTRY_VERIFY(item("actionsView")->isVisible());
        closeMenu();
    }

    // The software renderer (used without a GPU) draws nothing for a layer with an effect
    // (Material's shadows, and the fill or knob they are on) and paints ripples in the
    // window's corner; nothing on show may rely on either.
    void everyControlOnShowDrawsUnderTheSoftwareRenderer()
    {
        // Walks all that is visible in the window and returns a line for each item found at fault,
        // so an empty list means success. Open popups are covered too, because their overlay hangs
        // below the window's content item.
        const auto offenders = [this] {
            QStringList found;
            std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
                if (!item->isVisible())
                    return;
                const QString where = QString::fromLatin1(item->parentItem() ? item->parentItem()->metaObject()->className() : "");
                if (item->inherits("QQuickMaterialRipple"))
                    found << QStringLiteral("ripple in ") + where;
                const auto *layer = item->property("layer").value<QObject *>();
                // A layer alone is fine; it counts only when it is enabled and also has an effect.
                if (layer && layer->property("enabled").toBool() && layer->property("effect").value<QObject *>())
                    found << QStringLiteral("layer effect on ") + QString::fromLatin1(item->metaObject()->className())
                                 + QStringLiteral(" in ") + where;
                for (QQuickItem *child : item->childItems())
                    visit(child);
            };
            visit(m_ui.window->contentItem());
            return found;
        };
        for (const QString &tab : {QStringLiteral("appearance"), QStringLiteral("behavior"), QStringLiteral("controls"),
                                   QStringLiteral("remote"), QStringLiteral("cloud"), QStringLiteral("data"), QStringLiteral("about")}) {
            QVERIFY(openDialogOn(tab, "settingsClose"));
            QTest::qWait(50);
            QVERIFY2(offenders().isEmpty(), qPrintable(tab + QLatin1String(": ") + offenders().join(QLatin1String(", "))));
            closeDialog();
        }
        QQuickItem *fonts = openDialogOn(QStringLiteral("appearance"), "fontFamilyList");
        QVERIFY(fonts);
        // The list of fonts is a popup of its own, whose items are on show only while it is open.
        click(fonts);
        QObject *list = fonts->property("popup").value<QObject *>();
        QTRY_VERIFY(list->property("opened").toBool());
        QVERIFY2(offenders().isEmpty(), qPrintable(offenders().join(QLatin1String(", "))));
        QMetaObject::invokeMethod(list, "close");
        closeDialog();
        openMenu();
        QVERIFY2(offenders().isEmpty(), qPrintable(offenders().join(QLatin1String(", "))));
        closeMenu();
    }

    void theDialogFitsTheSmallestWindow()
    {
        const QSize size = m_ui.window->size();
        m_ui.window->resize(800, 600);
        QTRY_COMPARE(m_ui.window->height(), 600);
        QVERIFY(openDialogOn(QStringLiteral("appearance"), "fontFamilyList"));
        // The parent of the content item is the popup's whole box, with its title and buttons, and
        // that is what has to fit.
        auto *popup = dialog()->property("contentItem").value<QQuickItem *>()->parentItem();
        const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
        QVERIFY2(box.top() >= 0 && box.bottom() <= 600, qPrintable(QStringLiteral("%1..%2").arg(box.top()).arg(box.bottom())));
        QQuickItem *close = item("settingsClose");
        const QRectF closeBox = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
        QVERIFY(closeBox.bottom() <= 600);
        QQuickItem *panels = item("settingsPanels");
        const QRectF panelBox = panels->mapRectToScene(QRectF(0, 0, panels->width(), panels->height()));
        // Fitting is not enough: the panels must end above the Close button and not run under it.
        QVERIFY2(panelBox.bottom() <= closeBox.top(), qPrintable(QStringLiteral("%1 > %2").arg(panelBox.bottom()).arg(closeBox.top())));
        closeDialog();
        // The earlier size is restored and awaited, since later tests compute with the window's
        // height.
        m_ui.window->resize(size);
        QTRY_COMPARE(m_ui.window->size(), size);
    }

    void escapeClosesTheTopMostThingFirst()
    {
        // Key presses reach the shortcuts only in an active window.
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
        QQuickItem *fonts = openDialogOn(QStringLiteral("appearance"), "fontFamilyList");
        QVERIFY(fonts);
        click(fonts);
        QObject *list = fonts->property("popup").value<QObject *>();
        QTRY_VERIFY(list->property("opened").toBool());
        // The first Escape may close only the open list of fonts; the dialog goes with the second.
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!list->property("visible").toBool());
        QVERIFY(dialog()->property("visible").toBool());
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog()->property("visible").toBool());

        openMenu();
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!menu()->property("visible").toBool());
        // Bound to another key, closing is the sheet's own Escape.
        prefs()->updateHotkey(QStringLiteral("close-modal"), HotkeyDefinition{"q", false, false, false, "close-modal", "Close"});
        // With the shortcut moved to another key, Escape must still close the sheet, so it cannot
        // depend on that binding alone.
        openMenu();
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!menu()->property("visible").toBool());
        prefs()->resetHotkeys();
    }

    void activeLooksFollowKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("active");
        // The rows build on each other and must stay in this order: the second press of H undoes
        // the first, and the last row looks at the button that the alignment to the left has
        // released.
        QTest::newRow("h mirrors") << int(Qt::Key_H) << "actionMirrorH" << true;
        QTest::newRow("h again") << int(Qt::Key_H) << "actionMirrorH" << false;
        QTest::newRow("v mirrors") << int(Qt::Key_V) << "actionMirrorV" << true;
        QTest::newRow("3 aligns right") << int(Qt::Key_3) << "actionAlignRight" << true;
        QTest::newRow("1 aligns left") << int(Qt::Key_1) << "actionAlignLeft" << true;
        QTest::newRow("right no longer") << int(Qt::Key_1) << "actionAlignRight" << false;
    }

    void activeLooksFollowKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(bool, active);
        openMenu();
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
        // Sent while the sheet is open: the shortcuts have to work there, and its buttons must
        // show the new state at once.
        QTest::keyClick(m_ui.window, Qt::Key(key));
        QCOMPARE(item(button.toLatin1().constData())->property("active").toBool(), active);
        closeMenu();
    }

    void theMenuButtonsActOnThePreferences()
    {
        openMenu();
        // Read and not assumed, because the key presses of the test before leave the vertical
        // mirroring switched on.
        const bool mirrored = prefs()->mirrorV();
        click(item("actionMirrorV"));
        QCOMPARE(prefs()->mirrorV(), !mirrored);
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("mirrorV")).toBool(), !mirrored);
        click(item("actionAlignCenter"));
        QCOMPARE(prefs()->textAlignment(), QStringLiteral("center"));
        QTRY_COMPARE(storedPreferences().value(QStringLiteral("textAlignment")).toString(), QStringLiteral("center"));
        QVERIFY(item("actionAlignCenter")->property("active").toBool());
        QVERIFY(item("actionOpenEditor")->isVisible());
        // The sheet stays open after each of these clicks, so several things can be changed in a
        // row.
        QVERIFY(menu()->property("visible").toBool());
        closeMenu();
        prefs()->reset();
        prefs()->save();
    }

    void aMaximisedSheetGrowsItsContentArea()
    {
        openMenu();
        const double height = m_ui.window->height();
        // The heights follow from the window. At 800 pixels the sheet has 800 * 0.33 = 264,
        // maximised 800 - 100 = 700.
        QTRY_COMPARE(menu()->property("height").toDouble(), height * 0.33);
        click(item("sheetHandle"));
        QVERIFY(menu()->property("maximized").toBool());
        QTRY_COMPARE(menu()->property("height").toDouble(), height - 100);
        click(item("actionSettings"));
        // The tab area is always 100 pixels lower than the sheet: 600 of 700 when maximised and
        // 164 of 264 when not.
        QTRY_COMPARE(item("sheetTabArea")->height(), height - 200);
        click(item("sheetHandle"));
        QTRY_COMPARE(menu()->property("height").toDouble(), height * 0.33);
        QTRY_COMPARE(item("sheetTabArea")->height(), height * 0.33 - 100);
        // The sheet keeps its view, so it is put back on the actions before it closes.
        click(item("sheetBack"));
        closeMenu();
    }

    void theTheaterButtonFollowsTheWindow()
    {
        openMenu();
        QQuickItem *theater = item("actionTheater");
        QCOMPARE(UiHarness::findItem(theater, QStringLiteral("actionText"))->property("text").toString(), QStringLiteral("Theater"));
        click(theater);
        // The state is awaited, because the window changes in its own time and the button follows
        // the window, not the click.
        QTRY_VERIFY(theater->property("active").toBool());
        QCOMPARE(UiHarness::findItem(theater, QStringLiteral("actionText"))->property("text").toString(), QStringLiteral("Exit Theater"));
        QVERIFY(menu()->property("visible").toBool());
        // The second click leaves the theater mode again, so the next test has an ordinary window.
        click(theater);
        QTRY_VERIFY(!theater->property("active").toBool());
        closeMenu();
    }

    // Pictures of every tab and both sheet views, at full and narrow width, for review.
    void picturesOfEveryView_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("wide") << 1200 << 800;
        QTest::newRow("laptop") << 800 << 600;
        QTest::newRow("narrow") << 360 << 700;
    }

    void picturesOfEveryView()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // Checked before the resize, so a skipped row leaves the window as it was.
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            QSKIP("VELLUMORA_VIEW_SHOTS is not set");
        m_ui.window->resize(width, height);
        QTRY_COMPARE(m_ui.window->width(), width);
        const QString size = QString::number(width);
        for (const QString &tab : {QStringLiteral("appearance"), QStringLiteral("behavior"), QStringLiteral("controls"),
                                   QStringLiteral("remote"), QStringLiteral("cloud"), QStringLiteral("data"), QStringLiteral("about")}) {
            QVERIFY(openDialogOn(tab, "settingsTabs"));
            QTest::qWait(400);
            keepPicture(m_ui.window, QStringLiteral("settings-%1-%2").arg(tab, size));
            closeDialog();
        }
        openMenu();
        // The sheet keeps its scroll position; without this a picture could begin in the middle of
        // the view.
        item("sheetContent")->setProperty("contentY", 0);
        QTest::qWait(400);
        keepPicture(m_ui.window, QStringLiteral("sheet-actions-%1").arg(size));
        click(item("sheetHandle"));
        QTest::qWait(500);
        keepPicture(m_ui.window, QStringLiteral("sheet-actions-maximized-%1").arg(size));
        UiHarness::scrollIntoView(item("actionSettings"));
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("sheet-actions-options-%1").arg(size));
        click(item("actionSettings"));
        for (int tab = 0; tab < 4; ++tab) {
            item("sheetTabs")->setProperty("currentIndex", tab);
            item("sheetContent")->setProperty("contentY", 0);
            QTest::qWait(300);
            keepPicture(m_ui.window, QStringLiteral("sheet-settings-%1-%2").arg(tab).arg(size));
        }
        // Back to the actions view and the smaller height, then to the usual window size: the
        // sheet would otherwise carry this state into the next row.
        click(item("sheetBack"));
        click(item("sheetHandle"));
        closeMenu();
        m_ui.window->resize(1200, 800);
    }

    void cleanupTestCase()
    {
        // Takes the UI down while the test is still running, the root before the bridge, and
        // leaves the other members to the destructor.
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

// The class uses Q_OBJECT in a .cpp, so the code that moc generates for it has to be included
// after the class, as is done below.
VELLUMORA_VIEW_TEST_MAIN(TestSettingsViews)

#include "test_settings_views.moc"
