#include "prompter/touch_gesture.h"

#include <QTest>

using namespace vellumora::ui;

class TestTouchGesture : public QObject
{
    Q_OBJECT
    qint64 m_now = 10'000;

    // Keeps the names of the signals the gesture gives, in order.
    void record(TouchGesture &gesture, QStringList &names)
    {
        connect(&gesture, &TouchGesture::tap, this, [&names] { names << QStringLiteral("tap"); });
        connect(&gesture, &TouchGesture::swipeUp, this, [&names] { names << QStringLiteral("swipeUp"); });
        connect(&gesture, &TouchGesture::swipeDown, this, [&names] { names << QStringLiteral("swipeDown"); });
        connect(&gesture, &TouchGesture::pressHold, this, [&names] { names << QStringLiteral("pressHold"); });
    }

private slots:
    // The finger goes down at y = 400, passes the path (offsets from there, the last where it
    // lifts) and lifts after the time held.
    void oneTouchMeansOneThing_data()
    {
        QTest::addColumn<QList<double>>("path");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("a touch that stays") << QList<double>{} << 0 << "tap";
        QTest::newRow("a short touch that wobbles") << QList<double>{10, -12, 5} << 120 << "tap";
        QTest::newRow("50 px quickly, not past the threshold") << QList<double>{50} << 0 << "tap";
        QTest::newRow("down past the threshold") << QList<double>{30, 51} << 0 << "swipeDown";
        QTest::newRow("up past the threshold") << QList<double>{-80} << 200 << "swipeUp";
        QTest::newRow("held still for 500 ms") << QList<double>{} << 500 << "pressHold";
        QTest::newRow("held still for 499 ms") << QList<double>{} << 499 << "tap";
        QTest::newRow("held with a wobble under 50 px") << QList<double>{-49} << 800 << "pressHold";
        QTest::newRow("held with exactly 50 px") << QList<double>{50} << 800 << "tap";
        QTest::newRow("a slow drag is a swipe, not a hold") << QList<double>{120} << 900 << "swipeDown";
        QTest::newRow("out and back again: where it lifts counts") << QList<double>{90, 0} << 0 << "tap";
        QTest::newRow("down, then up past the start") << QList<double>{90, -60} << 0 << "swipeUp";
    }

    void oneTouchMeansOneThing()
    {
        QFETCH(QList<double>, path);
        QFETCH(int, heldMs);
        QFETCH(QString, meaning);
        TouchGesture gesture([this] { return m_now; });
        QStringList names;
        record(gesture, names);
        gesture.press(400);
        for (const double offset : path)
            gesture.move(400 + offset);
        m_now += heldMs;
        QVERIFY(names.isEmpty());
        gesture.release();
        QCOMPARE(names, QStringList{meaning});
    }

    // Each touch starts its own count: a long first touch makes no hold of a quick second,
    // a far first one no swipe of it, and moves without a finger down are nobody's.
    void touchesAreIndependent()
    {
        TouchGesture gesture([this] { return m_now; });
        QStringList names;
        record(gesture, names);
        gesture.release();
        gesture.move(900);
        QVERIFY(names.isEmpty());

        gesture.press(100);
        gesture.move(300);
        m_now += 700;
        gesture.release();
        gesture.press(300);
        m_now += 10;
        gesture.release();
        gesture.release();
        QCOMPARE(names, (QStringList{QStringLiteral("swipeDown"), QStringLiteral("tap")}));
    }
};

QTEST_GUILESS_MAIN(TestTouchGesture)
#include "test_touch_gesture.moc"
