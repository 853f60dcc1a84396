// The Cloud tab's provider cards in each state, and the selector's error alert.
#include "cloud/cloud_store.h"
#include "ui/fake_cloud_service.h"
#include "views/ui_harness.h"

#include <QQuickItem>
#include <QTest>

using vellumora::ui::CloudStore;
using vellumora::ui::FakeCloudService;
using vellumora::ui::Outcome;

namespace {
// The expected look of one card. The data rows fill it by position, so a change in the field order
// means every row must change with it.
struct CardLook
{
    QString mainText; // "" while busy
    bool mainEnabled;
    bool mainBusy;
    bool revokeVisible;
    // Compared only when revokeVisible is true, as is revokeBusy. In rows that hide the button the
    // two values are just placeholders.
    bool revokeEnabled;
    bool revokeBusy;
    QString connectionText;
    bool accountShown;
};
} // namespace
// Lets Qt Test carry a CardLook through a data column and QFETCH. It stands outside the unnamed
// namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(CardLook)

class TestCloudSelectorViews : public QObject
{
    Q_OBJECT
    FakeCloudService m_dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
    // Both fakes are declared before m_ui, which holds pointers to them. Members are destroyed in
    // reverse order, so the fakes outlive the harness.
    FakeCloudService m_drive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
    UiHarness m_ui;

    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    QObject *dialog() const { return item("teleprompterPage")->property("settingsDialog").value<QObject *>(); }

