/*
 * Drives the mutual-TLS page and its sign-in section in a real window, with a fake host answering
 * commands and a local scripted server as the backend. The slots share one UI and run in the order
 * declared: the first sees a host that knows no commands, the second registers answers and leaves
 * the page open, and the later ones go on working on that open page. The last one stops the
 * backend, so a test that needs a server at that address has to come before it.
 */
#include "core/router.h"
#include "fakes/fake_host_api.h"
#include "fakes/scripted_http_server.h"
#include "views/ui_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <optional>
#include <QQmlExtensionPlugin>

// Plugins linked in statically are found by the QML engine only when something refers to them;
// without these two macros the QML imports could fail at run time.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora;
using fakes::HostAnswer;

// The Cloud tab's way to the mutual-TLS diagnostic page, and what the page shows of the
// host's answers. The backend is a local server that has no pins to give, so the built-in
// ones (none) are used; once it stops, nothing answers at its address.
class TestMtlsViews : public QObject
{
    Q_OBJECT
    // Declared first: it outlives the UI layer that calls it.
    fakes::FakeHostApi m_host;
    // An optional, built in place with the test object, so that the last test can destroy the
    // server in the middle of the run.
    std::optional<testing::ScriptedHttpServer> m_backend{std::in_place};
    // Copied while the server exists, which needs this member to stay below m_backend. The text
    // still names the address after the server is gone.
    QString m_backendUrl = m_backend->baseUrl();
    UiHarness m_ui;

    static constexpr auto kDeviceId = "0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e";

    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    // An item that is not there reads as an empty text, so a QTRY_COMPARE goes on polling while
    // the page is being built instead of reading through a null pointer.
    QString text(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Scrolls first, because the click goes to a point in the window and would miss a target
    // outside the visible part. A failing QVERIFY leaves only this helper; the calling test goes
    // on.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Makes the host a known device that is not enrolled and has no certificate, and whose
    // enrollment fails with a text the page is later expected to repeat.
    void registerFakeHost()
    {
        m_host.answers["get_desktop_device_info"] = HostAnswer::success(QJsonObject{{"device_id", kDeviceId},
                                                                                    {"platform", "desktop"},
                                                                                    {"device_model", "Desktop"},
                                                                                    {"os_version", "unknown"},
                                                                                    {"has_certificate", false}});
        m_host.answers["check_enrollment_status"] = HostAnswer::success(QJsonObject{{"success", true},
                                                                                    {"enrolled", false},
                                                                                    {"device_id", kDeviceId},
                                                                                    {"already_enrolled", false},
                                                                                    {"certificate_expires_at", QJsonValue::Null},
                                                                                    {"error", QJsonValue::Null}});
        m_host.answers["enroll_desktop_device"] = HostAnswer::failure("Enrollment failed with status 400 Bad Request: bad csr");
    }

private slots:
    void initTestCase()
    {
        // The answer and the address are both set before the window opens, so a request made while
        // the UI starts already meets them.
        m_backend->setAnswer({404, QByteArrayLiteral("{}")});
        qputenv("VELLUMORA_BACKEND_URL", m_backendUrl.toUtf8());
        // No enrollment commands until registerFakeHost().
        for (const char *command : {"get_desktop_device_info", "check_enrollment_status", "enroll_desktop_device",
                                    "unenroll_desktop_device", "check_backend_connection"})
            m_host.answers.remove(command);
        // Only a pointer is handed over, and it has to be set before open() builds the UI.
        m_ui.host = &m_host;
        QVERIFY(m_ui.open(800, 600));
    }

    void withoutHostCommandsThePageSaysSo()
    {
        m_ui.root->router()->navigate(QStringLiteral("/desktop-mtls-test"));
        QTRY_VERIFY(item("mtlsDeviceId"));
        // Wait for the page to finish its checks; the texts compared below without waiting are
        // complete only then.
        QTRY_VERIFY(!item("desktopMtlsTestPage")->property("pageState").value<QObject *>()->property("busy").toBool());
        QVERIFY2(text("mtlsDeviceId").startsWith(QLatin1String("Could not read the device information: ")),
                 qPrintable(text("mtlsDeviceId")));
        // The message has to name the command that failed, not just say that something did.
        QVERIFY2(text("mtlsDeviceId").contains(QLatin1String("get_desktop_device_info")), qPrintable(text("mtlsDeviceId")));
        QVERIFY(text("mtlsReachability").startsWith(QLatin1String("Could not run the check: ")));
        QCOMPARE(text("mtlsBackendUrl"), qEnvironmentVariable("VELLUMORA_BACKEND_URL"));
        keepPicture(m_ui.window, "mtls-page-without-host");
        // Back to the start route, where the next test looks for the teleprompter page.
        click(item("mtlsBack"));
        QTRY_COMPARE(m_ui.root->router()->currentPath(), QStringLiteral("/"));
    }

    void theCloudTabLinksToThePage()
    {
        // Before the page is opened: it asks the host for the device on its own when it appears.
        registerFakeHost();
        QQuickItem *page = item("teleprompterPage");
        QTRY_VERIFY(page);
        QObject *dialog = page->property("settingsDialog").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "open");
        // A popup's "opened" becomes true only after its opening transition, so the items no
        // longer move when they are clicked.
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Not in the footer of every tab: only where the cloud connection is.
        QVERIFY(!item("cloudConnectionDetails")->isVisible());
        // Set while the dialog is open, this switches the tab at once.
        dialog->setProperty("initialTab", QStringLiteral("cloud"));
        QTRY_VERIFY(item("cloudConnectionDetails")->isVisible());
        QCOMPARE(text("cloudConnectionDetails"), QStringLiteral("Connection details"));
        keepPicture(m_ui.window, "cloud-tab-connection-details");

        click(item("cloudConnectionDetails"));

        QTRY_COMPARE(m_ui.root->router()->currentPath(), QStringLiteral("/desktop-mtls-test"));
        QTRY_COMPARE(text("mtlsDeviceId"), QString::fromLatin1(kDeviceId));
        QTRY_COMPARE(text("mtlsEnrollment"), QStringLiteral("Not enrolled"));
        // The null expiry in the fake answer is shown as words, not as an empty field.
        QCOMPARE(text("mtlsExpiry"), QStringLiteral("No certificate"));
        keepPicture(m_ui.window, "mtls-page-with-device");
    }

