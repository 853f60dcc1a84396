/*
 * Tests how HostBridgeService waits for a browser sign-in, probes the host and opens addresses. An
 * OAuthRig supplies a fake host, which emits events and gives prepared answers, and a scheduler
 * whose time moves only on advance(). Answers arrive through the Qt event loop, so a test acts,
 * lets the loop run with settle() or a QTRY macro, and then looks at the result. The main test
 * plays short step scripts and compares how each wait ended, in the order in which the waits
 * began.
 */
#include "host_api/oauth_callback_wait.h"
#include "ui/oauth_fixture.h"

#include <QTest>

using namespace vellumora::ui;
using vellumora::fakes::HostAnswer;

// Needed to carry a HostAnswer through a data column and QFETCH.
Q_DECLARE_METATYPE(vellumora::fakes::HostAnswer)

namespace {
// The rows append the error code and the closing bracket.
const QString kDeclinedPrefix = QStringLiteral("The sign-in was declined in the browser (");

// Gives queued answers a chance to run. Several passes are made because handling one event can
// post another.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
} // namespace

class TestHostBridgeService : public QObject
{
    Q_OBJECT
private slots:
    // Each step: "listen", "expect <state>", "callback", "declined <state> <error>",
    // "advance <ms>" or "cancel". Each wait ends as "code/state", "fails: <text>" or "pending".
    void theWaitEndsOnceAndOnlyByItsOwnEvents_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("endings");
        const QString received = QStringLiteral("c1/s1");
        const QString timedOut = QStringLiteral("fails: OAuth timeout");
        const QString cancelled = QStringLiteral("fails: Sign-in cancelled");
        const QString declined = QStringLiteral("fails: ") + kDeclinedPrefix + QStringLiteral("access_denied)");
        const QString pending = QStringLiteral("pending");

