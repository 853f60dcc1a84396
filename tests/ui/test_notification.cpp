/*
 * Drives the notification service with a clock that moves only when a test advances it, so no test
 * waits in real time. A new entry becomes current and covers the older ones. A hidden or expired
 * entry stops being current at once but stays listed until kRemovalDelayMs has passed, and only
 * then can the one below return. Each test creates the scheduler before the service that uses it,
 * so the scheduler is destroyed last.
 */
#include "fakes/manual_scheduler.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "core/notification.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// Turns "nothing is current" into 0, so tests can compare ids without touching a null pointer. No
// real id is 0: idsGrowAndAreNeverReused requires the first one to be greater than 0.
int currentId(const Notification &service)
{
    const NotificationEntry *entry = service.current();
    return entry ? entry->id : 0;
}
} // namespace

class TestNotification : public QObject
{
    Q_OBJECT
private slots:
    void typedShortcutsUseTheirDefaults_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("timeout");
        QTest::newRow("error") << 0 << "error" << 7000;
        QTest::newRow("success") << 1 << "success" << 4000;
        QTest::newRow("warning") << 2 << "warning" << 5000;
        QTest::newRow("info") << 3 << "info" << 5000;
        QTest::newRow("show") << 4 << "info" << 5000;
    }

    // Walks each entry through its three stages. For the error row the id is still current at 6999
    // ms, nothing is current at 7000 ms, and the list is empty once kRemovalDelayMs more has
    // passed.
    void typedShortcutsUseTheirDefaults()
    {
        QFETCH(int, which);
        QFETCH(QString, type);
        QFETCH(int, timeout);
        ManualScheduler clock;
        Notification service(clock);
        const QString text = QStringLiteral("hello");
        // The numbers are those of the data rows; 4 falls through to plain show(), which must act
        // like an info message.
        const int id = which == 0   ? service.showError(text)
                       : which == 1 ? service.showSuccess(text)
                       : which == 2 ? service.showWarning(text)
                       : which == 3 ? service.showInfo(text)
                                    : service.show(text);
        QCOMPARE(service.current()->id, id);
        QCOMPARE(service.current()->type, type);
        QCOMPARE(service.current()->timeout, timeout);
        clock.advance(timeout - 1);
        QCOMPARE(currentId(service), id);
        clock.advance(1);
        QCOMPARE(currentId(service), 0);
        clock.advance(Notification::kRemovalDelayMs);
        QVERIFY(service.entries().isEmpty());
    }

    void idsGrowAndAreNeverReused()
    {
        ManualScheduler clock;
        int last = 0;
        // The second round uses a new service while last carries over, so the ids must keep
        // growing across instances and clearAll(), not just within one service.
        for (int round = 0; round < 2; ++round) {
            Notification service(clock);
            for (int i = 0; i < 3; ++i) {
                const int id = service.showInfo(QStringLiteral("n"));
                QVERIFY(id > last);
                last = id;
            }
            service.clearAll();
        }
    }

    // A covered entry's time keeps running. The first entry is shown at 0 for 5000 ms, covered at
    // 1000 and uncovered again after the second is hidden at 2000, yet it still expires at 5000.
    void aDisplacedEntryReturnsForWhatRemainsOfItsTime()
    {
        ManualScheduler clock;
        Notification service(clock);
        QSignalSpy changes(&service, &Notification::changed);
        const int first = service.show(QStringLiteral("first"), {{"timeout", 5000}});
        clock.advance(1000);
        const int second = service.showSuccess(QStringLiteral("second"));
        QCOMPARE(currentId(service), second);
        QCOMPARE(service.entries().size(), 2);

        clock.advance(1000);
        service.hideCurrent();
        // The hidden entry is still listed here, so the one below has to wait and nothing is
        // current.
        QCOMPARE(currentId(service), 0);
        clock.advance(Notification::kRemovalDelayMs);
        QCOMPARE(currentId(service), first);
        QCOMPARE(service.entries().size(), 1);
        // Two shows, one hide and one removal make four; more signals than that are accepted.
        QVERIFY(changes.count() >= 4);

        // Brings the clock to 4999 whatever the removal delay is, so the next millisecond is the
        // first entry's deadline.
        clock.advance(5000 - clock.now() - 1);
        QCOMPARE(currentId(service), first);
        clock.advance(1);
        QCOMPARE(currentId(service), 0);
    }

    // The same text twice in a row is one banner; closing it does not bring back the copy.
    void theSameTextTwiceIsOneBanner()
    {
        ManualScheduler clock;
        Notification service(clock);
        const int other = service.showInfo(QStringLiteral("Saved"));
        service.showError(QStringLiteral("Failed to load file list."));
        const int second = service.showError(QStringLiteral("Failed to load file list."));
        QCOMPARE(currentId(service), second);
        QCOMPARE(service.entries().size(), 2);
        service.hideCurrent();
        clock.advance(Notification::kRemovalDelayMs);
        QCOMPARE(currentId(service), other);
        // Another type is another banner.
        service.showInfo(QStringLiteral("Failed to load file list."));
        service.showError(QStringLiteral("Failed to load file list."));
        // The earlier error has been removed, which leaves "Saved" plus an info and an error that
        // share their text but not their type.
        QCOMPARE(service.entries().size(), 3);
    }

    void aDisplacedEntryThatExpiresNeverReturns()
    {
        ManualScheduler clock;
        Notification service(clock);
        service.show(QStringLiteral("short"), {{"timeout", 1000}});
        // A timeout of 0 means no time limit, so this entry goes only when it is hidden.
        const int sticky = service.show(QStringLiteral("sticky"), {{"timeout", 0}});
        // The lower entry expires at 1000 and is removed while covered, without disturbing the
        // current one.
        clock.advance(1000 + Notification::kRemovalDelayMs);
        QCOMPARE(service.entries().size(), 1);
        QCOMPARE(currentId(service), sticky);

        clock.advance(60'000);
        QCOMPARE(currentId(service), sticky);
        service.hideCurrent();
        clock.advance(Notification::kRemovalDelayMs);
        QVERIFY(service.entries().isEmpty());
        QCOMPARE(currentId(service), 0);
    }

    void hidingTwiceIsHarmless()
    {
        ManualScheduler clock;
        Notification service(clock);
        const int below = service.show(QStringLiteral("below"), {{"timeout", 0}});
        const int top = service.showInfo(QStringLiteral("top"));
        service.hideNotification(top);
        service.hideNotification(top);
        clock.advance(Notification::kRemovalDelayMs);
        QCOMPARE(currentId(service), below);
        // Runs past the 5000 ms timeout of the top entry, which is already gone; its expiry must
        // not take the entry below with it.
        clock.advance(10'000);
        QCOMPARE(currentId(service), below);
        QCOMPARE(service.entries().size(), 1);
        // An id that no entry here holds is ignored.
        service.hideNotification(12345);
        QCOMPARE(currentId(service), below);
    }

    void clearAllLeavesPendingTimersNothingToDo()
    {
        ManualScheduler clock;
        Notification service(clock);
        service.showError(QStringLiteral("a"));
        service.showInfo(QStringLiteral("b"));
        service.clearAll();
        // clearAll() empties the list at once, without the removal delay that hiding has.
        QVERIFY(service.entries().isEmpty());
        const int after = service.show(QStringLiteral("after"), {{"timeout", 0}});
        // Passes the 7000 and 5000 ms timeouts of the cleared entries; neither may hide the entry
        // shown after them.
        clock.advance(20'000);
        QCOMPARE(currentId(service), after);
        QCOMPARE(service.entries().size(), 1);
    }

    // The offered action runs once, from its own entry, and takes the entry away.
    void anActionRunsOnceAndHidesItsEntry()
    {
        ManualScheduler clock;
        Notification service(clock);
        int runs = 0;
        const int offer = service.showWarningWithAction(QStringLiteral("held back"), QStringLiteral("Show it anyway"), [&runs] { ++runs; });
        QCOMPARE(service.currentNotification().toMap().value("actionLabel").toString(), QStringLiteral("Show it anyway"));
        const int plain = service.showInfo(QStringLiteral("plain"));
        QCOMPARE(service.currentNotification().toMap().value("actionLabel").toString(), QString());
        // An entry without an action ignores the call and stays current.
        service.runAction(plain);
        QCOMPARE(currentId(service), plain);

        service.hideNotification(plain);
        clock.advance(Notification::kRemovalDelayMs);
        QCOMPARE(currentId(service), offer);
        // It has no time limit of its own: it waits for the user.
        clock.advance(60'000);
        QCOMPARE(currentId(service), offer);
        service.runAction(offer);
        QCOMPARE(runs, 1);
        QCOMPARE(currentId(service), 0);
        // Tried once while the entry is on its way out and once after its removal; the count must
        // stay at 1 both times.
        service.runAction(offer);
        clock.advance(Notification::kRemovalDelayMs);
        service.runAction(offer);
        QCOMPARE(runs, 1);
        QVERIFY(service.entries().isEmpty());
    }

    void theBannerStateIsPublished()
    {
        ManualScheduler clock;
        Notification service(clock);
        // With no entry the published value is null, not an empty map.
        QVERIFY(service.currentNotification().isNull());
        service.showWarning(QStringLiteral("careful"));
        const QVariantMap current = service.currentNotification().toMap();
        QCOMPARE(current.value("message").toString(), QStringLiteral("careful"));
        QCOMPARE(current.value("type").toString(), QStringLiteral("warning"));
        QCOMPARE(current.value("visible").toBool(), true);
        QCOMPARE(service.notifications().size(), 1);
        QCOMPARE(Notification::getColor(QStringLiteral("success")), QStringLiteral("success"));
    }
};

QTEST_GUILESS_MAIN(TestNotification)
#include "test_notification.moc"
