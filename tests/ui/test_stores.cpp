/*
 * Tests the stores behind the teleprompter's interface: preferences, script and scrolling, and the
 * clearing or resetting of user data. Fixture wires real stores to a temporary folder, and a test
 * acts on a store and then checks its state, the signals it sent or the JSON that reached the
 * files. Saves and loads are asynchronous, so the fixture flushes the Storage before it looks at
 * the files, and tests wait for callbacks where they need a result. Playback runs on a hand-driven
 * frame clock, which makes scroll distances calculable. The four test classes run one after
 * another from a shared main().
 */
#include "app/router.h"
#include "fakes/manual_frame_clock.h"
#include "services/data_management.h"
#include "stores/file_store.h"
#include "stores/i18n_store.h"
#include "stores/preference_record.h"
#include "stores/prefs_store.h"
#include "stores/style_variables.h"
#include "stores/teleprompter_store.h"
#include "utils/i18n/translator.h"
#include "utils/json/ordered_json.h"
#include "utils/persistence/local_store.h"
#include "utils/persistence/storage.h"
#include "utils/persistence/storage_backend.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// Records written with single quotes read better in tables.
QByteArray json(const char *singleQuoted)
{
    // Replaces every single quote, so the text must not contain an apostrophe of its own.
    return QByteArray(singleQuoted).replace('\'', '"');
}

// A UI layer's worth of stores over a temporary data directory.
struct Fixture
{
    // The database path comes from dir, so dir has to be declared before local. The language is
    // stored before the translator is made, for it to start in the one asked for.
    explicit Fixture(const QString &language = QStringLiteral("en-US"))
        : local(dir.filePath(QStringLiteral("lang.db")))
    {
        local.setItem(QStringLiteral("vellumora-language"), language);
        translator = std::make_unique<Translator>(local, QString());
        open();
    }

    void open()
    {
        // Calling open() again acts as a restart of the program over the same folder. Both stores
        // refer to the Storage, so they go before it is replaced. The speed callback looks up
        // prefs at each call, so it follows whichever PrefsStore is current. Translator, style and
        // frame clock live on.
        prefs.reset();
        teleprompter.reset();
        storage = std::make_unique<Storage>(dir.path(), nullptr);
        prefs = std::make_unique<PrefsStore>(*storage, *translator, style);
        teleprompter = std::make_unique<TeleprompterStore>(*storage, frames, [this] { return prefs->speedPxPerSec(); });
    }

    void store(const QString &key, const QByteArray &jsonText)
    {
        // Queued writes are finished first, so that none of them lands on top of the value put in
        // here through a backend of its own.
        storage->flush();
        StorageBackend(dir.path(), nullptr).set(key, jsonText);
    }

    std::optional<QByteArray> stored(const QString &key)
    {
        // The flush lets a save made just before show up. Reading through a new backend then gives
        // what is in the files, not what a store holds in memory.
        storage->flush();
        return StorageBackend(dir.path(), nullptr).get(key);
    }

    bool loadPrefs()
    {
        // Loading reports back by callback, so this runs the event loop until it comes and returns
        // false if 5000 ms pass without it.
        bool done = false;
        prefs->load([&done] { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 5000);
    }

    // Members are destroyed in reverse order: the stores go before the Storage they refer to, and
    // the folder goes last. Keep new members in line with that.
    QTemporaryDir dir;
    LocalStore local;
    std::unique_ptr<Translator> translator;
    StyleVariables style{nullptr};
    ManualFrameClock frames;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<TeleprompterStore> teleprompter;
};
} // namespace

// Covers how preferences are loaded, checked, changed, saved, reset and passed on to the display
// values.
class TestPrefsStore : public QObject
{
    Q_OBJECT
private slots:
    void nothingStoredKeepsTheDefaultsAndWritesNothing()
    {
        Fixture f;
        QVERIFY(f.loadPrefs());
        QCOMPARE(f.prefs->record(), PreferenceRecord::defaults(*f.translator));
        QCOMPARE(f.prefs->hotkeys().size(), std::size_t(20));
        QCOMPARE(f.prefs->hotkeys().front().key, QStringLiteral(" "));
        QCOMPARE(f.prefs->hotkeys().front().description, QStringLiteral("Play/Pause"));
        QCOMPARE(f.prefs->gamepadMappings().size(), std::size_t(20));
        QVERIFY(!f.prefs->gamepadMappings().front().buttonIndex.has_value());
        // Loading an empty store fills the defaults in memory alone; nothing is written until
        // something is saved.
        QCOMPARE(f.stored(QStringLiteral("preferences")), std::nullopt);
    }