        // The limit is 300000 ms, so at 299999 the event still counts.
        QTest::newRow("event just before the limit") << QStringList{"listen", "advance 299999", "callback"} << QStringList{received};
        // 299999 + 1 reaches the limit exactly, and that already ends the wait; the callback
        // afterwards must not add a second ending.
        QTest::newRow("no event: timeout, a late event changes nothing")
            << QStringList{"listen", "advance 299999", "advance 1", "callback", "advance 300000"} << QStringList{timedOut};
        // The first wait ends at 200000 + 100000 = 300000. The second began at 200000 and has used
        // 100000 + 199999 = 299999 by the end, one short of its own limit.
        QTest::newRow("an earlier wait's timer does not end a later wait")
            << QStringList{"listen", "advance 200000", "listen", "advance 100000", "advance 199999"} << QStringList{timedOut, pending};
        // Only the latest wait gets the event. The earlier one is not ended by being followed, but
        // runs on to its own timeout.
        QTest::newRow("the later wait receives the event, the earlier one times out")
            << QStringList{"listen", "listen", "callback", "advance 300000"} << QStringList{timedOut, received};
        QTest::newRow("cancel ends at once, its timer and a late event change nothing")
            << QStringList{"listen", "cancel", "callback", "advance 300000"} << QStringList{cancelled};
        QTest::newRow("cancel ends only the current wait") << QStringList{"listen", "listen", "cancel"} << QStringList{pending, cancelled};
        QTest::newRow("declined with the awaited state ends at once")
            << QStringList{"listen", "expect s1", "declined s1 access_denied", "callback"} << QStringList{declined};
        // The expected state is s1, so a refusal for s2 leaves the wait open and the callback can
        // still complete it.
        QTest::newRow("declined for another sign-in is ignored")
            << QStringList{"listen", "expect s1", "declined s2 access_denied", "callback"} << QStringList{received};
        // Until a state is expected there is nothing to compare with, so any refusal ends the
        // wait.
        QTest::newRow("declined before the state is known ends the wait")
            << QStringList{"listen", "declined s9 access_denied"} << QStringList{declined};
        // Of the 100 characters, 64 are kept in the message.
        QTest::newRow("a long error code is cut") << QStringList{"listen", "declined s1 " + QString(100, QLatin1Char('x'))}
                                                  << QStringList{"fails: " + kDeclinedPrefix + QString(64, QLatin1Char('x')) + ")"};
        // The s1 set for the first wait does not carry over. The second expects no state yet, so
        // the refusal ends it, and the first stays pending.
        QTest::newRow("the state a later wait expects is its own")
            << QStringList{"listen", "expect s1", "listen", "declined s1 access_denied"} << QStringList{pending, declined};
    }

    void theWaitEndsOnceAndOnlyByItsOwnEvents()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, endings);
        OAuthRig rig;
        QStringList got;
        for (const QString &step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QString &verb = words.first();
            if (verb == QLatin1String("listen")) {
                // Taken before the append, so it is the slot of this wait. The callback captures
                // the index by value and writes through the list, which may have grown by then.
                const qsizetype index = got.size();
                got.append(QStringLiteral("pending"));
                rig.hostBridge.listenForOAuthCallback([&got, index](const Outcome<OAuthCallbackPayload> &outcome) {
                    const QString ending = outcome.ok() ? outcome.value().code + "/" + outcome.value().state : "fails: " + outcome.error();
                    // A second ending would show as a joined text.
                    got[index] = got[index] == QLatin1String("pending") ? ending : got[index] + " | " + ending;
                });
            } else if (verb == QLatin1String("expect")) {
                rig.hostBridge.expectOAuthState(words.at(1));
            } else if (verb == QLatin1String("callback")) {
                rig.host.emitOAuthCallback({"c1", "s1"});
            } else if (verb == QLatin1String("declined")) {
                rig.host.emitOAuthDeclined({words.at(1), words.at(2)});
            } else if (verb == QLatin1String("advance")) {
                rig.scheduler.advance(words.at(1).toLongLong());
            } else if (verb == QLatin1String("cancel")) {
                rig.hostBridge.cancelOAuthWait();
            }
            // After every step, so that an ending is recorded before the next step can cause
            // another.
            settle();
        }
        QCOMPARE(got, endings);
    }

    void theWaitNeverAnswersInsideTheCallThatStartedIt()
    {
        OAuthRig rig;
        bool answered = false;
        rig.hostBridge.listenForOAuthCallback([&answered](const Outcome<OAuthCallbackPayload> &) { answered = true; });
        rig.hostBridge.cancelOAuthWait();
        // The cancel has ended the wait, yet the callback may run only from the event loop. A
        // caller can thus finish its own work before the answer comes in.
        QVERIFY(!answered);
        settle();
        QVERIFY(answered);
    }

    void aReloadedUiLayerLeavesNoListenerOrTimerBehind()
    {
        OAuthRig rig;
        int answers = 0;
        {
            HostBridgeService reloaded(rig.host, rig.notification, rig.scheduler);
            reloaded.listenForOAuthCallback([&answers](const Outcome<OAuthCallbackPayload> &) { ++answers; });
            // A running wait holds two listeners on the host. The count falls to 0 after the
            // block, so the rig's own idle bridge holds none.
            QCOMPARE(rig.host.listenerCount(), 2);
        }
        // Destroying the service must also remove its timeout; a timer left over would later call
        // into a dead object.
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
        QCOMPARE(rig.host.listenerCount(), 0);
        rig.host.emitOAuthCallback({"c1", "s1"});
        settle();
        // Destruction drops the wait silently: the callback gets neither a result nor an error.
        QCOMPARE(answers, 0);
    }

    void availabilityIsTheTheaterProbeAnswering_data()
    {
        QTest::addColumn<HostAnswer>("answer");
        QTest::addColumn<bool>("available");
        // The answer false means not in full screen, not unavailable. Any successful answer proves
        // that the host is there; only a failing command means it is not.
        QTest::newRow("windowed") << HostAnswer::success(false) << true;
        QTest::newRow("full screen") << HostAnswer::success(true) << true;
        QTest::newRow("the command fails") << HostAnswer::failure("no window") << false;
    }

    void availabilityIsTheTheaterProbeAnswering()
    {
        QFETCH(HostAnswer, answer);
        QFETCH(bool, available);
        OAuthRig rig;
        rig.host.answers["is_theater_mode"] = answer;
        QCOMPARE(awaitValue<bool>([&](auto done) { rig.hostBridge.isAvailable(done); }), std::optional(available));
    }

    void openingAnAddressFromAViewShowsAFailure()
    {
        OAuthRig rig;
        rig.hostBridge.openUrl(QStringLiteral("https://example.org/first"));
        QTRY_COMPARE(rig.host.calls, QStringList{"open_url"});
        // Leaves time for a wrong notification to appear before its absence is checked.
        settle();
        QCOMPARE(rig.shownNotification(), QString());

        rig.host.answers["open_url"] = HostAnswer::failure("Failed to open URL: no browser");
        rig.hostBridge.openUrl(QStringLiteral("https://example.org/second"));
        // The host's own error text is shown unchanged.
        QTRY_COMPARE(rig.shownNotification(), QStringLiteral("Failed to open URL: no browser"));
        QCOMPARE(rig.host.arguments.value("open_url"), (QJsonObject{{"url", "https://example.org/second"}}));
    }
};

QTEST_GUILESS_MAIN(TestHostBridgeService)
#include "test_host_bridge_service.moc"
