/*
 * Exercises a TeleprompterStore through a Fixture: how a script is rendered, saved and restored,
 * how its offset follows the sizes, and how playback and its countdown run. Saving and long
 * renders finish on later turns of the event loop, so many tests wait for a callback or retry a
 * comparison. A second theme is the mark that DisplayGuard keeps while a script is on its way to
 * the screen: setting a script leaves it, confirmShown() with the current markup removes it. The
 * crash tests put a mark and a crash record in place, call f.open() to begin another run on the
 * same storage, then startPage().
 */
#include "ui/store_fixture.h"

#include <QFile>
#include <QSignalSpy>

namespace {
// Differs from the packaged sample, so a test can tell which of the two texts is standing in for
// the script.
const QString kWelcome = QStringLiteral("# Welcome");

// What the teleprompter page does when it starts.
bool startPage(Fixture &f)
{
    bool done = false;
    // The sample may be considered only after initialize() has answered. Asked earlier, the store
    // would still be empty and a saved script would look like none.
    f.teleprompter->initialize([&] { f.teleprompter->showSampleWhenEmpty(QStringLiteral("en-US"), kWelcome, [&done] { done = true; }); });
    // False means the start did not finish within 5 s, so callers wrap this in QVERIFY.
    return QTest::qWaitFor([&done] { return done; }, 5000);
}

QString storedScript(Fixture &f)
{
    // Turns the stored JSON back into plain text. Nothing stored gives an empty string, the same
    // as an empty script.
    const std::optional<QByteArray> json = f.stored(QString::fromLatin1(TeleprompterStore::kContentKey));
    return json ? JsonNode::parse(*json)->toString() : QString();
}

// The last run crashed while showing its stored script.
void restartAfterCrashShowing(Fixture &f, const QString &script)
{
    // Script, mark and crash record must all be in place before f.open(), because the new run
    // reads them. Mark and record carry the same fingerprint, which is what gets the script held
    // back.
    f.store(QString::fromLatin1(TeleprompterStore::kContentKey), JsonNode::string(script).toJson());
    f.local.setItem(QString::fromLatin1(DisplayGuard::kShowingKey), DisplayGuard::fingerprint(script));
    QVERIFY(leaveCrashRecord(f.crashRecordPath(), DisplayGuard::fingerprint(script)));
    f.open();
}

QString packagedSample()
{
    QFile sample(QStringLiteral(":/vellumora/static/sample.md"));
    // An empty result means the resource could not be opened.
    return sample.open(QIODevice::ReadOnly) ? QString::fromUtf8(sample.readAll()) : QString();
}
} // namespace