    // For a refused row the expected size is the default 24, although most of these records hold a
    // valid 30. One bad field thus rejects the whole record, not just itself.
    void storedRecordsLoadOrFallBackAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("fontSizePx");
        QTest::addColumn<QString>("fgColor");
        QTest::newRow("only font size") << json("{'fontSizePx':30}") << true << 30.0 << "#ffffff";
        // The unknown field is ignored rather than refused, and the colour keeps its mixed case.
        QTest::newRow("extra fields dropped") << json("{'fontSizePx':18,'theme':'x','fgColor':'#A0b1C2'}") << true << 18.0 << "#A0b1C2";
        QTest::newRow("range ends included") << json("{'fontSizePx':200,'lineHeight':3,'dimmingIntensity':0,'highlightBandPosPct':100}") << true << 200.0 << "#ffffff";
        QTest::newRow("band of 3 lines") << json("{'fontSizePx':30,'highlightBandLines':3}") << false << 24.0 << "#ffffff";
        QTest::newRow("short colour") << json("{'fontSizePx':30,'fgColor':'#FFF'}") << false << 24.0 << "#ffffff";
        QTest::newRow("line height 3.5") << json("{'fontSizePx':30,'lineHeight':3.5}") << false << 24.0 << "#ffffff";
        // The smallest size is 16, so 15.9 is refused and not rounded or raised to fit.
        QTest::newRow("font too small") << json("{'fontSizePx':15.9}") << false << 24.0 << "#ffffff";
        QTest::newRow("number as text") << json("{'fontSizePx':'30'}") << false << 24.0 << "#ffffff";
        QTest::newRow("bad alignment") << json("{'fontSizePx':30,'textAlignment':'justify'}") << false << 24.0 << "#ffffff";
        QTest::newRow("mirror not boolean") << json("{'fontSizePx':30,'mirrorH':1}") << false << 24.0 << "#ffffff";
        // The mapping has an action and a description but no buttonIndex, and leaving that field
        // out makes the record invalid.
        QTest::newRow("button without index") << json("{'fontSizePx':30,'customGamepadMappings':{'toggle-play':{'action':'toggle-play','description':'P'}}}")
                                              << false << 24.0 << "#ffffff";
        QTest::newRow("hotkey flag not boolean") << json("{'fontSizePx':30,'customHotkeys':{'go-end':{'key':'End','ctrlKey':'yes','action':'go-end','description':'E'}}}")
                                                 << false << 24.0 << "#ffffff";
        QTest::newRow("not a record") << json("[1,2]") << false << 24.0 << "#ffffff";
    }

    void storedRecordsLoadOrFallBackAsAWhole()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, accepted);
        QFETCH(double, fontSizePx);
        QFETCH(QString, fgColor);
        Fixture f;
        // Set to a value other than the default 50, to show that loading does not keep it for a
        // record without a speed.
        f.prefs->setSpeedPxPerSec(120);
        f.store(QStringLiteral("preferences"), stored);
        // Has to be registered before the load. Qt Test also fails the test if the announced
        // message does not appear, so this checks the warning as well as silencing it.
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to load preferences, using defaults:")));
        QVERIFY(f.loadPrefs());
        QCOMPARE(f.prefs->fontSizePx(), fontSizePx);
        QCOMPARE(f.prefs->fgColor(), fgColor);
        // Missing fields take their defaults, not the values held before loading.
        QCOMPARE(f.prefs->speedPxPerSec(), 50.0);
        QCOMPARE(f.prefs->hotkeys(), createDefaultMapping(*f.translator));
        // Loading does not write back, so even a refused record stays in the files as it was.
        QCOMPARE(f.stored(QStringLiteral("preferences")), std::optional<QByteArray>(stored));
    }

    void storedMapsAreUsedExactlyUnlessEmpty()
    {
        Fixture f;
        // A stored map with two hotkeys stays at two and keeps its order; the other defaults are
        // not added. An empty map, as for the gamepad here, counts as not customised and gives the
        // full default mapping.
        f.store(QStringLiteral("preferences"),
                json("{'customHotkeys':{'mirror-h':{'key':'m','ctrlKey':true,'extra':1,'action':'mirror-h','description':'Mirror'},'toggle-play':{'key':'p','action':'toggle-play','description':'Go'}},'customGamepadMappings':{}}"));
        QVERIFY(f.loadPrefs());
        // Modifier flags left out of the record load as false, and the unknown field extra is
        // dropped.
        const CustomHotkeyMapping expected = {{"m", true, false, false, "mirror-h", "Mirror"}, {"p", false, false, false, "toggle-play", "Go"}};
        QCOMPARE(f.prefs->hotkeys(), expected);
        QCOMPARE(f.prefs->gamepadMappings(), createDefaultGamepadMapping(*f.translator));
    }

    void saveWritesTheWholeRecordInFieldOrderAndLoadsBack()
    {
        Fixture f;
        f.prefs->setFontFamily(QStringLiteral("Georgia, serif"));
        f.prefs->setLineHeight(1.75);
        f.prefs->updateGamepadMapping(QStringLiteral("go-end"), std::optional<double>(1003));
        f.prefs->save();
        const QByteArray written = *f.stored(QStringLiteral("preferences"));
        const std::optional<JsonNode> record = JsonNode::parse(written);
        QVERIFY(record);
        QStringList fields;
        for (const auto &member : record->members())
            fields.append(member.first);
        // The order of the fields in the text is checked, not just their presence. Both maps are
        // written in full, even though no hotkey was changed.
        QCOMPARE(fields, (QStringList{"fontFamily", "fontSizePx", "lineHeight", "fgColor", "bgColor", "speedPxPerSec", "speedMin",
                                      "speedMax", "mirrorH", "mirrorV", "highlightBandLines", "highlightBandPosPct",
                                      "dimmingIntensity", "textAlignment", "customHotkeys", "customGamepadMappings"}));
        QCOMPARE(record->find("customHotkeys")->members().front().first, QStringLiteral("toggle-play"));
        QCOMPARE(record->find("customHotkeys")->members().back().first, QStringLiteral("align-right"));

        const PreferenceRecord saved = f.prefs->record();
        // Reopening drops the stores' memory, so the equal record below must have come from the
        // files. Entry 6 of the gamepad list is go-end, changed above.
        f.open();
        QVERIFY(f.loadPrefs());
        QCOMPARE(f.prefs->record(), saved);
        QCOMPARE(f.prefs->gamepadMappings()[6].buttonIndex, std::optional<double>(1003));
    }

    // Font size moves by 2 between 16 and 200, and speed by 5 from 10 up to speedMax. So 17 - 2 =
    // 15 is raised to 16, 199 + 2 = 201 is cut to 200, and a speed of 150 under a maximum lowered
    // to 100 comes out as 100, not 155.
    void adjustersStayInBoundsAndSave_data()
    {
        QTest::addColumn<QString>("adjuster");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("speedMax");
        QTest::addColumn<double>("expected");
        QTest::newRow("font down at 16") << "decreaseFontSize" << 16.0 << 200.0 << 16.0;
        QTest::newRow("font down at 17") << "decreaseFontSize" << 17.0 << 200.0 << 16.0;
        QTest::newRow("font up at 199") << "increaseFontSize" << 199.0 << 200.0 << 200.0;
        QTest::newRow("font up at 24") << "increaseFontSize" << 24.0 << 200.0 << 26.0;
        QTest::newRow("speed up past lowered max") << "increaseSpeed" << 150.0 << 100.0 << 100.0;
        QTest::newRow("speed up") << "increaseSpeed" << 50.0 << 200.0 << 55.0;
        QTest::newRow("speed down at min") << "decreaseSpeed" << 12.0 << 200.0 << 10.0;
    }

    void adjustersStayInBoundsAndSave()
    {
        QFETCH(QString, adjuster);
        QFETCH(double, start);
        QFETCH(double, speedMax);
        QFETCH(double, expected);
        Fixture f;
        const bool font = adjuster.contains(QLatin1String("Font"));
        font ? f.prefs->setFontSizePx(start) : f.prefs->setSpeedPxPerSec(start);
        f.prefs->setSpeedMax(speedMax);
        // Calls the adjuster by its name through Qt's meta-object, so it must be a slot or
        // invokable. A name that does not exist returns false and fails the row.
        QVERIFY(QMetaObject::invokeMethod(f.prefs.get(), adjuster.toLatin1().constData()));
        QCOMPARE(font ? f.prefs->fontSizePx() : f.prefs->speedPxPerSec(), expected);
        // There is no save() in this test, so the adjuster itself must have stored the new value.
        const std::optional<JsonNode> record = JsonNode::parse(*f.stored(QStringLiteral("preferences")));
        QCOMPARE(record->find(font ? QStringLiteral("fontSizePx") : QStringLiteral("speedPxPerSec"))->toNumber(), expected);
    }

    void togglesAndAlignmentSaveAndEachFieldSignalsAlone()
    {
        Fixture f;
        QSignalSpy mirror(f.prefs.get(), &PrefsStore::mirrorHChanged);
        QSignalSpy font(f.prefs.get(), &PrefsStore::fontSizePxChanged);
        f.prefs->toggleMirrorH();
        f.prefs->toggleMirrorV();
        // The last change before the files are read; as no save() follows, setting the alignment
        // has to store the record by itself.
        f.prefs->setTextAlignment(QStringLiteral("right"));
        QCOMPARE(mirror.count(), 1);
        QCOMPARE(font.count(), 0);
        const std::optional<JsonNode> record = JsonNode::parse(*f.stored(QStringLiteral("preferences")));
        QCOMPARE(record->find("mirrorH")->toBool(), true);
        QCOMPARE(record->find("mirrorV")->toBool(), true);
        QCOMPARE(record->find("textAlignment")->toString(), QStringLiteral("right"));
    }

    void bindingMapOperations()
    {
        Fixture f;
        // The update replaces the whole definition but leaves the entry in its place at the front,
        // and the list stays at 20.
        HotkeyDefinition play{"p", false, true, false, "toggle-play", "Play/Pause"};
        f.prefs->updateHotkey(QStringLiteral("toggle-play"), play);
        QCOMPARE(f.prefs->hotkeys().front(), play);
        QCOMPARE(f.prefs->hotkeys().size(), std::size_t(20));

        f.prefs->updateGamepadMapping(QStringLiteral("mirror-v"), std::optional<double>(3));
        QCOMPARE(f.prefs->gamepadMappings()[12].buttonIndex, std::optional<double>(3));
        // An invalid QVariant takes the button away from the action. The entry itself stays in the
        // list at position 12.
        f.prefs->updateGamepadMapping(QStringLiteral("mirror-v"), QVariant());
        QCOMPARE(f.prefs->gamepadMappings()[12].buttonIndex, std::nullopt);

        f.prefs->resetHotkeys();
        f.prefs->resetGamepadMappings();
        QCOMPARE(f.prefs->hotkeys(), createDefaultMapping(*f.translator));
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("preferences")))->find("customHotkeys")->members().front().second.find("key")->toString(),
                 QStringLiteral(" "));
    }

    void aMappingUpdateForAnUnknownActionWritesNothing()
    {
        Fixture f;
        // No mapping has this action, so there is nothing to change, and the record must not be
        // saved either.
        f.prefs->updateGamepadMapping(QStringLiteral("launch-rocket"), std::optional<double>(1));
        QCOMPARE(f.stored(QStringLiteral("preferences")), std::nullopt);
    }

    void resetRestoresDefaultsWithoutSaving()
    {
        Fixture f;
        f.prefs->setFontSizePx(80);
        f.prefs->setBgColor(QStringLiteral("#102030"));
        f.prefs->save();
        // Changes the values in memory; the files keep the 80 saved before. Whoever wants the
        // defaults stored has to save them afterwards.
        f.prefs->reset();
        QCOMPARE(f.prefs->record(), PreferenceRecord::defaults(*f.translator));
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("preferences")))->find("fontSizePx")->toNumber(), 80.0);
    }

    void applyPublishesTheDisplayValues()
    {
        Fixture f;
        f.prefs->setBgColor(QStringLiteral("#112233"));
        f.prefs->setFgColor(QStringLiteral("#ddeeff"));
        f.prefs->setFontSizePx(48);
        // Setters do not reach the display values: the background is still black here. Applying
        // passes them on together, with a single changed signal.
        QCOMPARE(f.style.teleprompterBg(), QColor(QStringLiteral("#000000")));
        QSignalSpy spy(&f.style, &StyleVariables::changed);
        f.prefs->applyCSSVariables();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.style.teleprompterBg(), QColor(QStringLiteral("#112233")));
        QCOMPARE(f.style.teleprompterFg(), QColor(QStringLiteral("#ddeeff")));
        QCOMPARE(f.style.fontSize(), QStringLiteral("48px"));
        QCOMPARE(f.style.textAlignment(), QStringLiteral("center"));
    }

    void descriptionsFollowTheLanguage()
    {
        Fixture f(QStringLiteral("es-ES"));
        // The update returns a new mapping with translated descriptions and the same keys, and the
        // Spanish one is left as it was. An action without a translation gets its own name as
        // description.
        const CustomHotkeyMapping spanish = createDefaultMapping(*f.translator);
        f.translator->setLanguage(QStringLiteral("en-US"));
        const CustomHotkeyMapping english = updateDescriptionsInMapping(spanish, *f.translator);
        QCOMPARE(english.front().description, QStringLiteral("Play/Pause"));
        QCOMPARE(english.front().key, spanish.front().key);
        QVERIFY(spanish.front().description != english.front().description);
        QCOMPARE(getLocalizedDescription(QStringLiteral("close-modal"), *f.translator), QStringLiteral("Close"));
        QCOMPARE(getLocalizedDescription(QStringLiteral("unknown-action"), *f.translator), QStringLiteral("unknown-action"));
    }
};

