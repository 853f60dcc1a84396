#include "core/router.h"
#include "fakes/fake_host_api.h"
#include "fakes/scripted_http_server.h"
#include "views/ui_harness.h"

#include <QJsonObject>
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora;
using fakes::HostAnswer;

// The settings dialog's way to the mutual-TLS diagnostic page, and what the page shows of
// the host's answers. The backend address points at a closed local port, so the pins fall
// back at once and nothing reaches the network.
class TestMtlsViews : public QObject
{
    Q_OBJECT
    // Declared first: it outlives the UI layer that calls it.
    fakes::FakeHostApi m_host;
    UiHarness m_ui;

    static constexpr auto kDeviceId = "0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e";

    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    QString text(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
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
        qputenv("VELLUMORA_BACKEND_URL", testing::ScriptedHttpServer::deadBaseUrl().toUtf8());
        // No enrollment commands until registerFakeHost().
        for (const char *command : {"get_desktop_device_info", "check_enrollment_status", "enroll_desktop_device",
                                    "unenroll_desktop_device", "check_backend_connection"})
            m_host.answers.remove(command);
        m_ui.host = &m_host;
        QVERIFY(m_ui.open(800, 600));
    }

    void withoutHostCommandsThePageSaysSo()
    {
        m_ui.root->router()->navigate(QStringLiteral("/desktop-mtls-test"));
        QTRY_VERIFY(item("mtlsDeviceId"));
        QTRY_VERIFY(!item("desktopMtlsTestPage")->property("pageState").value<QObject *>()->property("busy").toBool());
        QVERIFY2(text("mtlsDeviceId").startsWith(QLatin1String("Could not read the device information: ")),
                 qPrintable(text("mtlsDeviceId")));
        QVERIFY2(text("mtlsDeviceId").contains(QLatin1String("get_desktop_device_info")), qPrintable(text("mtlsDeviceId")));
        QVERIFY(text("mtlsReachability").startsWith(QLatin1String("Could not run the check: ")));
        QCOMPARE(text("mtlsBackendUrl"), qEnvironmentVariable("VELLUMORA_BACKEND_URL"));
        keepPicture(m_ui.window, "mtls-page-without-host");
        click(item("mtlsBack"));
        QTRY_COMPARE(m_ui.root->router()->currentPath(), QStringLiteral("/"));
    }

    void theSettingsFooterOpensThePage()
    {
        registerFakeHost();
        QQuickItem *page = item("teleprompterPage");
        QTRY_VERIFY(page);
        QObject *dialog = page->property("settingsDialog").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(text("settingsMtlsTest"), QStringLiteral("Desktop mTLS Test"));
        keepPicture(m_ui.window, "settings-footer");

        click(item("settingsMtlsTest"));

        QTRY_COMPARE(m_ui.root->router()->currentPath(), QStringLiteral("/desktop-mtls-test"));
        QTRY_COMPARE(text("mtlsDeviceId"), QString::fromLatin1(kDeviceId));
        QTRY_COMPARE(text("mtlsEnrollment"), QStringLiteral("Not enrolled"));
        QCOMPARE(text("mtlsExpiry"), QStringLiteral("No certificate"));
        keepPicture(m_ui.window, "mtls-page-with-device");
    }

    void aFailedEnrollmentIsShownInPlainWords()
    {
        QTRY_VERIFY(item("mtlsEnroll") && item("mtlsEnroll")->isEnabled());
        m_host.calls.clear();

        click(item("mtlsEnroll"));

        QTRY_COMPARE(text("mtlsResult"), QStringLiteral("That did not work: Enrollment failed with status 400 Bad Request: bad csr"));
        QVERIFY(m_host.calls.contains("enroll_desktop_device"));
        QCOMPARE(m_host.arguments.value("enroll_desktop_device").value("backendUrl").toString(),
                 qEnvironmentVariable("VELLUMORA_BACKEND_URL"));
        QTRY_VERIFY(item("mtlsEnroll")->isEnabled());
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestMtlsViews)
#include "test_mtls_views.moc"