    // Searches inside one card only. Both cards use the same object names for their buttons, so a
    // search by name alone could not tell them apart.
    static QQuickItem *child(QQuickItem *card, const char *name) { return UiHarness::findItem(card, QString::fromLatin1(name)); }
    // Looks at direct children only and matches the C++ class behind the QML BusyIndicator.
    // Returns null when the button has none.
    static QQuickItem *busyIndicatorIn(QQuickItem *button)
    {
        for (QQuickItem *inner : button->childItems()) {
            if (inner->inherits("QQuickBusyIndicator"))
                return inner;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // One window serves all the tests here, so each test that opens the dialog also closes it
        // again.
        m_ui.cloudServices = {&m_dropbox, &m_drive};
        QVERIFY(m_ui.open(800, 600));
    }

    // Providers that change again and again before the dialog was ever shown.
    void theCloudTabOpensAfterManyProviderChanges()
    {
        CloudStore *store = m_ui.root->cloudStore();
        // Each round signs in, switches to Dropbox and deactivates it. It then leaves the fake
        // signed out when i is even and signed in when i is odd, so the last round, i = 7, ends
        // signed in.
        for (int i = 0; i < 8; ++i) {
            m_dropbox.connected = true;
            bool switched = false;
            store->setActiveProvider(QStringLiteral("dropbox"), [&switched](const Outcome<void> &) { switched = true; });
            QTRY_VERIFY(switched);
            bool deactivated = false;
            store->disconnect(false, [&deactivated](const Outcome<void> &) { deactivated = true; });
            QTRY_VERIFY(deactivated);
            m_dropbox.connected = i % 2;
            // The fake's field was changed directly, behind the store's back, so the signal has to
            // be sent by hand.
            emit store->providersChanged();
        }
        dialog()->setProperty("initialTab", QStringLiteral("cloud"));
        QMetaObject::invokeMethod(dialog(), "open");
        QTRY_VERIFY(dialog()->property("opened").toBool());
        // The null check comes first because the condition is evaluated again and again, and the
        // card may not exist yet on the first tries.
        QTRY_VERIFY(item("providerCard_dropbox") && item("providerCard_dropbox")->isVisible());
        QMetaObject::invokeMethod(dialog(), "close");
        // Waits for visible, not opened: a popup stays visible until its exit transition has
        // ended.
        QTRY_VERIFY(!dialog()->property("visible").toBool());
    }

    void eachCardStateShowsItsButtons_data()
    {
        QTest::addColumn<QByteArray>("provider");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<CardLook>("look");

        // These strings are QML property bindings, pasted as they are into the card's source in
        // the test below.
        const QByteArray signedOut = "connected: false";
        const QByteArray signedIn = "connected: true; accountName: 'Ada'; accountEmail: 'ada@example.org'";
        QTest::newRow("not connected") << signedOut << QByteArray("")
                                       << CardLook{"Connect", true, false, false, false, false, "Not connected", false};
        QTest::newRow("connecting") << signedOut << QByteArray("connecting: true; blocked: true")
                                    << CardLook{"", false, true, false, false, false, "Not connected", false};
        // Blocked without connecting: the button keeps its text and shows no spinner, but cannot
        // be pressed.
        QTest::newRow("another card connecting")
            << signedOut << QByteArray("blocked: true") << CardLook{"Connect", false, false, false, false, false, "Not connected", false};
        QTest::newRow("connected, not active") << signedIn << QByteArray("")
                                               << CardLook{"Set as active", true, false, true, true, false, "Connected", true};
        // The active card offers no revoke button, and its main button is a disabled label even
        // though nothing is blocked.
        QTest::newRow("connected and active") << signedIn << QByteArray("active: true")
                                              << CardLook{"Active provider", false, false, false, false, false, "Connected", true};
        // The spinner moves to the revoke button, while the main button keeps its text and is only
        // disabled.
        QTest::newRow("revoking") << signedIn << QByteArray("revoking: true; blocked: true")
                                  << CardLook{"Set as active", false, false, true, false, true, "Connected", true};
    }

    void eachCardStateShowsItsButtons()
    {
        QFETCH(QByteArray, provider);
        QFETCH(QByteArray, flags);
        QFETCH(CardLook, look);
        // Builds the card from the row's two strings. With empty flags the source ends in
        // "connected: false;  }", which is still valid QML. The unique_ptr deletes the card at the
        // end of each row, even when a check fails and returns early.
        std::unique_ptr<QQuickItem> card(
            m_ui.place("import QtQuick\nimport Vellumora\nCloudProviderCard { width: 600; providerId: 'dropbox'; name: 'Dropbox'; "
                       "iconName: 'dropbox'; "
                       + provider + "; " + flags + " }"));
        QVERIFY(card);
        QQuickItem *main = child(card.get(), "providerMainButton");
        QQuickItem *revoke = child(card.get(), "revokeButton");
        QVERIFY(main && revoke);

        QCOMPARE(main->property("text").toString(), look.mainText);
        QCOMPARE(main->isEnabled(), look.mainEnabled);
        QCOMPARE(busyIndicatorIn(main)->isVisible(), look.mainBusy);
        QCOMPARE(revoke->isVisible(), look.revokeVisible);
        if (look.revokeVisible) {
            QCOMPARE(revoke->isEnabled(), look.revokeEnabled);
            QCOMPARE(busyIndicatorIn(revoke)->isVisible(), look.revokeBusy);
        }
        QCOMPARE(child(card.get(), "connectionState")->property("text").toString(), look.connectionText);
        // The label is found by its text. When signed out no email is set, so a missing label and
        // a hidden one both count as not shown; when signed in it must exist and be visible.
        const QQuickItem *email = nullptr;
        for (QQuickItem *label : card->findChildren<QQuickItem *>()) {
            if (label->property("text").toString() == QLatin1String("ada@example.org"))
                email = label;
        }
        QCOMPARE(email && email->isVisible(), look.accountShown);
    }

    void theErrorAlertShowsTheFailureAndCloses()
    {
        dialog()->setProperty("initialTab", QStringLiteral("cloud"));
        QMetaObject::invokeMethod(dialog(), "open");
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QQuickItem *alert = item("cloudError");
        QVERIFY(alert);
        // Checked before the error is set, so the later wait proves that the error made the alert
        // appear.
        QVERIFY(!alert->isVisible());

        const QString failure = QStringLiteral("Invalid OAuth state. Possible CSRF attack.");
        m_ui.root->cloudStore()->setError(failure);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(item("cloudErrorText")->property("text").toString(), failure);
        // The alert ends a list taller than the dialog: it is scrolled into view.
        QQuickItem *flickable = alert->parentItem();
        // Climbs the visual parents to the nearest Flickable, or to null if there is none.
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        QVERIFY(flickable);
        // Mapping to the flickable itself gives viewport coordinates, which change as it scrolls.
        // In a viewport 400 high, an alert 60 high passes once its top is at 340 or above. The
        // height check keeps an alert that is not laid out yet from passing.
        QTRY_VERIFY(alert->height() > 0 && alert->mapToItem(flickable, QPointF(0, alert->height())).y() <= flickable->height());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("cloud-error"));

        QQuickItem *close = nullptr;
        for (QQuickItem *inner : alert->findChildren<QQuickItem *>()) {
            if (inner->inherits("QQuickToolButton"))
                close = inner;
        }
        QVERIFY(close);
        // The click takes window coordinates, hence the mapping of the button's centre to the
        // scene.
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {}, close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
        // The close button has to clear the error in the store, not just hide the alert.
        QTRY_COMPARE(m_ui.root->cloudStore()->error(), QString());
        QVERIFY(!alert->isVisible());
        QMetaObject::invokeMethod(dialog(), "close");
    }