// Covers the script and its sample, the saved scroll position, and the measures that scrolling is
// built on.
class TestTeleprompterStore : public QObject
{
    Q_OBJECT
private slots:
    void setContentRendersSavesAndKeepsTheOffset()
    {
        Fixture f;
        bool saved = false;
        // The text is rendered at once, while the save ends later and reports through the
        // callback. In the files the script is a JSON string, so its line breaks appear as
        // backslash and n.
        f.teleprompter->setContent(QStringLiteral("# Title\n\nHello"), [&saved] { saved = true; });
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("teleprompter-padding-top")));
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("Hello")));
        QTRY_VERIFY(saved);
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"# Title\\n\\nHello\""));
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QVERIFY(!f.teleprompter->isPlaying());
    }

    void theLaterOfTwoQuickSavesWins()
    {
        Fixture f;
        int saves = 0;
        // The second text is set before the first save can be relied on to have ended. Both
        // callbacks must still come, and the files must end up with the later text.
        f.teleprompter->setContent(QStringLiteral("first"), [&saves] { ++saves; });
        f.teleprompter->setContent(QStringLiteral("second"), [&saves] { ++saves; });
        QCOMPARE(f.teleprompter->contentRaw(), QStringLiteral("second"));
        QTRY_COMPARE(saves, 2);
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"second\""));
    }

    void initializeRestoresScriptAndClampedPosition()
    {
        Fixture f;
        f.store(QStringLiteral("vellumora:content"), "\"Saved script\"");
        f.store(QStringLiteral("vellumora:scrollPosition"), "250");
        // The sizes are set before the load because the restored position is limited by them: 800
        // - 600 leaves a range of 200, so the saved 250 becomes 200, which is 100 percent.
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(800);
        bool done = false;
        f.teleprompter->initialize([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.teleprompter->contentRaw(), QStringLiteral("Saved script"));
        QCOMPARE(f.teleprompter->scrollOffset(), 200.0);
        QCOMPARE(f.teleprompter->scrollProgress(), 100.0);
        QVERIFY(f.teleprompter->canScrollUp());
        QVERIFY(!f.teleprompter->canScrollDown());
    }

    // An empty byte array means that nothing is stored, whereas a stored JSON string without
    // characters is present but still counts as no script. German has no sample of its own here
    // and gets the English one.
    void theSampleAppearsOnlyWithoutAScript_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("startsWith");
        QTest::newRow("nothing, Spanish") << QByteArray() << "es-ES" << "# Guión de Ejemplo para el Teleprompter";
        QTest::newRow("nothing, English") << QByteArray() << "en-US" << "# Sample Teleprompter Script";
        QTest::newRow("nothing, German") << QByteArray() << "de-DE" << "# Sample Teleprompter Script";
        QTest::newRow("empty text counts as none") << QByteArray("\"\"") << "en-US" << "# Sample Teleprompter Script";
        QTest::newRow("saved script wins") << QByteArray("\"Mine\"") << "es-ES" << "Mine";
    }

    void theSampleAppearsOnlyWithoutAScript()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, language);
        QFETCH(QString, startsWith);
        Fixture f;
        if (!stored.isEmpty())
            f.store(QStringLiteral("vellumora:content"), stored);
        bool done = false;
        // The sample is asked for inside the callback of initialize(), when it is known whether a
        // script was stored. Asked for earlier, it could take the place of a saved script.
        f.teleprompter->initialize([&] { f.teleprompter->showSampleWhenEmpty(language, QStringLiteral("welcome"), [&done] { done = true; }); });
        QTRY_VERIFY(done);
        QVERIFY2(f.teleprompter->contentRaw().startsWith(startsWith), qPrintable(f.teleprompter->contentRaw().left(60)));
        const QByteArray saved = *f.stored(QStringLiteral("vellumora:content"));
        QVERIFY(JsonNode::parse(saved)->toString().startsWith(startsWith));
    }

    // The word normal counts as 1.2 times the font size, so 40 gives 48. A pixel value is used as
    // it stands, a bare factor is multiplied, as in 1.5 * 30 = 45, and unreadable text leaves the
    // previous height, here the initial 24.
    void lineHeightIsMeasuredFromTheComputedStyle_data()
    {
        QTest::addColumn<QString>("lineHeight");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("expected");
        QTest::newRow("normal") << "normal" << 40.0 << 48.0;
        QTest::newRow("pixels") << "67.2px" << 48.0 << 67.2;
        QTest::newRow("factor") << "1.5" << 30.0 << 45.0;
        QTest::newRow("garbage keeps the last") << "tall" << 30.0 << 24.0;
    }

    void lineHeightIsMeasuredFromTheComputedStyle()
    {
        QFETCH(QString, lineHeight);
        QFETCH(double, fontSize);
        QFETCH(double, expected);
        Fixture f;
        f.teleprompter->measureLineHeight(lineHeight, fontSize);
        QCOMPARE(f.teleprompter->lineHeightPx(), expected);
    }

    void sizesDoNotMoveTheOffset()
    {
        Fixture f;
        // Before any size is known the range is 0, and progress has to be 0 as well instead of the
        // result of a division by zero.
        QCOMPARE(f.teleprompter->maxOffset(), 0.0);
        QCOMPARE(f.teleprompter->scrollProgress(), 0.0);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->setViewportHeight(1000);
        QCOMPARE(f.teleprompter->maxOffset(), 4000.0);
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QVERIFY(f.teleprompter->canScrollDown());
        QVERIFY(!f.teleprompter->canScrollUp());
    }
};

