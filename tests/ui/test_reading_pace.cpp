// The reader's pace in words a minute against the scroll speed in pixels a second, over the
// measured scroll range of the script on show.
#include "prompter/reading_pace.h"
#include "prompter/reading_time.h"
#include "ui/page_fixture.h"

#include <QSignalSpy>

namespace {
// A script of exactly `words` spoken words.
QString scriptOf(int words)
{
    QStringList list;
    for (int i = 0; i < words; ++i)
        list.append(QStringLiteral("word"));
    return list.join(QLatin1Char(' '));
}

// The fixture's page with a 930-word script over 4400 pixels of scroll range.
struct Rig : PageFixture
{
    Rig()
    {
        teleprompter->setContent(scriptOf(930));
        teleprompter->setViewportHeight(600);
        teleprompter->setContentHeight(5000);
    }

    // Pixels the scroller covers in one second of playback.
    double scrolledInASecond()
    {
        teleprompter->toHome();
        teleprompter->play();
        frames.frame(16);
        const double before = teleprompter->scrollOffset();
        frames.frame(1000);
        const double moved = teleprompter->scrollOffset() - before;
        teleprompter->pause();
        return moved;
    }
};

constexpr double kRange = 4400;
} // namespace

class TestReadingPace : public QObject
{
    Q_OBJECT
private slots:
    void pixelsPerSecondGiveAPaceThatFollowsTheLayout()
    {
        Rig rig;
        QCOMPARE(rig.pace->words(), 930);
        QCOMPARE(rig.pace->pixelsPerSecond(), 50.0);
        // 930 words over 4400 px at 50 px/s: 88 s, so about 634 words a minute.
        QCOMPARE(rig.pace->wordsPerMinute(), qRound(50 * 60 * 930 / kRange));
        QCOMPARE(rig.scrolledInASecond(), 50.0);

        // A larger font: the same pixels a second read fewer words.
        rig.teleprompter->setContentHeight(600 + 2 * kRange);
        QCOMPARE(rig.pace->pixelsPerSecond(), 50.0);
        QCOMPARE(rig.pace->wordsPerMinute(), qRound(50 * 60 * 930 / (2 * kRange)));
    }

    void wordsAMinuteKeepTheirPaceWhenTheLayoutChanges_data()
    {
        QTest::addColumn<double>("range");
        QTest::newRow("as measured") << kRange;
        QTest::newRow("twice the font") << 4 * kRange;
        QTest::newRow("a wider window") << kRange * 0.7;
    }

    void wordsAMinuteKeepTheirPaceWhenTheLayoutChanges()
    {
        QFETCH(double, range);
        Rig rig;
        rig.prefs->setSpeedUnit(QStringLiteral("wordsPerMinute"));
        rig.prefs->setSpeedWpm(150);
        QSignalSpy speed(rig.pace.get(), &ReadingPace::pixelsPerSecondChanged);
        rig.teleprompter->setContentHeight(600 + range);
        QCOMPARE(speed.count(), range == kRange ? 0 : 1);
        const double pixelsPerSecond = 150.0 / 60 * range / 930;
        QCOMPARE(rig.pace->pixelsPerSecond(), pixelsPerSecond);
        QCOMPARE(rig.pace->wordsPerMinute(), 150);
        QCOMPARE(rig.scrolledInASecond(), pixelsPerSecond);

        // The whole script takes its words' time at the pace, in the toolbar as in the editor.
        rig.teleprompter->toHome();
        ReadingTime time;
        time.follow(*rig.teleprompter, *rig.pace);
        QCOMPARE(time.secondsLeft(), 372);
        QCOMPARE(rig.pace->secondsFor(930), 372);
        QCOMPARE(rig.pace->readingTimeFor(930), QStringLiteral("6:12"));
        rig.teleprompter->updateScrollOffset(range / 2);
        QCOMPARE(time.secondsLeft(), 186);
    }

    // The editor hands back a new version of the script; the import dialog another script.
    void elapsedTimeOutlivesANewVersionButNotAnotherScript()
    {
        Rig rig;
        qint64 now = 0;
        ReadingTime time{[&now] { return now; }};
        time.follow(*rig.teleprompter, *rig.pace);
        rig.teleprompter->play();
        QVERIFY(time.playing());
        rig.frames.frame(16);
        rig.frames.frame(1000);
        now += 5000;
        rig.teleprompter->pause();
        QCOMPARE(time.elapsedSeconds(), 5);
        QCOMPARE(time.offset(), rig.teleprompter->scrollOffset());
        QVERIFY(time.offset() > 0);

        rig.teleprompter->setContent(scriptOf(931));
        QCOMPARE(time.elapsedSeconds(), 5);
        rig.teleprompter->importContent(scriptOf(10));
        QCOMPARE(time.elapsedSeconds(), 0);
    }

