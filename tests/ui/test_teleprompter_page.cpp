/*
 * Drives a TeleprompterPageState as a page would: a PageFixture supplies the stores, router,
 * clocks and input devices, page.start() runs the loading, and handleAction() takes the named
 * actions. The tests then read the toolbar and dialog flags from the state, and the results from
 * the stores it acts on. Time is moved by hand through page.scheduler, page.frames and
 * page.padFrames, so the 10 s toolbar delay and the scrolling give exact numbers. The stores
 * belong to the fixture and outlive page.state, which lets some tests destroy the state with
 * reset() and look at what is left.
 */
#include "ui/page_fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalSpy>

// Each test builds its own PageFixture, so no toolbar, dialog or preference state passes from one
// to the next. A slot ending in _data supplies the rows for the slot of the same name.
class TestTeleprompterPage : public QObject
{
    Q_OBJECT
private slots:
    // Going to the editor destroys the page while its loads and saves may still be queued.
    void leavingBeforeTheStorageAnswersIsSafe()
    {
        PageFixture page;
        // Neither start() nor importFile() is waited for: the state is destroyed before the event
        // loop has run, so their answers arrive when it is gone.
        page.state->start();
        page.state->importFile(QStringLiteral("# Imported"), QStringLiteral("talk.md"));
        page.state.reset();
        // The import has to finish without the page state. The wait runs the event loop until the
        // file store has the name, and the script must be in the teleprompter store by then.
        QVERIFY(QTest::qWaitFor([&page] { return page.files.currentFileName() == QLatin1String("talk.md"); }, 5000));
        QCOMPARE(page.teleprompter->contentRaw(), QStringLiteral("# Imported"));
    }

    void startShowsTheSampleOnlyWithoutASavedScript_data()
    {
        // The saved column holds JSON as it lies in storage, hence the quotes inside the second
        // value. An empty byte array stands for no saved script.
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing saved") << QByteArray() << "# Sample Teleprompter Script";
        QTest::newRow("saved script") << QByteArray("\"# My talk\"") << "# My talk";
    }