// Drives playback frame by frame and checks the distance covered, the behaviour at the end of the
// script, and when the position is saved.
class TestScrollEngine : public QObject
{
    Q_OBJECT

    static void sized(Fixture &f, double content, double viewport = 600)
    {
        // The scroll range is content minus viewport, so with the usual 600 a content of 700
        // leaves 100 to scroll.
        f.teleprompter->setViewportHeight(viewport);
        f.teleprompter->setContentHeight(content);
    }

private slots:
    // The rows reckon with 60 frames a second: 50 px/s over 120 frames is 100 px. At 10 px/s a
    // frame covers about 0.17 px, so rounding each step to whole pixels would leave the text
    // standing still.
    void fractionalProgressAddsUpAtSlowSpeeds_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("expected");
        QTest::newRow("50 px/s, 120 frames") << 50.0 << 120 << 100.0;
        QTest::newRow("10 px/s, 60 frames") << 10.0 << 60 << 10.0;
        QTest::newRow("200 px/s, 30 frames") << 200.0 << 30 << 100.0;
    }

    void fractionalProgressAddsUpAtSlowSpeeds()
    {
        QFETCH(double, speed);
        QFETCH(int, frames);
        QFETCH(double, expected);
        Fixture f;
        sized(f, 100000);
        f.prefs->setSpeedPxPerSec(speed);
        f.teleprompter->play();
        for (int i = 0; i < frames; ++i)
            QVERIFY(f.frames.frame());
        QVERIFY(qAbs(f.teleprompter->scrollOffset() - expected) <= 1.0);
        QVERIFY(f.teleprompter->isPlaying());
    }

    void playTwiceRunsOneLoopAndPauseStopsIt()
    {
        Fixture f;
        sized(f, 10000);
        f.teleprompter->play();
        f.teleprompter->play();
        // The second play() must not ask for a frame of its own, or two loops would run side by
        // side. Each frame then requests the next one, hence 2 after the first frame.
        QCOMPARE(f.frames.requests(), 1);
        QVERIFY(f.frames.frame());
        QCOMPARE(f.frames.requests(), 2);
        f.teleprompter->pause();
        QVERIFY(!f.frames.frame());
        QVERIFY(!f.teleprompter->isPlaying());
        QVERIFY(f.stored(QStringLiteral("vellumora:scrollPosition")).has_value());
    }

    void playbackFramesAreNotSaved()
    {
        Fixture f;
        sized(f, 10000);
        f.teleprompter->play();
        for (int i = 0; i < 30; ++i)
            f.frames.frame();
        // Playing writes no position at all, however many frames pass. The toggle below pauses,
        // and it is the pause that saves the offset.
        QCOMPARE(f.stored(QStringLiteral("vellumora:scrollPosition")), std::nullopt);
        f.teleprompter->toggle();
        const double paused = f.teleprompter->scrollOffset();
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), paused);
    }

    void automaticScrollingStaysPlayingAtTheEnd()
    {
        Fixture f;
        // The range is 100 px, reached after about 120 of the 200 frames at 50 px/s. The rest of
        // the frames find the text at the end, where playback goes on waiting instead of pausing.
        sized(f, 700);
        f.teleprompter->play();
        for (int i = 0; i < 200; ++i)
            f.frames.frame();
        QCOMPARE(f.teleprompter->scrollOffset(), 100.0);
        QVERIFY(f.teleprompter->isPlaying());
        QVERIFY(f.frames.isFramePending());
    }

    void aLongStepOntoTheEndPausesAndStepsNoMore()
    {
        Fixture f;
        sized(f, 700);
        f.teleprompter->play();
        f.frames.frame();
        // The window was hidden for three seconds: the next frame covers the whole gap.
        QVERIFY(f.frames.frame(3000));
        // At 50 px/s the gap of 3000 ms is worth 150 px, more than the range of 100. The offset
        // stops at 100 and, unlike with ordinary small steps onto the end, playback pauses.
        QCOMPARE(f.teleprompter->scrollOffset(), 100.0);
        QVERIFY(!f.teleprompter->isPlaying());
        f.teleprompter->toHome();
        // With playback paused no frame may be pending, or the text would creep away from the
        // start again.
        for (int i = 0; i < 10; ++i)
            QVERIFY(!f.frames.frame());
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
    }

    void jumpsToTheEnd_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("content");
        QTest::addColumn<bool>("playingAfter");
        QTest::newRow("while playing") << true << 5000.0 << false;
        QTest::newRow("while paused") << false << 5000.0 << false;
        // Content of 500 in a viewport of 600 leaves a range of 0, so the jump moves nothing and
        // does not stop playback.
        QTest::newRow("content fits") << true << 500.0 << true;
    }

    void jumpsToTheEnd()
    {
        QFETCH(bool, playing);
        QFETCH(double, content);
        QFETCH(bool, playingAfter);
        Fixture f;
        sized(f, content);
        if (playing)
            f.teleprompter->play();
        f.teleprompter->toEnd();
        QCOMPARE(f.teleprompter->isPlaying(), playingAfter);
        QCOMPARE(f.teleprompter->scrollOffset(), f.teleprompter->maxOffset());
        // The position is saved even when the jump had nowhere to go, in which case the stored
        // value is 0.
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), f.teleprompter->maxOffset());
    }

    // A line is 24 px by default, and the range is 1000 - 600 = 400. Five back from 200 gives 200
    // - 120 = 80; five forward from 380 would be 500 and is held at 400; one back from 0 stays at
    // 0.
    void lineStepsAreClampedAndSaved_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("lines");
        QTest::addColumn<double>("expected");
        QTest::newRow("back at the start") << 0.0 << -1.0 << 0.0;
        QTest::newRow("one forward") << 0.0 << 1.0 << 24.0;
        QTest::newRow("five back") << 200.0 << -5.0 << 80.0;
        QTest::newRow("five near the end") << 380.0 << 5.0 << 400.0;
    }

    void lineStepsAreClampedAndSaved()
    {
        QFETCH(double, start);
        QFETCH(double, lines);
        QFETCH(double, expected);
        Fixture f;
        sized(f, 1000);
        f.teleprompter->updateScrollOffset(start);
        f.teleprompter->stepLines(lines);
        QCOMPARE(f.teleprompter->scrollOffset(), expected);
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), expected);
    }

    void aFontChangeStepsByTheNewLineHeight()
    {
        Fixture f;
        sized(f, 5000);
        f.teleprompter->measureLineHeight(QStringLiteral("1.5"), 40);
        // One line is now 1.5 * 40 = 60 px, in place of the default 24.
        f.teleprompter->stepLines(1);
        QCOMPARE(f.teleprompter->scrollOffset(), 60.0);
    }

    void aSpeedChangeAppliesOnTheNextFrameWithoutAJump()
    {
        Fixture f;
        sized(f, 100000);
        f.teleprompter->play();
        f.frames.frame(100);
        const double before = f.teleprompter->scrollOffset();
        // The next 100 ms at 200 px/s must add exactly 20 px. A larger step would mean that the
        // new speed was also applied to time already played.
        f.teleprompter->updateSpeed(200);
        f.frames.frame(100);
        QCOMPARE(f.teleprompter->scrollOffset() - before, 20.0);
    }

    void manualScrollIsTakenOverOnlyWhilePaused()
    {
        Fixture f;
        sized(f, 2000);
        // While paused, the 5000 is limited to the range 2000 - 600 = 1400, and saved. The call
        // during playback below has to be ignored, or the jump to 900 would show.
        f.teleprompter->syncScrollFromDOM(5000);
        QCOMPARE(f.teleprompter->scrollOffset(), 1400.0);
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), 1400.0);
        f.teleprompter->updateScrollOffset(100);
        f.teleprompter->play();
        f.teleprompter->syncScrollFromDOM(900);
        QVERIFY(f.teleprompter->scrollOffset() < 101);
    }
};

