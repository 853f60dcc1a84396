// When the program reaches the service backend: neither at start nor while it idles, only once
// the user looks at cloud storage, or at start while a provider is connected. The backend's
// address is a listener on loopback that counts the connections reaching it and drops them.
#include "cloud/cloud_store.h"
#include "core/router.h"
#include "i18n/i18n_store.h"
#include "storage/local_store.h"
#include "ui/fake_cloud_service.h"
#include "views/ui_harness.h"

#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using vellumora::ui::FakeCloudService;
using vellumora::ui::LocalStore;
using vellumora::ui::UiRoot;

// One listener and one running count serve the whole class, while each test opens a UiHarness of
// its own. Qt Test runs the slots in the order they are declared, and that order matters: the
// first test needs a count of zero, and connectWithNothingListeningSaysWhatToDo closes the
// listener for good, so a test that expects a connection has to stand before it.
class TestBackendContactViews : public QObject
{
    Q_OBJECT
    QTcpServer m_backend;
    // Not set back between tests: the first compares it with zero, later ones with a copy taken
    // before their own start.
    int m_connections = 0;
    QString m_address;

    // Opens the UI layer and waits until its first page has started over the stored data.
    static bool start(UiHarness &ui)
    {
        // False comes back both when the window is not shown and when pageStarted has not come
        // within ten seconds.
        bool started = false;
        const bool shown = ui.open(800, 600, [&ui, &started] {
            QObject::connect(ui.root.get(), &UiRoot::pageStarted, ui.root.get(), [&started] { started = true; });
        });
        return shown && QTest::qWaitFor([&started] { return started; }, 10000);
    }
    // Read from the page at each call and without a null check, so call it only after start() has
    // succeeded.
    static QObject *dialog(const UiHarness &ui) { return ui.item("teleprompterPage")->property("settingsDialog").value<QObject *>(); }
    static bool openSettingsOn(const UiHarness &ui, const QString &tab)
    {
        dialog(ui)->setProperty("initialTab", tab);
        QMetaObject::invokeMethod(dialog(ui), "open");
        return QTest::qWaitFor([&ui] { return dialog(ui)->property("opened").toBool(); }, 5000);
    }
    // A missing item gives an empty string, so the comparison fails with a readable difference
    // instead of crashing.
    static QString text(const UiHarness &ui, const char *name)
    {
        QQuickItem *found = ui.item(name);
        return found ? found->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // Without a port given the system picks a free one, which is why the address can be put
        // together only after this call.
        QVERIFY(m_backend.listen(QHostAddress::LocalHost));
        // This runs from the event loop, so the count moves only while a test waits. The loop
        // empties the queue, counting connections that came in together. What is counted is the
        // accepted TCP connection: the address says https, but no TLS handshake is needed for it.
        connect(&m_backend, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_backend.nextPendingConnection()) {
                ++m_connections;
                socket->abort();
                socket->deleteLater();
            }
        });
        m_address = QStringLiteral("https://127.0.0.1:%1").arg(m_backend.serverPort());
        // Set before the first harness opens, and in force for the whole process.
        qputenv("VELLUMORA_BACKEND_URL", m_address.toUtf8());
    }

    void nothingIsAskedUntilTheCloudTabOpens()
    {
        UiHarness ui;
        QVERIFY(start(ui));
        // A check that nothing happens is the one wait for a fixed time.
        QVERIFY2(!QTest::qWaitFor([this] { return m_connections > 0; }, 2000), "the backend was reached at start");

        QVERIFY(openSettingsOn(ui, QStringLiteral("data")));
        QCOMPARE(text(ui, "localStorageNote"),
                 QStringLiteral("All your data is stored on this computer. Nothing is sent to any server until you use cloud storage."));
        QVERIFY2(
            text(ui, "cloudTrafficNote").startsWith(QStringLiteral("Cloud storage goes through the sign-in service at ") + m_address + '.'),
            qPrintable(text(ui, "cloudTrafficNote")));
        keepPicture(ui.window, "data-tab");
        QCOMPARE(m_connections, 0);

        // Index 4 is the Cloud tab. The count was still zero with the data tab open, so a
        // connection from here on comes from this change.
        ui.item("settingsTabs")->setProperty("currentIndex", 4);
        QTRY_VERIFY2(m_connections > 0, "opening the Cloud tab did not ask for the provider configuration");
    }

    void theEditorsSheetAsksToo()
    {
        UiHarness ui;
        // Taken before the start, so that a connection made while starting would also fail the
        // check below.
        const int before = m_connections;
        QVERIFY(start(ui));
        ui.root->router()->navigate(QStringLiteral("/edit"));
        QTRY_VERIFY(ui.item("editorPage"));
        QVERIFY2(!QTest::qWaitFor([&] { return m_connections > before; }, 1000), "the editor reached the backend before a sheet opened");
        QMetaObject::invokeMethod(ui.item("editorPage")->property("openSheet").value<QObject *>(), "open");
        QTRY_VERIFY2(m_connections > before, "the editor's open sheet did not ask for the provider configuration");
    }

    void theActionsMenusCloudTabAsksToo()
    {
        UiHarness ui;
        const int before = m_connections;
        QVERIFY(start(ui));
        QQuickItem *toolbar = ui.item("floatingToolbar");
        QVERIFY(toolbar);
        QObject *menu = toolbar->property("actionsMenu").value<QObject *>();
        QVERIFY(menu);
        // The tab and the view are chosen before the menu opens, so it comes up on the Cloud tab
        // without a click.
        menu->setProperty("activeSettingsTab", QStringLiteral("cloud"));
        menu->setProperty("settingsViewShown", true);
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QTRY_VERIFY2(m_connections > before, "the actions menu's Cloud tab did not ask for the provider configuration");
    }

    void aConnectedProviderAsksAtStart()
    {
        // The fakes are declared before the harness that gets pointers to them, so they are
        // destroyed after it.
        FakeCloudService dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
        FakeCloudService drive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
        dropbox.hasStoredToken = true;
        UiHarness ui;
        ui.cloudServices = {&dropbox, &drive};
        {
            // The block ends the seeding store's life before start() opens the UI over the same
            // data directory.
            LocalStore seed(ui.data.filePath(QStringLiteral("local-storage.db")));
            QVERIFY(seed.setItem(QStringLiteral("cloud_active_provider"), QStringLiteral("dropbox")));
        }
        const int before = m_connections;
        QVERIFY(start(ui));
        QTRY_VERIFY2(m_connections > before, "a connected provider did not ask for the provider configuration at start");
        QVERIFY(ui.root->cloudStore()->isConnected());
    }

    void connectWithNothingListeningSaysWhatToDo()
    {
        // The port in m_address stays the same but now refuses connections. Nothing opens the
        // listener again, so the count stands still from here on.
        m_backend.close();
        UiHarness ui;
        QVERIFY(start(ui));
        QVERIFY(openSettingsOn(ui, QStringLiteral("cloud")));
        QQuickItem *card = ui.item("providerCard_dropbox");
        QVERIFY(card);
        QQuickItem *connectButton = UiHarness::findItem(card, QStringLiteral("providerMainButton"));
        QVERIFY(connectButton);
        QTRY_VERIFY(connectButton->isEnabled());
        UiHarness::scrollIntoView(connectButton);
        QTest::mouseClick(ui.window, Qt::LeftButton, {},
                          connectButton->mapToScene(QPointF(connectButton->width() / 2, connectButton->height() / 2)).toPoint());

        // The address is part of the message, port included, so the user can see which service was
        // tried.
        const QString expected = QStringLiteral("The sign-in service at ") + m_address
                                 + QStringLiteral(" cannot be reached. Cloud storage needs a sign-in service: see “Host your own "
                                                  "service backend” in the README.");
        QTRY_COMPARE(text(ui, "cloudErrorText"), expected);
        QCOMPARE(ui.root->cloudStore()->error(), expected);
        keepPicture(ui.window, "cloud-tab-nothing-listening");
    }

    void picturesOfTheCloudAndDataTabs()
    {
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            QSKIP("VELLUMORA_VIEW_SHOTS is not set");
        UiHarness ui;
        QVERIFY(start(ui));
        // Two languages by two tabs give four pictures, such as settings-cloud-de-DE-800.
        for (const QString &language : {QStringLiteral("en-US"), QStringLiteral("de-DE")}) {
            ui.root->i18nStore()->changeLanguage(language);
            for (const QString &tab : {QStringLiteral("cloud"), QStringLiteral("data")}) {
                QVERIFY(openSettingsOn(ui, tab));
                QTest::qWait(400);
                keepPicture(ui.window, QStringLiteral("settings-%1-%2-800").arg(tab, language));
                QMetaObject::invokeMethod(dialog(ui), "close");
                // The same dialog serves the next round, which sets initialTab before opening, so
                // it has to be fully closed first.
                QTRY_VERIFY(!dialog(ui)->property("visible").toBool());
            }
        }
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestBackendContactViews)
#include "test_backend_contact_views.moc"