    // The store says which card is busy: the one it switches to or revokes, not the others.
    void theBusyCardIsTheOneTheStoreWorksOn()
    {
        // The previous test closes the dialog without waiting, so it may still be on its way out
        // here.
        QTRY_VERIFY(!dialog()->property("visible").toBool());
        CloudStore *store = m_ui.root->cloudStore();
        m_dropbox.connected = true;
        m_drive.connected = true;
        emit store->providersChanged();
        dialog()->setProperty("initialTab", QStringLiteral("cloud"));
        QMetaObject::invokeMethod(dialog(), "open");
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QQuickItem *dropbox = item("providerCard_dropbox");
        QQuickItem *drive = item("providerCard_googledrive");
        QVERIFY(dropbox && drive);
        // The dialog scrolls the button into view first: the cards end a list taller than it.
        const auto click = [this](QQuickItem *button) {
            QQuickItem *flickable = button->parentItem();
            while (flickable && !flickable->inherits("QQuickFlickable"))
                flickable = flickable->parentItem();
            QVERIFY(flickable);
            // Measured in the content item, so the result does not depend on how far the list is
            // scrolled now.
            const qreal bottom
                = button->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF(0, button->height())).y();
            // Leaves 16 pixels below the button. With its bottom at 700 and a viewport of 500,
            // contentY becomes 216 and the bottom shows at 484. With its bottom at 300 the sum is
            // negative, and 0 keeps the list at its top.
            flickable->setProperty("contentY", std::max(0.0, bottom - flickable->height() + 16));
            QTRY_VERIFY(button->mapToItem(flickable, QPointF(0, button->height())).y() <= flickable->height());
            QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };

        // Holding the answer keeps the switch unfinished, so the busy state lasts long enough to
        // be checked.
        m_dropbox.holdAnswers = true;
        click(child(dropbox, "providerMainButton"));
        QTRY_VERIFY(busyIndicatorIn(child(dropbox, "providerMainButton"))->isVisible());
        QVERIFY(!busyIndicatorIn(child(drive, "providerMainButton"))->isVisible());
        // Drive is blocked but not busy, like the "another card connecting" row.
        QVERIFY(!child(drive, "providerMainButton")->isEnabled());
        // Holding ends before the queue is drained, and the loop runs until no held answer is
        // left.
        m_dropbox.holdAnswers = false;
        while (!m_dropbox.held.isEmpty())
            m_dropbox.release();
        QTRY_COMPARE(store->activeProviderId(), QStringLiteral("dropbox"));
        QTRY_COMPARE(child(dropbox, "providerMainButton")->property("text").toString(), QStringLiteral("Active provider"));

        // Revoking asks first; cancelling leaves the provider signed in.
        QObject *revokeDialog = item("cloudProviderSelector")->findChild<QObject *>(QStringLiteral("revokeDialog"));
        QVERIFY(revokeDialog);
        // Drive is signed in but not active, so its card is the one that shows a revoke button.
        click(child(drive, "revokeButton"));
        QTRY_VERIFY(revokeDialog->property("opened").toBool());
        QCOMPARE(item("revokeDialogText")->property("text").toString(),
                 QStringLiteral("Vellumora signs out of Google Drive and asks Google Drive to end its access. To use it again, you sign in "
                                "again."));
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("cloud-revoke-confirm"));
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          item("revokeDialogCancel")->mapToScene(QPointF(item("revokeDialogCancel")->width() / 2, 8)).toPoint());
        QTRY_VERIFY(!revokeDialog->property("visible").toBool());
        QVERIFY(m_drive.connected);
        // The fake records its calls, so this shows that cancelling never reached the provider,
        // not merely that it stayed signed in.
        QVERIFY(!m_drive.calls.contains(QStringLiteral("disconnect")));

        // Holds the answer to the revocation, so that the spinner can be seen after confirming.
        m_drive.holdAnswers = true;
        click(child(drive, "revokeButton"));
        QTRY_VERIFY(revokeDialog->property("opened").toBool());
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          item("revokeDialogConfirm")->mapToScene(QPointF(item("revokeDialogConfirm")->width() / 2, 8)).toPoint());
        QTRY_VERIFY(busyIndicatorIn(child(drive, "revokeButton"))->isVisible());
        // Dropbox is the active provider, yet its card must not look busy while Drive is being
        // revoked.
        QVERIFY(!busyIndicatorIn(child(dropbox, "providerMainButton"))->isVisible());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("cloud-revoking"));
        m_drive.holdAnswers = false;
        m_drive.release();
        QTRY_COMPARE(child(drive, "connectionState")->property("text").toString(), QStringLiteral("Not connected"));
        QVERIFY(!child(drive, "revokeButton")->isVisible());
        QMetaObject::invokeMethod(dialog(), "close");
        QTRY_VERIFY(!dialog()->property("visible").toBool());
        // Dropbox is still active from the switch above, so it is deactivated before the test
        // ends.
        bool deactivated = false;
        store->disconnect(false, [&deactivated](const Outcome<void> &) { deactivated = true; });
        QTRY_VERIFY(deactivated);
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestCloudSelectorViews)
#include "test_cloud_selector_views.moc"