// Checks that clearing removes user data from the files and from the live stores, and that
// resetting settings is a smaller step.
class TestDataManagement : public QObject
{
    Q_OBJECT
private slots:
    void clearingEmptiesBothCopiesAndKeepsTheLanguage()
    {
        Fixture f;
        // The language choice shares the backup file with the storage layer's copies.
        LocalStore mirror(f.dir.filePath(StorageBackend::mirrorFileName()));
        mirror.setItem(QStringLiteral("vellumora-language"), QStringLiteral("de-DE"));
        I18nStore i18n(*f.translator, false);
        FileStore files(nullptr);
        Router router(Router::routeTable());
        DataManagement data({*f.storage, *f.prefs, i18n, *f.teleprompter, files, router});

        f.teleprompter->setContent(QStringLiteral("# Mine"));
        f.prefs->setFontSizePx(80);
        f.prefs->save();
        files.setFileHandle(QString(), QStringLiteral("talk.md"));
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(5000);
        // Clearing starts while the text is moving and away from the top. The running loop has to
        // be stopped, and the pause that saves a position must not leave one behind after the data
        // is gone.
        f.teleprompter->play();
        for (int i = 0; i < 30; ++i)
            f.frames.frame();
        QVERIFY(f.teleprompter->scrollOffset() > 0);

        QSignalSpy reload(&router, &Router::reloadRequested);
        QSignalSpy cleared(&data, &DataManagement::dataCleared);
        data.clearAllData();
        // Clearing ends later and announces itself with dataCleared, so the files are examined
        // after that signal.
        QVERIFY(QTest::qWaitFor([&] { return cleared.count() == 1; }, 5000));
        QCOMPARE(reload.count(), 1);

        for (const QString &key : {QStringLiteral("preferences"), QStringLiteral("vellumora:content"), QStringLiteral("vellumora:scrollPosition")}) {
            QVERIFY2(!f.stored(key).has_value(), qPrintable(key));
            // The mirror is also read directly, because a copy left there could be taken as the
            // good one and restored at a later start.
            QVERIFY2(!mirror.getItem(key).has_value(), qPrintable(key));
        }
        QCOMPARE(mirror.getItem(QStringLiteral("vellumora-language")), std::optional<QString>(QStringLiteral("de-DE")));
        QVERIFY(!f.teleprompter->isPlaying());
        QVERIFY(f.teleprompter->contentRaw().isEmpty());
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QCOMPARE(f.prefs->fontSizePx(), 24.0);
        QVERIFY(!files.hasCurrentFile());
    }