// Tests that need a store build their own Fixture, so storage, marks and crash records are not
// shared between them or between the rows of one test.
class TestTeleprompterStore : public QObject
{
    Q_OBJECT
private slots:
    void setContentRendersSavesAndKeepsTheOffset()
    {
        Fixture f;
        bool saved = false;
        // A short script is rendered before setContent() returns, so the markup can be checked at
        // once; the callback comes later, when the text has been saved.
        f.teleprompter->setContent(QStringLiteral("# Title\n\nHello"), [&saved] { saved = true; });
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("teleprompter-padding-top")));
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("Hello")));
        QTRY_VERIFY(saved);
        // The script is stored as a JSON string, so its line breaks appear as escapes and the
        // quotes belong to the value.
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"# Title\\n\\nHello\""));
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QVERIFY(!f.teleprompter->isPlaying());
    }

    void anotherScriptStartsAtItsBeginningAnEditKeepsThePlace_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::addColumn<double>("newHeight");
        QTest::addColumn<double>("offset"); // once the new script is measured
        QTest::newRow("imported") << true << 8000.0 << 0.0;
        // The start is 3000 out of a maximum of 5000 - 1000 = 4000. With a height of 8000 the
        // maximum grows to 7000 and 3000 stays; with 2500 it shrinks to 1500 and the offset is
        // pulled back to that.
        QTest::newRow("edited, longer") << false << 8000.0 << 3000.0;
        QTest::newRow("edited, shorter") << false << 2500.0 << 1500.0;
    }

    void anotherScriptStartsAtItsBeginningAnEditKeepsThePlace()
    {
        QFETCH(bool, imported);
        QFETCH(double, newHeight);
        QFETCH(double, offset);
        Fixture f;
        f.teleprompter->setViewportHeight(1000);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->updateScrollOffset(3000);
        f.teleprompter->play();
        imported ? f.teleprompter->importContent(QStringLiteral("Another script")) : f.teleprompter->setContent(QStringLiteral("Edited"));
        // Opening another script stops playback, while an edit lets it run on.
        QCOMPARE(f.teleprompter->isPlaying(), !imported);
        // Playback is ended before measuring, so nothing but the new height can change the offset.
        f.teleprompter->pause();
        f.teleprompter->setContentHeight(newHeight);
        QCOMPARE(f.teleprompter->scrollOffset(), offset);
        // The return to the beginning is stored too; otherwise the next start would open the new
        // script at the old one's place.
        if (imported)
            QTRY_COMPARE(f.stored(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("0"));
        // Later sizes, a window resized for one, still leave the offset alone.
        f.teleprompter->setContentHeight(1200);
        // A height of 1200 allows a maximum of only 200, yet an offset of 1500 or 3000 stays. The
        // pull-back belongs to the first height after a change of script.
        QCOMPARE(f.teleprompter->scrollOffset(), offset);
    }

    void aCountdownCountsBeforePlaybackAndCanBeEnded_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("during"); // what the reader does while "2" shows
        QTest::addColumn<bool>("plays");
        QTest::newRow("no countdown plays at once") << 0 << "" << true;
        QTest::newRow("three seconds, then playing") << 3 << "" << true;
        QTest::newRow("toggle ends it") << 3 << "toggle" << false;
        QTest::newRow("pause ends it") << 3 << "pause" << false;
        QTest::newRow("cancel ends it") << 3 << "cancel" << false;
        // Had the second play started the countdown afresh, 3 would be shown twice.
        QTest::newRow("play again changes nothing") << 3 << "play" << true;
    }

    void aCountdownCountsBeforePlaybackAndCanBeEnded()
    {
        QFETCH(int, seconds);
        QFETCH(QString, during);
        QFETCH(bool, plays);
        Fixture f;
        f.teleprompter->setViewportHeight(1000);
        f.teleprompter->setContentHeight(5000);
        // The seconds come from a function, not a fixed number, so the store can ask for the
        // current setting.
        f.teleprompter->setCountdown([seconds] { return seconds; }, 20);
        QList<int> shown;
        // The reader's action runs inside the notification that shows 2, so the store must cope
        // with being stopped or played again in the middle of its own signal.
        connect(f.teleprompter.get(), &TeleprompterStore::countdownChanged, this, [&f, &shown, during] {
            shown << f.teleprompter->countdown();
            if (f.teleprompter->countdown() != 2)
                return;
            if (during == QLatin1String("toggle"))
                f.teleprompter->toggle();
            else if (during == QLatin1String("pause"))
                f.teleprompter->pause();
            else if (during == QLatin1String("cancel"))
                f.teleprompter->cancelCountdown();
            else if (during == QLatin1String("play"))
                f.teleprompter->play();
        });

        f.teleprompter->play();
        // With a countdown, play() does not start playback yet; without one it plays before
        // returning.
        QCOMPARE(f.teleprompter->isPlaying(), seconds == 0);
        // A countdown, whichever way it ends, ends by showing 0.
        if (seconds != 0)
            QTRY_VERIFY(!shown.isEmpty() && shown.last() == 0);
        QCOMPARE(f.teleprompter->isPlaying(), plays);
        QCOMPARE(f.teleprompter->countdown(), 0);
        // Left alone, three seconds show 3, 2, 1, 0. Ended while 2 shows, the 1 is skipped and 0
        // follows directly. With no countdown the signal is not sent at all.
        const QList<int> expected = seconds == 0 ? QList<int>{} : plays ? QList<int>{3, 2, 1, 0} : QList<int>{3, 2, 0};
        QCOMPARE(shown, expected);
    }

    void playingStoresThePlaceNowAndThen()
    {
        Fixture f;
        f.teleprompter->setViewportHeight(1000);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->play();
        f.teleprompter->updateScrollOffset(1234);
        // Two intervals leave room for one full period of the clock and for the write that follows
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(f.stored(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("1234"),
                                  TeleprompterStore::kPlayingPositionSaveMs * 2);
        // Paused, the place is stored where the pause happened and no more by the clock.
        f.teleprompter->pause();
        // Moving after the pause makes a late save visible: it would replace 1234 by 300.
        f.teleprompter->updateScrollOffset(300);
        // The wait is longer than one interval, so a clock still running would have fired by now.
        QTest::qWait(TeleprompterStore::kPlayingPositionSaveMs + 500);
        QCOMPARE(f.stored(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("1234"));
    }

    void theLaterOfTwoQuickSavesWins()
    {
        Fixture f;
        int saves = 0;
        // Both saves are started before the event loop turns, so the second is requested while the
        // first is unanswered.
        f.teleprompter->setContent(QStringLiteral("first"), [&saves] { ++saves; });
        f.teleprompter->setContent(QStringLiteral("second"), [&saves] { ++saves; });
        QCOMPARE(f.teleprompter->contentRaw(), QStringLiteral("second"));
        // The earlier save still gets its callback even though its text has been replaced; code
        // waiting for it would hang otherwise.
        QTRY_COMPARE(saves, 2);
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"second\""));
    }

    // A script of megabytes renders in the background while the one shown stays; of two
    // quick changes only the later shows, even when the earlier takes longer to render.
    // At the top of the script its beginning shows first; further down nothing moves until
    // the whole is ready.
    void aLongScriptRendersInTheBackground_data()
    {
        QTest::addColumn<double>("offset");
        // Tells whether a shortened first version is expected before the whole script.
        QTest::addColumn<bool>("beginningFirst");
        QTest::newRow("at the top") << 0.0 << true;
        QTest::newRow("further down") << 500.0 << false;
    }

    void aLongScriptRendersInTheBackground()
    {
        QFETCH(double, offset);
        QFETCH(bool, beginningFirst);
        Fixture f;
        f.teleprompter->setContent(QStringLiteral("short"));
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("short")));
        f.teleprompter->setViewportHeight(600);
        // With a viewport of 600 the maximum is 99400, so the offset of 500 is accepted as it is.
        f.teleprompter->setContentHeight(100000);
        f.teleprompter->updateScrollOffset(offset);
        QStringList shown;
        connect(f.teleprompter.get(), &TeleprompterStore::contentHtmlChanged, this, [&] { shown.append(f.teleprompter->contentHtml()); });
        // Eight characters repeated a quarter of the constant's number of times make about twice
        // kBackgroundRenderChars. The word "slow" identifies this script if it ever reaches the
        // screen.
        const QString slow = QStringLiteral("slow *a ").repeated(TeleprompterStore::kBackgroundRenderChars / 4);
        f.teleprompter->setContent(slow);
        // Right after the call the old markup is still there: the long script is not rendered
        // within setContent().
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("short")));
        // Thirteen characters a repeat make about 1.3 times the constant, long enough for the
        // background as well. The last words show when the whole script has arrived.
        const QString later
            = QStringLiteral("later words\n\n").repeated(TeleprompterStore::kBackgroundRenderChars / 10) + QStringLiteral("the end");
        f.teleprompter->setContent(later);
        QTRY_VERIFY(f.teleprompter->contentHtml().contains(QLatin1String("the end")));
        // Leaves time for a late result of the slow script to arrive, so the count below would
        // include it.
        QTest::qWait(200);
        // At the top there are two changes, the beginning and then the whole; further down there
        // is just the whole.
        QCOMPARE(shown.size(), beginningFirst ? 2 : 1);
        for (const QString &html : std::as_const(shown))
            QVERIFY(!html.contains(QLatin1String("slow")));
        if (beginningFirst) {
            QVERIFY(shown.first().size() < shown.last().size() / 2);
            // The beginning must match the start of the whole, or the text would jump when one
            // replaces the other. The comparison stops at the first closing paragraph tag, because
            // the shorter markup ends sooner.
            QVERIFY(shown.last().startsWith(shown.first().first(shown.first().indexOf(QLatin1String("</p>")))));
        }
        QCOMPARE(f.teleprompter->scrollOffset(), offset);
        // What is saved is the full script, not the beginning that was shown first.
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>(JsonNode::string(later).toJson()));
    }

    // The beginning of a long script on the screen is no proof the whole can be shown.
    void theMarkOutlivesTheBeginningOfALongScript()
    {
        Fixture f;
        // Seven characters repeated a sixth of the constant's number of times come to just over
        // kBackgroundRenderChars, so the beginning is shown separately.
        const QString script = QStringLiteral("words\n\n").repeated(TeleprompterStore::kBackgroundRenderChars / 6);
        // The whole may follow the beginning within one turn of the event loop: the beginning
        // is confirmed the moment it is on show.
        QString beginning;
        bool markKept = false;
        connect(f.teleprompter.get(), &TeleprompterStore::contentHtmlChanged, this, [&] {
            // Lets through the first notification for the beginning and skips the rest, so the
            // whole script is not confirmed here by mistake.
            if (!f.teleprompter->showingBeginning() || !beginning.isEmpty())
                return;
            beginning = f.teleprompter->contentHtml();
            f.teleprompter->confirmShown(beginning);
            // Read directly after the confirmation, before the whole script can replace the
            // beginning and leave a mark of its own.
            markKept = f.displayMark().has_value();
        });
        f.teleprompter->setContent(script);
        QTRY_VERIFY(!beginning.isEmpty());
        QVERIFY(beginning.size() < script.size());
        QVERIFY(markKept);
        QTRY_VERIFY(f.teleprompter->contentHtml() != beginning);
        // Confirming the complete markup is what finally removes the mark.
        f.teleprompter->confirmShown(f.teleprompter->contentHtml());
        QVERIFY(!f.displayMark());
    }

    void beginningOfAScriptEndsWithAParagraph_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("beginning");
        // Half the limit, so one paragraph fits with room to spare, two reach the limit and three
        // exceed it.
        const QString paragraph = QStringLiteral("x").repeated(TeleprompterStore::kBeginningChars / 2);
        // The limit falls inside the second block of text, so the cut goes back to the blank line
        // before it and leaves the first paragraph.
        QTest::newRow("at a blank line") << paragraph + "\n\n" + paragraph + paragraph << paragraph;
        // With no blank line in reach, a single line end serves instead.
        QTest::newRow("at a line end") << paragraph + "\n" + paragraph + paragraph << paragraph;
        // With no line end at all the text is cut at the limit, which is two of the three pieces.
        QTest::newRow("one long line") << paragraph.repeated(3) << paragraph.repeated(2);
        // A text below the limit is cut as well, at its last blank line: beginningOf() does not
        // return short scripts whole.
        QTest::newRow("short") << "a\n\nb"
                               << "a";
    }

    void beginningOfAScriptEndsWithAParagraph()
    {
        QFETCH(QString, raw);
        QFETCH(QString, beginning);
        QCOMPARE(TeleprompterStore::beginningOf(raw), beginning);
    }

    void initializeRestoresScriptAndClampedPosition()
    {
        Fixture f;
        f.store(QStringLiteral("vellumora:content"), "\"Saved script\"");
        f.store(QStringLiteral("vellumora:scrollPosition"), "250");
        // The sizes are known before the loading here. A content height of 800 in a viewport of
        // 600 allows 200 at most, so the stored 250 becomes 200, which is the end of the script
        // and 100 percent.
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

    void theSampleAppearsOnlyWithoutAScript_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("startsWith");
        // Spanish has a sample of its own; the German row shows that a language without one gets
        // the English text.
        QTest::newRow("nothing, Spanish") << QByteArray() << "es-ES"
                                          << "# Guión de Ejemplo para el Teleprompter";
        QTest::newRow("nothing, English") << QByteArray() << "en-US"
                                          << "# Sample Teleprompter Script";
        QTest::newRow("nothing, German") << QByteArray() << "de-DE"
                                         << "# Sample Teleprompter Script";
        // The value is two quote characters, a stored but empty script, unlike the rows above
        // where nothing is stored.
        QTest::newRow("empty text counts as none") << QByteArray("\"\"") << "en-US"
                                                   << "# Sample Teleprompter Script";
        QTest::newRow("saved script wins") << QByteArray("\"Mine\"") << "es-ES"
                                           << "Mine";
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
        f.teleprompter->initialize(
            [&] { f.teleprompter->showSampleWhenEmpty(language, QStringLiteral("welcome"), [&done] { done = true; }); });
        QTRY_VERIFY(done);
        QVERIFY2(f.teleprompter->contentRaw().startsWith(startsWith), qPrintable(f.teleprompter->contentRaw().left(60)));
        // The sample is saved before the callback comes, so the next start finds it as an ordinary
        // script.
        const QByteArray saved = *f.stored(QStringLiteral("vellumora:content"));
        QVERIFY(JsonNode::parse(saved)->toString().startsWith(startsWith));
    }

    // The last run ended while a script was on its way to the screen.
    void aStartHoldsBackOnlyTheStoredScriptThatStoppedTheProgram_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("marked"); // null: no mark was left
        QTest::addColumn<QString>("crashedShowing"); // null: no crash was recorded
        QTest::addColumn<bool>("heldBack");
        QTest::addColumn<QString>("shownStartsWith");
        // The one row that holds a script back: the stored script, the mark and the crash record
        // all agree. In each row below at least one of them is missing or names another text.
        QTest::newRow("the stored script was marked") << "# Crashes"
                                                      << "# Crashes"
                                                      << "# Crashes" << true << "# Sample Teleprompter Script";
        // A mark without a crash record means the run was ended from outside, which is not held
        // against the script.
        QTest::newRow("killed while showing it") << "# Killed"
                                                 << "# Killed" << QString() << false << "# Killed";
        QTest::newRow("a crash while showing another") << "# Mine"
                                                       << "# Mine"
                                                       << "# Other" << false << "# Mine";
        // The crash belongs to a text that was never saved, so the stored script is innocent and
        // shows.
        QTest::newRow("a script never stored was marked") << "# Mine"
                                                          << "# Unsaved"
                                                          << "# Unsaved" << false << "# Mine";
        QTest::newRow("no mark") << "# Mine" << QString() << QString() << false << "# Mine";
        QTest::newRow("a mark and nothing stored") << ""
                                                   << "# Unsaved"
                                                   << "# Unsaved" << false << "# Sample Teleprompter Script";
    }

    void aStartHoldsBackOnlyTheStoredScriptThatStoppedTheProgram()
    {
        QFETCH(QString, stored);
        QFETCH(QString, marked);
        QFETCH(QString, crashedShowing);
        QFETCH(bool, heldBack);
        QFETCH(QString, shownStartsWith);
        Fixture f;
        if (!stored.isEmpty())
            f.store(QString::fromLatin1(TeleprompterStore::kContentKey), JsonNode::string(stored).toJson());
        f.store(QString::fromLatin1(TeleprompterStore::kScrollPositionKey), "40");
        if (!marked.isNull())
            f.local.setItem(QString::fromLatin1(DisplayGuard::kShowingKey), DisplayGuard::fingerprint(marked));
        if (!crashedShowing.isNull())
            QVERIFY(leaveCrashRecord(f.crashRecordPath(), DisplayGuard::fingerprint(crashedShowing)));
        // Opens the new run after the storage has been prepared. The sizes and the spy come next,
        // so they are in place before the start they observe.
        f.open();
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(5000);
        QSignalSpy told(f.teleprompter.get(), &TeleprompterStore::scriptHeldBack);

        QVERIFY(startPage(f));
        QVERIFY2(f.teleprompter->contentRaw().startsWith(shownStartsWith), qPrintable(f.teleprompter->contentRaw().left(40)));
        QCOMPARE(f.teleprompter->heldBackScript(), heldBack ? stored : QString());
        QCOMPARE(told.count(), heldBack ? 1 : 0);
        if (heldBack) {
            // The signal carries the length of the held-back script, not its text.
            QCOMPARE(told.first().first().value<qsizetype>(), stored.size());
            QCOMPARE(f.teleprompter->scriptForEditing(), stored);
            // The stand-in starts at its top, not at the held-back script's place.
            QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        }
        // Nothing is stored over a held-back script; otherwise the start is as ever.
        QCOMPARE(storedScript(f), stored.isEmpty() ? f.teleprompter->contentRaw() : stored);
        // The crashed run's mark has made way for the mark of what is shown now.
        QCOMPARE(f.displayMark(), std::optional(DisplayGuard::fingerprint(f.teleprompter->contentRaw())));
    }

    // No start may fail the same way twice: every text shown instead is guarded as well.
    void eachStandInThatStopsTheProgramGivesWayToTheNext()
    {
        Fixture f;
        restartAfterCrashShowing(f, QStringLiteral("# Crashes"));
        // The sample is now shown but not confirmed, so its mark is still there when the next line
        // crashes the run.
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->contentRaw(), packagedSample());

        f.crashAndRestart();
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->contentRaw(), kWelcome);
        // The held-back script is remembered over the second crash, although that crash was caused
        // by the sample.
        QCOMPARE(f.teleprompter->heldBackScript(), QStringLiteral("# Crashes"));

        // Drawn and ended cleanly: the sample that stopped the program stays passed over.
        f.teleprompter->confirmShown(f.teleprompter->contentHtml());
        f.open();
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->contentRaw(), kWelcome);

        // The welcome text has now failed too, which leaves the empty script as the last resort.
        f.crashAndRestart();
        QVERIFY(startPage(f));
        QVERIFY(f.teleprompter->contentRaw().isEmpty());
        // Even the empty script renders the padding, so the page has markup to show.
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("teleprompter-padding-top")));
        QCOMPARE(storedScript(f), QStringLiteral("# Crashes"));
    }

    // Asked for anyway, the held-back script shows at its own place and is forgiven.
    void theHeldBackScriptShowsWhenAskedFor()
    {
        Fixture f;
        const QString script = QStringLiteral("# Crashes\n\n") + QStringLiteral("A line of the talk.\n\n").repeated(200);
        f.store(QString::fromLatin1(TeleprompterStore::kScrollPositionKey), "40");
        restartAfterCrashShowing(f, script);
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(5000);
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->heldBackScript(), script);
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);

        // The script and its markup are swapped in before the call returns; its place follows
        // below.
        f.teleprompter->showHeldBack();
        QVERIFY(f.teleprompter->heldBackScript().isEmpty());
        QCOMPARE(f.teleprompter->contentRaw(), script);
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("A line of the talk.")));
        // The height is reported again for the new markup, as after a fresh layout. With a maximum
        // of 5000 - 600 = 4400 the stored 40 fits unchanged.
        f.teleprompter->setContentHeight(5000);
        QTRY_COMPARE(f.teleprompter->scrollOffset(), 40.0);
        QCOMPARE(storedScript(f), script);

        // Drawn and ended cleanly, it is the script of the next start like any other.
        f.teleprompter->confirmShown(f.teleprompter->contentHtml());
        f.open();
        // The spy is made after f.open(), so it watches the store of the new run and not the
        // previous one.
        QSignalSpy told(f.teleprompter.get(), &TeleprompterStore::scriptHeldBack);
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->contentRaw(), script);
        QCOMPARE(told.count(), 0);

        // Nothing held back: asking changes nothing.
        f.teleprompter->showHeldBack();
        QCOMPARE(f.teleprompter->contentRaw(), script);
    }

    void openingAScriptEndsTheHoldBack_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("opened");
        // Saving the very text that crashed is allowed: the choice of the user counts, not whether
        // the text has changed.
        QTest::newRow("the editor saves the held-back script") << false << "# Crashes";
        QTest::newRow("another file is opened") << true << "# Other";
    }

    void openingAScriptEndsTheHoldBack()
    {
        QFETCH(bool, imported);
        QFETCH(QString, opened);
        Fixture f;
        restartAfterCrashShowing(f, QStringLiteral("# Crashes"));
        QVERIFY(startPage(f));
        // Makes sure there is a hold-back to end; without it the checks below would prove nothing.
        QVERIFY(!f.teleprompter->heldBackScript().isEmpty());

        bool saved = false;
        imported ? f.teleprompter->importContent(opened, [&saved] { saved = true; })
                 : f.teleprompter->setContent(opened, [&saved] { saved = true; });
        QTRY_VERIFY(saved);
        QVERIFY(f.teleprompter->heldBackScript().isEmpty());
        QCOMPARE(f.teleprompter->contentRaw(), opened);
        // With the hold-back over, the editor gets the same text that is on the screen.
        QCOMPARE(f.teleprompter->scriptForEditing(), opened);
        QCOMPARE(storedScript(f), opened);

        // Chosen on purpose, it gets another chance at the next start.
        f.teleprompter->confirmShown(f.teleprompter->contentHtml());
        f.open();
        QSignalSpy told(f.teleprompter.get(), &TeleprompterStore::scriptHeldBack);
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->contentRaw(), opened);
        QCOMPARE(told.count(), 0);
    }

    void theMarkLastsFromRenderingUntilTheFirstFrame()
    {
        Fixture f;
        f.teleprompter->setContent(QStringLiteral("# One"));
        // The mark is there as soon as setContent() returns, before anything is drawn. It is the
        // fingerprint of the raw script, not of its markup.
        QCOMPARE(f.displayMark(), std::optional(DisplayGuard::fingerprint(QStringLiteral("# One"))));
        // A frame of the markup shown before does not count.
        f.teleprompter->confirmShown(QStringLiteral("<p>earlier</p>"));
        // Frames can arrive late. If one for the old markup removed the mark, a crash while
        // drawing the new script would go unnoticed.
        QVERIFY(f.displayMark());
        f.teleprompter->confirmShown(f.teleprompter->contentHtml());
        QVERIFY(!f.displayMark());
        // The same markup again has nothing new to draw.
        f.teleprompter->setContent(QStringLiteral("# One"));
        // A mark set here would stay, since unchanged markup causes no new frame to confirm it.
        QVERIFY(!f.displayMark());
        // An end without a crash is no reason to hold the script back.
        f.teleprompter->setContent(QStringLiteral("# Two"));
        QVERIFY(f.displayMark());
        f.open();
        // The mark is already gone after f.open(), before the page starts to load its script.
        QVERIFY(!f.displayMark());
        QVERIFY(startPage(f));
        QCOMPARE(f.teleprompter->contentRaw(), QStringLiteral("# Two"));
    }

    void lineHeightIsMeasuredFromTheComputedStyle_data()
    {
        QTest::addColumn<QString>("lineHeight");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("expected");
        // Traced by row: "normal" counts as 1.2 times the font size, 40 x 1.2 = 48; a pixel value
        // is taken as it is; a bare number is a factor, 30 x 1.5 = 45.
        QTest::newRow("normal") << "normal" << 40.0 << 48.0;
        QTest::newRow("pixels") << "67.2px" << 48.0 << 67.2;
        QTest::newRow("factor") << "1.5" << 30.0 << 45.0;
        // Unreadable text changes nothing, so the new store's initial 24 remains. Treated like
        // "normal" it would have been 36.
        QTest::newRow("garbage keeps the last") << "tall" << 30.0 << 24.0;
    }

    void lineHeightIsMeasuredFromTheComputedStyle()
    {
        QFETCH(QString, lineHeight);
        QFETCH(double, fontSize);
        QFETCH(double, expected);
        Fixture f;
        f.teleprompter->measureLineHeight(lineHeight, fontSize);
        // QCOMPARE compares doubles with a small tolerance, so 67.2 need not match to the last
        // bit.
        QCOMPARE(f.teleprompter->lineHeightPx(), expected);
    }

    void sizesDoNotMoveTheOffset()
    {
        Fixture f;
        // Before any size is known the maximum is 0, and the progress must come out as 0 instead
        // of a division by zero.
        QCOMPARE(f.teleprompter->maxOffset(), 0.0);
        QCOMPARE(f.teleprompter->scrollProgress(), 0.0);
        // The content height arrives before the viewport height. The order must not matter: the
        // maximum ends at 5000 - 1000 = 4000 and the offset stays at 0.
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->setViewportHeight(1000);
        QCOMPARE(f.teleprompter->maxOffset(), 4000.0);
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QVERIFY(f.teleprompter->canScrollDown());
        QVERIFY(!f.teleprompter->canScrollUp());
    }
};

// Runs the tests under a QCoreApplication, which is enough for the timers and waits used here and
// needs no display.
QTEST_GUILESS_MAIN(TestTeleprompterStore)
#include "test_teleprompter_store.moc"