    void startShowsTheSampleOnlyWithoutASavedScript()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QString, shown);
        PageFixture page(QStringLiteral("/"), saved);
        // The preferences are written straight into the fixture's directory before the start, so
        // the colour checked below can only have come from loading them.
        StorageBackend(page.dir.path(), nullptr).set(QStringLiteral("preferences"), QByteArray("{\"bgColor\":\"#101010\"}"));
        QVERIFY(page.start());
        QVERIFY(page.teleprompter->contentRaw().startsWith(shown));
        // Preferences are loaded and applied once both loads are done.
        QCOMPARE(page.style.teleprompterBg(), QColor(QStringLiteral("#101010")));
        // An address without a fragment opens no dialog.
        QVERIFY(!page.state->settingsOpen());
    }

    void anOptionsFragmentOpensTheSettingsOnItsTab_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("tab");
        // currentFragment() keeps its leading hash, so a bare "#" differs from no fragment at all.
        // An options fragment that names a tab is removed once it has been used; the others stay
        // as they were.
        QTest::addColumn<QString>("fragmentAfter");
        QTest::newRow("cloud") << "/#options/cloud" << true << "cloud"
                               << "";
        QTest::newRow("slash form") << "/#/options/about" << true << "about"
                                    << "";
        // Without a tab name the fragment opens nothing, and the initial tab stays at
        // "appearance".
        QTest::newRow("options alone") << "/#options" << false << "appearance"
                                       << "#options";
        QTest::newRow("other fragment") << "/#section-2" << false << "appearance"
                                        << "#section-2";
        QTest::newRow("bare hash") << "/#" << false << "appearance"
                                   << "#";
    }

    void anOptionsFragmentOpensTheSettingsOnItsTab()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QFETCH(QString, tab);
        QFETCH(QString, fragmentAfter);
        PageFixture page(address);
        QVERIFY(page.start());
        // The dialog may open on a later turn of the event loop than the one that ends the start,
        // so this comparison is retried.
        QTRY_COMPARE(page.state->settingsOpen(), opens);
        QCOMPARE(page.state->settingsInitialTab(), tab);
        QCOMPARE(page.router.currentFragment(), fragmentAfter);
        // Removing the fragment must leave the path alone.
        QCOMPARE(page.router.currentPath(), QStringLiteral("/"));
    }

    void toolbarHidesWhilePlayingAndShowsOnTaps()
    {
        PageFixture page;
        QVERIFY(page.state->toolbarVisible());
        // The same action starts and pauses. Starting hides the toolbar at once, without the delay
        // that follows a tap.
        page.state->handleAction(QStringLiteral("toggle-play"));
        QVERIFY(page.teleprompter->isPlaying());
        QVERIFY(!page.state->toolbarVisible());

        page.state->screenTap();
        QVERIFY(page.state->toolbarVisible());
        // The boundary is exact: after 9999 ms the toolbar is still there, and the next
        // millisecond, the 10000th, hides it.
        page.scheduler.advance(9999);
        QVERIFY(page.state->toolbarVisible());
        page.scheduler.advance(1);
        QVERIFY(!page.state->toolbarVisible());

        page.state->screenTap();
        page.scheduler.advance(5000);
        // A tap reported through teleprompterTapReceived() counts like screenTap(). At the check
        // 14000 ms have passed since the first tap but only 9000 since the second, so a timer that
        // was not restarted would have hidden the toolbar.
        page.state->teleprompterTapReceived();
        page.scheduler.advance(9000);
        QVERIFY2(page.state->toolbarVisible(), "a tap restarts the 10 s");

        page.state->handleAction(QStringLiteral("toggle-play"));
        QVERIFY(page.state->toolbarVisible());
        // Pausing has to cancel the pending hide as well: about 1 s of it was left, and it would
        // fall well within this minute.
        page.scheduler.advance(60000);
        QVERIFY2(page.state->toolbarVisible(), "pausing shows the toolbar for good");
    }

    // The mouse brings the toolbar back during playback as a tap does; the hover events the
    // scene sends as text moves under a resting pointer do not.
    void aMovingPointerShowsTheToolbarWhilePlaying()
    {
        PageFixture page;
        // This first position is what later ones are compared with. Without it the event at the
        // same spot after playback starts could not be told from a move.
        page.state->pointerMoved(100, 100);
        QVERIFY(page.state->toolbarVisible());
        page.state->handleAction(QStringLiteral("toggle-play"));
        QVERIFY(!page.state->toolbarVisible());

        page.state->pointerMoved(100, 100);
        QVERIFY2(!page.state->toolbarVisible(), "a pointer that did not move");
        // One pixel along one axis is enough to count as a move.
        page.state->pointerMoved(101, 100);
        QVERIFY(page.state->toolbarVisible());
        page.scheduler.advance(6000);
        // The second move comes 6000 ms after the first, so the toolbar is still up 15999 ms after
        // the first and goes 10000 ms after the second.
        page.state->pointerMoved(140, 120);
        page.scheduler.advance(9999);
        QVERIFY2(page.state->toolbarVisible(), "a move restarts the 10 s");
        page.scheduler.advance(1);
        QVERIFY(!page.state->toolbarVisible());
        // The position is remembered from the last move, not from the start of playback, so
        // repeating it shows nothing.
        page.state->pointerMoved(140, 120);
        QVERIFY(!page.state->toolbarVisible());

        page.state->handleAction(QStringLiteral("open-settings"));
        page.state->pointerMoved(300, 300);
        QVERIFY2(!page.state->toolbarVisible(), "an open dialog keeps it away");
    }

    void tapsWhilePausedToggleTheToolbar()
    {
        PageFixture page;
        // Each tap is also announced by a signal, whether it hides the toolbar or shows it: two
        // taps, two signals.
        QSignalSpy announced(page.state.get(), &TeleprompterPageState::teleprompterTap);
        page.state->screenTap();
        QVERIFY(!page.state->toolbarVisible());
        page.state->screenTap();
        QVERIFY(page.state->toolbarVisible());
        QCOMPARE(announced.count(), 2);
    }

    void openDialogsHideTheToolbar()
    {
        PageFixture page;
        page.state->handleAction(QStringLiteral("open-settings"));
        QVERIFY(page.state->settingsOpen());
        QVERIFY(!page.state->toolbarVisible());
        page.state->handleAction(QStringLiteral("close-modal"));
        QVERIFY(!page.state->settingsOpen());
        // Nothing is playing here, so closing the dialog brings the toolbar back.
        QVERIFY(page.state->toolbarVisible());

        // Now the dialog opens during playback. Closing it must go by the playing state and not
        // simply undo the hiding.
        page.state->handleAction(QStringLiteral("toggle-play"));
        page.state->handleAction(QStringLiteral("open-file"));
        QVERIFY(page.state->fileLoaderOpen());
        page.state->handleAction(QStringLiteral("close-modal"));
        QVERIFY2(!page.state->toolbarVisible(), "closing while playing leaves it hidden");
    }

    // Escape closes the page's own dialogs first; only with none open does the view hear of
    // it (to close its sheet or leave full screen). F11 leaves the full-screen state alone.
    void closeModalClosesDialogsBeforeAnythingElse_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("action");
        // The three numbers count signals sent by the tested action alone, not by the one that
        // opened the dialog.
        QTest::addColumn<int>("dialogChanges");
        QTest::addColumn<int>("sheetRequests");
        QTest::addColumn<int>("theaterRequests");
        QTest::newRow("escape, nothing open") << ""
                                              << "close-modal" << 0 << 1 << 0;
        QTest::newRow("escape, settings open") << "open-settings"
                                               << "close-modal" << 1 << 0 << 0;
        QTest::newRow("escape, import dialog open") << "open-file"
                                                    << "close-modal" << 1 << 0 << 0;
        QTest::newRow("f11, nothing open") << ""
                                           << "toggle-fullscreen" << 0 << 0 << 1;
        // The full-screen request goes out even with a dialog open, and the dialog stays open.
        QTest::newRow("f11, settings open") << "open-settings"
                                            << "toggle-fullscreen" << 0 << 0 << 1;
    }

    void closeModalClosesDialogsBeforeAnythingElse()
    {
        QFETCH(QString, open);
        QFETCH(QString, action);
        QFETCH(int, dialogChanges);
        QFETCH(int, sheetRequests);
        QFETCH(int, theaterRequests);
        PageFixture page;
        if (!open.isEmpty())
            QVERIFY(page.state->handleAction(open));
        // The spies are made after the dialog has been opened. Made earlier, dialogsChanged would
        // already have counted 1 for the opening.
        QSignalSpy dialogs(page.state.get(), &TeleprompterPageState::dialogsChanged);
        QSignalSpy sheet(page.state.get(), &TeleprompterPageState::sheetCloseRequested);
        QSignalSpy theater(page.state.get(), &TeleprompterPageState::theaterToggleRequested);
        QVERIFY(page.state->handleAction(action));
        QCOMPARE(dialogs.count(), dialogChanges);
        QCOMPARE(sheet.count(), sheetRequests);
        QCOMPARE(theater.count(), theaterRequests);
        // Settings remain open in one row, where F11 was pressed over them; close-modal shuts them
        // in its own row.
        QCOMPARE(page.state->settingsOpen(), open == QLatin1String("open-settings") && action != QLatin1String("close-modal"));
        QCOMPARE(page.state->fileLoaderOpen(), false);
        // handleAction() reports by its return value whether it knows the name, so an unknown
        // action gives false.
        QVERIFY(!page.state->handleAction(QStringLiteral("launch-rocket")));
    }

    void actionsReachTheStores_data()
    {
        QTest::addColumn<QString>("action");
        // The field is a property name, looked up at run time on the store that owns it.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("step-down") << "step-down"
                                   << "scrollOffset" << QVariant(24.0);
        // Five steps of 24 make 120, so the larger step is a multiple of the single one.
        QTest::newRow("step-down-5") << "step-down-5"
                                     << "scrollOffset" << QVariant(120.0);
        QTest::newRow("go-end") << "go-end"
                                << "scrollOffset" << QVariant(4400.0);
        // The rows for up and down lie evenly about the starting values: 50 plus or minus 5 for
        // the speed, 24 plus or minus 2 for the font size.
        QTest::newRow("speed-up") << "speed-up"
                                  << "speedPxPerSec" << QVariant(55.0);
        QTest::newRow("speed-down") << "speed-down"
                                    << "speedPxPerSec" << QVariant(45.0);
        QTest::newRow("font-up") << "font-up"
                                 << "fontSizePx" << QVariant(26.0);
        QTest::newRow("font-down") << "font-down"
                                   << "fontSizePx" << QVariant(22.0);
        QTest::newRow("mirror-h") << "mirror-h"
                                  << "mirrorH" << QVariant(true);
        QTest::newRow("mirror-v") << "mirror-v"
                                  << "mirrorV" << QVariant(true);
        QTest::newRow("align-left") << "align-left"
                                    << "textAlignment" << QVariant(QStringLiteral("left"));
        QTest::newRow("align-right") << "align-right"
                                     << "textAlignment" << QVariant(QStringLiteral("right"));
    }

    void actionsReachTheStores()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        PageFixture page;
        QVERIFY(page.state->handleAction(action));
        // The offset belongs to the teleprompter store, the other fields to the preferences. The
        // cast gives both branches of the conditional a common pointer type.
        QObject *owner = field == QLatin1String("scrollOffset") ? static_cast<QObject *>(page.teleprompter.get()) : page.prefs.get();
        // A misspelled field would yield an invalid QVariant and fail the comparison.
        QCOMPARE(owner->property(field.toLatin1().constData()), expected);
    }

    void aDraggedBandWaitsForTheNextSave()
    {
        PageFixture page;
        page.state->setBandPosition(52.5);
        QCOMPARE(page.prefs->highlightBandPosPct(), 52.5);
        // Dragging changes the value in memory and writes nothing. The band is stored along with
        // the next preference that does save, here the mirror setting.
        QCOMPARE(page.stored(QStringLiteral("preferences")), std::nullopt);
        page.state->handleAction(QStringLiteral("mirror-h"));
        QCOMPARE(JsonNode::parse(*page.stored(QStringLiteral("preferences")))->find("highlightBandPosPct")->toNumber(), 52.5);
    }

    void keysActOnlyWhileThePageExists()
    {
        PageFixture page;
        QVERIFY(page.start());
        QVERIFY(page.hotkeys.isListening());
        // The key is handed over directly, without a window. End must be bound to an action that
        // goes to the last offset.
        QVERIFY(page.hotkeys.handleKeyPress(nullptr, QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier)));
        QCOMPARE(page.teleprompter->scrollOffset(), page.teleprompter->maxOffset());
        page.state.reset();
        // The hotkey object outlives the page state, so the state has to end the listening when it
        // is destroyed.
        QVERIFY(!page.hotkeys.isListening());
    }

    void gamepadButtonsRunTheirActionsWhileThePageExists()
    {
        PageFixture page;
        QVERIFY(page.start());
        QVERIFY(page.gamepads.isListening());
        page.prefs->updateGamepadMapping(QStringLiteral("go-end"), std::optional<double>(3));
        // The reference points at the pad the next frame reads, so setting a button on it is
        // enough to press it.
        GamepadSnapshot &pad = page.pads.plug(0);
        // One frame passes before button 3 is set, so the press shows up as a change between two
        // frames.
        page.padFrames.frame();
        pad.buttons[3] = true;
        page.padFrames.frame();
        QCOMPARE(page.teleprompter->scrollOffset(), page.teleprompter->maxOffset());
        page.state.reset();
        QVERIFY(!page.gamepads.isListening());
    }

    void aLanguageChangeRelabelsTheBindingsWithoutSaving()
    {
        PageFixture page;
        QVERIFY(page.start());
        QCOMPARE(page.prefs->hotkeys().front().description, QStringLiteral("Play/Pause"));
        page.translator->setLanguage(QStringLiteral("de-DE"));
        QCOMPARE(page.prefs->hotkeys().front().description, page.translator->t(QStringLiteral("hotkeys.playPause")));
        // If the key had no German text, the comparison above could still pass with the English
        // words; this line rules that out.
        QVERIFY(page.prefs->hotkeys().front().description != QStringLiteral("Play/Pause"));
        QCOMPARE(page.prefs->gamepadMappings().front().description, page.translator->t(QStringLiteral("hotkeys.playPause")));
        // The descriptions follow from the language and are no choice of the user, so relabelling
        // them must not write the preferences.
        QCOMPARE(page.stored(QStringLiteral("preferences")), std::nullopt);
    }

    void aSpeedPreferenceChangeReachesTheRunningScroller()
    {
        PageFixture page;
        page.teleprompter->play();
        page.frames.frame(100);
        // The first frame still runs at the old speed and is left out of the measurement.
        const double before = page.teleprompter->scrollOffset();
        page.prefs->setSpeedPxPerSec(100);
        page.frames.frame(100);
        // At 100 px per second a frame of 100 ms moves the text by 10 px, without pausing and
        // playing again.
        QCOMPARE(page.teleprompter->scrollOffset() - before, 10.0);
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the test runs, because the waits in it turn its
    // event loop.
    QCoreApplication app(argc, argv);
    TestTeleprompterPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_teleprompter_page.moc"