    void resettingSettingsSavesTheDefaultsAtOnce()
    {
        Fixture f;
        I18nStore i18n(*f.translator, false);
        FileStore files(nullptr);
        Router router(Router::routeTable());
        DataManagement data({*f.storage, *f.prefs, i18n, *f.teleprompter, files, router});
        f.prefs->setMirrorH(true);
        f.prefs->save();
        QSignalSpy reload(&router, &Router::reloadRequested);
        // The defaults are in the files without a separate save(), unlike after
        // PrefsStore::reset() alone. Language detection is switched back on, and no reload is
        // requested, whereas clearing all data asks for one.
        data.resetSettings();
        QVERIFY(!f.prefs->mirrorH());
        QVERIFY(i18n.isAutoDetect());
        QVERIFY(f.stored(QStringLiteral("preferences"))->contains(json("'mirrorH':false")));
        QCOMPARE(reload.count(), 0);
    }
};

// Four test classes share this program, so it has its own main() in place of Qt's macro. The
// application object comes first because asynchronous saves need an event loop. Each qExec()
// returns its number of failures, and combining them with OR gives a status that is nonzero if any
// class failed, but is not a count.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestPrefsStore prefs;
        status |= QTest::qExec(&prefs, argc, argv);
    }
    {
        TestTeleprompterStore teleprompter;
        status |= QTest::qExec(&teleprompter, argc, argv);
    }
    {
        TestScrollEngine scrolling;
        status |= QTest::qExec(&scrolling, argc, argv);
    }
    {
        TestDataManagement data;
        status |= QTest::qExec(&data, argc, argv);
    }
    return status;
}

#include "test_stores.moc"