    // The sign-in service section: a key typed is shown as dots, saved sealed and never shown
    // again; the address set by the environment is marked as such; the test runs the check.
    void theSignInServiceSectionSavesASealedKey()
    {
        // No navigation here: the page is still the one the Cloud tab's link opened in the test
        // before.
        QTRY_VERIFY(item("signInServiceSection") && item("signInServiceSection")->isVisible());
        QVERIFY(item("signInServiceAddressOverridden")->isVisible());
        QCOMPARE(text("signInServiceAddressOverridden"),
                 QStringLiteral("The environment variable VELLUMORA_BACKEND_URL is set: it is used instead of this field."));
        QVERIFY(!item("signInServiceKeyOverridden")->isVisible());
        QQuickItem *key = item("signInServiceKeyInput");
        QCOMPARE(key->property("echoMode").toInt(), 2); // TextInput.Password
        QCOMPARE(key->property("placeholderText").toString(), QStringLiteral("No key saved"));

        const QString typed = QStringLiteral("Typed-Key-0123456789");
        click(key);
        QTRY_VERIFY(key->hasActiveFocus());
        // Typed key by key, as a user would, so the text passes through the field's own input
        // handling. The sample is plain ASCII, which toLatin1() needs.
        for (const QChar c : typed)
            QTest::keyClick(m_ui.window, c.toLatin1());
        QCOMPARE(key->property("text").toString(), typed);
        QVERIFY(!key->property("displayText").toString().contains(typed));
        click(item("signInServiceSave"));
        QTRY_COMPARE(text("signInServiceStatus"), QStringLiteral("Saved. The new settings take effect the next time Vellumora starts."));
        // After saving, the field is empty and only the dots of the placeholder tell that a key is
        // stored.
        QCOMPARE(key->property("text").toString(), QString());
        QCOMPARE(key->property("placeholderText").toString(), QStringLiteral("••••••••••••••••"));
        QVERIFY(item("signInServiceForgetKey")->isVisible());
        // Looks at the file itself in the harness's data directory: the typed key must not occur
        // in it, and the sealed value is recognised by its prefix.
        QFile stored(QDir(m_ui.data.path()).filePath(QStringLiteral("sign-in-service.json")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray json = stored.readAll();
        QVERIFY(!json.contains(typed.toUtf8()));
        QVERIFY(json.contains("vsealed:"));
        QTest::qWait(300);
        keepPicture(m_ui.window, "mtls-sign-in-service-saved");

        // Cleared so that a call recorded earlier cannot satisfy the check. The host has no answer
        // for this command, so the test asks only that it was called and that the button becomes
        // usable again.
        m_host.calls.clear();
        click(item("signInServiceTest"));
        QTRY_VERIFY(m_host.calls.contains("check_backend_connection"));
        QTRY_VERIFY(item("signInServiceTest")->isEnabled());
    }

    void aFailedEnrollmentIsShownInPlainWords()
    {
        QTRY_VERIFY(item("mtlsEnroll") && item("mtlsEnroll")->isEnabled());
        m_host.calls.clear();

        click(item("mtlsEnroll"));

        QTRY_COMPARE(text("mtlsResult"), QStringLiteral("That did not work: Enrollment failed with status 400 Bad Request: bad csr"));
        QVERIFY(m_host.calls.contains("enroll_desktop_device"));
        // The host is told the address from the environment, the same one the page shows.
        QCOMPARE(m_host.arguments.value("enroll_desktop_device").value("backendUrl").toString(),
                 qEnvironmentVariable("VELLUMORA_BACKEND_URL"));
        QTRY_VERIFY(item("mtlsEnroll")->isEnabled());
    }

    void nothingAnsweringIsSaidSo()
    {
        // Destroying the server closes its port, so connections to the saved address are refused
        // from here on.
        m_backend.reset();
        m_host.calls.clear();
        const QString nothing = QStringLiteral("Nothing answers at ") + m_backendUrl + QStringLiteral(" (Connection refused)");

        click(item("mtlsCheckAgain"));

        QTRY_COMPARE(text("mtlsReachability"), nothing);
        // Without a connection there is no certificate to compare, so the pin is reported as not
        // checked rather than as wrong.
        QCOMPARE(text("mtlsPin"), QStringLiteral("Not checked"));
        keepPicture(m_ui.window, "mtls-page-nothing-answers");
        QTRY_VERIFY(item("mtlsEnroll")->isEnabled());
        click(item("mtlsEnroll"));
        QTRY_COMPARE(text("mtlsResult"), nothing);
        // With no backend to talk to, enrolling ends before the host is asked for anything, and
        // the result is the same sentence as for the check.
        QVERIFY(!m_host.calls.contains("enroll_desktop_device"));
        QVERIFY(!m_host.calls.contains("check_backend_connection"));
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestMtlsViews)
#include "test_mtls_views.moc"