    // The pace is the text's: the lead-in before the first line reaches the reading line, and
    // the last lines that never reach it, take no words.
    void theTimeLeftIsTheTextStillToPassTheReadingLine_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("height");
        QTest::newRow("all of it passes") << 300.0 << 3000.0;
        QTest::newRow("the last lines stay below") << 300.0 << 4300.0;
    }

    void theTimeLeftIsTheTextStillToPassTheReadingLine()
    {
        QFETCH(double, start);
        QFETCH(double, height);
        const double span = height;
        Rig rig;
        rig.prefs->setSpeedUnit(QStringLiteral("wordsPerMinute"));
        rig.teleprompter->setTextSpan(start, height);
        QCOMPARE(rig.teleprompter->readingSpan(), span);
        QCOMPARE(rig.pace->pixelsPerSecond(), 150.0 / 60 * span / 930);
        ReadingTime time;
        time.follow(*rig.teleprompter, *rig.pace);
        rig.teleprompter->toHome();
        QCOMPARE(time.secondsLeft(), 372);
        QCOMPARE(rig.pace->secondsLeftAt(start / 2), 372);
        rig.teleprompter->updateScrollOffset(start + span / 2);
        QCOMPARE(time.secondsLeft(), 186);
        QCOMPARE(time.progress(), 0.5);
        // The scroller's end is the text's, whether or not its last lines met the line.
        QCOMPARE(rig.pace->secondsLeftAt(rig.teleprompter->maxOffset() - 1),
                 int(std::ceil(std::max(0.0, start + span - kRange + 1) / rig.pace->pixelsPerSecond() - 1e-6)));
        QCOMPARE(rig.pace->secondsLeftAt(rig.teleprompter->maxOffset()), 0);
    }

    void withoutWordsOrLayoutThePixelSpeedStandsIn()
    {
        PageFixture page;
        page.prefs->setSpeedUnit(QStringLiteral("wordsPerMinute"));
        page.teleprompter->setContent(QStringLiteral("---\n\n***"));
        QCOMPARE(page.pace->words(), 0);
        QCOMPARE(page.pace->pixelsPerSecond(), page.prefs->speedPxPerSec());
        page.prefs->setSpeedUnit(QStringLiteral("pxPerSec"));
        QCOMPARE(page.pace->wordsPerMinute(), 0);
        // Reading times then use a lectern's pace.
        QCOMPARE(page.pace->timedPace(), 150);
        QCOMPARE(page.pace->secondsFor(300), 120);
    }

    void aTargetDurationGivesThePaceItNeeds_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("pace");
        QTest::addColumn<double>("speedWpm"); // after "use this pace"
        QTest::newRow("none") << 0.0 << 0 << 150.0;
        QTest::newRow("six minutes twelve") << 372.0 << 150 << 150.0;
        QTest::newRow("ten minutes") << 600.0 << 93 << 93.0;
        QTest::newRow("faster than any reader") << 60.0 << 930 << 300.0;
        QTest::newRow("an hour") << 3600.0 << 16 << 40.0;
    }

    void aTargetDurationGivesThePaceItNeeds()
    {
        QFETCH(double, target);
        QFETCH(int, pace);
        QFETCH(double, speedWpm);
        Rig rig;
        rig.prefs->setTargetDurationSec(target);
        QCOMPARE(rig.pace->targetWordsPerMinute(), pace);
        rig.pace->useTargetPace();
        QCOMPARE(rig.prefs->speedInWords(), pace > 0);
        QCOMPARE(rig.prefs->speedWpm(), speedWpm);
        if (pace > 0) {
            const std::optional<JsonNode> saved = JsonNode::parse(*rig.stored(QStringLiteral("preferences")));
            QCOMPARE(saved->find("speedUnit")->toString(), QStringLiteral("wordsPerMinute"));
            QCOMPARE(saved->find("speedWpm")->toNumber(), speedWpm);
        }
        // Another script has another number of words, so another pace for the same time.
        rig.teleprompter->setContent(scriptOf(465));
        QCOMPARE(rig.pace->targetWordsPerMinute(), target > 0 ? qRound(465 * 60 / target) : 0);
    }

    void changingTheUnitKeepsTheSpeed()
    {
        Rig rig;
        const int pace = rig.pace->wordsPerMinute();
        rig.pace->chooseUnit(QStringLiteral("wordsPerMinute"));
        QVERIFY(rig.prefs->speedInWords());
        QCOMPARE(rig.prefs->speedWpm(), double(qBound(40, pace, 300)));

        rig.prefs->setSpeedWpm(150);
        rig.pace->chooseUnit(QStringLiteral("pxPerSec"));
        QVERIFY(!rig.prefs->speedInWords());
        QCOMPARE(rig.prefs->speedPxPerSec(), std::round(150.0 / 60 * kRange / 930));
        rig.pace->chooseUnit(QStringLiteral("furlongsPerFortnight"));
        QVERIFY(!rig.prefs->speedInWords());
    }

    // What knows only pixels a second (remotes, a fader) still sets the speed it asks for.
    void aSpeedInPixelsIsKeptInTheChosenUnit_data()
    {
        QTest::addColumn<bool>("inWords");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("pixelsPerSecond");
        QTest::newRow("pixels") << false << 80.0 << 80.0;
        QTest::newRow("pixels past the limit") << false << 500.0 << 200.0;
        // 930 words over 4400 px: 10 px/s are 127 words a minute.
        QTest::newRow("words") << true << 10.0 << 127.0 / 60 * kRange / 930;
        QTest::newRow("words past the limit") << true << 100.0 << 300.0 / 60 * kRange / 930;
    }

    void aSpeedInPixelsIsKeptInTheChosenUnit()
    {
        QFETCH(bool, inWords);
        QFETCH(double, asked);
        QFETCH(double, pixelsPerSecond);
        Rig rig;
        if (inWords)
            rig.prefs->setSpeedUnit(QStringLiteral("wordsPerMinute"));
        rig.pace->setPixelsPerSecond(asked);
        QCOMPARE(rig.pace->pixelsPerSecond(), pixelsPerSecond);
        QVERIFY(rig.stored(QStringLiteral("preferences")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestReadingPace)
#include "test_reading_pace.moc"
