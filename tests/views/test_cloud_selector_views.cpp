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
struct CardLook
{
    QString mainText; // "" while busy
    bool mainEnabled;
    bool mainBusy;
    bool revokeVisible;
    bool revokeEnabled;
    bool revokeBusy;
    QString connectionText;
    bool accountShown;
};
} // namespace
Q_DECLARE_METATYPE(CardLook)

class TestCloudSelectorViews : public QObject
{
    Q_OBJECT
    FakeCloudService m_dropbox{QStringLiteral("dropbox")};
    FakeCloudService m_drive{QStringLiteral("googledrive")};
    UiHarness m_ui;

    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    QObject *dialog() const { return item("teleprompterPage")->property("settingsDialog").value<QObject *>(); }

    static QQuickItem *child(QQuickItem *card, const char *name) { return UiHarness::findItem(card, QString::fromLatin1(name)); }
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
        m_ui.cloudServices = {&m_dropbox, &m_drive};
        QVERIFY(m_ui.open(800, 600));
    }

    // Providers that change again and again before the dialog was ever shown.
    void theCloudTabOpensAfterManyProviderChanges()
    {
        CloudStore *store = m_ui.root->cloudStore();
        for (int i = 0; i < 8; ++i) {
            m_dropbox.connected = true;
            bool switched = false;
            store->setActiveProvider(QStringLiteral("dropbox"), [&switched](const Outcome<void> &) { switched = true; });
            QTRY_VERIFY(switched);
            bool deactivated = false;
            store->disconnect(false, [&deactivated](const Outcome<void> &) { deactivated = true; });
            QTRY_VERIFY(deactivated);
            m_dropbox.connected = i % 2;
            emit store->providersChanged();
        }
        dialog()->setProperty("initialTab", QStringLiteral("cloud"));
        QMetaObject::invokeMethod(dialog(), "open");
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QTRY_VERIFY(item("providerCard_dropbox") && item("providerCard_dropbox")->isVisible());
        QMetaObject::invokeMethod(dialog(), "close");
        QTRY_VERIFY(!dialog()->property("visible").toBool());
    }

    void eachCardStateShowsItsButtons_data()
    {
        QTest::addColumn<QByteArray>("provider");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<CardLook>("look");

        const QByteArray signedOut = "{ id: 'dropbox', name: 'Dropbox', isConnected: false }";
        const QByteArray signedIn = "{ id: 'dropbox', name: 'Dropbox', isConnected: true, userInfo: { name: 'Ada', email: 'ada@example.org' } }";
        QTest::newRow("not connected") << signedOut << QByteArray("")
                                       << CardLook{"Connect", true, false, false, false, false, "Not connected", false};
        QTest::newRow("connecting") << signedOut << QByteArray("connecting: true; blocked: true")
                                    << CardLook{"", false, true, false, false, false, "Not connected", false};
        QTest::newRow("another card connecting") << signedOut << QByteArray("blocked: true")
                                                 << CardLook{"Connect", false, false, false, false, false, "Not connected", false};
        QTest::newRow("connected, not active") << signedIn << QByteArray("")
                                               << CardLook{"Set as active", true, false, true, true, false, "Connected", true};
        QTest::newRow("connected and active") << signedIn << QByteArray("active: true")
                                              << CardLook{"Active provider", false, false, false, false, false, "Connected", true};
        QTest::newRow("revoking") << signedIn << QByteArray("revoking: true; blocked: true")
                                  << CardLook{"Set as active", false, false, true, false, true, "Connected", true};
    }

    void eachCardStateShowsItsButtons()
    {
        QFETCH(QByteArray, provider);
        QFETCH(QByteArray, flags);
        QFETCH(CardLook, look);
        std::unique_ptr<QQuickItem> card(m_ui.place("import QtQuick\nimport Vellumora\nCloudProviderCard { width: 600; iconName: 'dropbox'; provider: (" +
                                                    provider + "); " + flags + " }"));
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
        QVERIFY(!alert->isVisible());

        const QString failure = QStringLiteral("Invalid OAuth state. Possible CSRF attack.");
        m_ui.root->cloudStore()->setError(failure);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(item("cloudErrorText")->property("text").toString(), failure);
        // The alert ends a list taller than the dialog: it is scrolled into view.
        QQuickItem *flickable = alert->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        QVERIFY(flickable);
        QTRY_VERIFY(alert->height() > 0 && alert->mapToItem(flickable, QPointF(0, alert->height())).y() <= flickable->height());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("cloud-error"));

        QQuickItem *close = nullptr;
        for (QQuickItem *inner : alert->findChildren<QQuickItem *>()) {
            if (inner->inherits("QQuickToolButton"))
                close = inner;
        }
        QVERIFY(close);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {}, close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
        QTRY_COMPARE(m_ui.root->cloudStore()->error(), QString());
        QVERIFY(!alert->isVisible());
        QMetaObject::invokeMethod(dialog(), "close");
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestCloudSelectorViews)
#include "test_cloud_selector_views.moc"
