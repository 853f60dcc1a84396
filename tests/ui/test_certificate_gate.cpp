#include "endpoints/backend_settings.h"
#include "fakes/scripted_http_server.h"
#include "cloud/backend/backend_network.h"
#include "cloud/backend/certificate_validator.h"
#include "cloud/backend/desktop_enrollment_service.h"
#include "cloud/backend/unified_mtls_service.h"
#include "ui/enrollment_fixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;
using vellumora::endpoints::BackendSettings;
using vellumora::fakes::HostAnswer;
using vellumora::testing::ScriptedHttpServer;

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(vellumora::fakes::HostAnswer)

// The platform router and the certificate gate over the desktop enrollment, whose host
// commands are fakes; the pins come from a server that is down, so the built-in ones are used.
struct GateRig
{
    explicit GateRig(bool withHost = true)
    {
        settings.baseUrl = ScriptedHttpServer::deadBaseUrl();
        settings.builtInPins = {QStringLiteral("BUILTIN=")};
        network = std::make_unique<BackendNetwork>(settings);
        desktop = std::make_unique<DesktopEnrollmentService>(host, *network, settings);
        QTest::ignoreMessage(QtInfoMsg, withHost ? "🔐 [Unified mTLS] Initialized for platform: desktop"
                                                 : "🔐 [Unified mTLS] Initialized for platform: web");
        router = std::make_unique<UnifiedMTLSService>(withHost ? desktop.get() : nullptr);
        validator = std::make_unique<CertificateValidator>(*router, [this](Callback<QJsonObject> done) {
            ++configFetches;
            deliverLater(router.get(), [this, done] {
                done(configError.isEmpty() ? Outcome<QJsonObject>::success(config) : Outcome<QJsonObject>::failure(configError));
            });
        });
    }

    // Waits for the gate's answer; if none arrives, a default-constructed CertificateStatus takes
    // its place, so the caller has a status to check either way.
    CertificateStatus ensureValid()
    {
        return awaitValue<CertificateStatus>([this](auto done) { validator->ensureValidCertificate(done); }).value_or(CertificateStatus());
    }
    // One announcement swallows one message, and a fall back to the built-in pins logs these two.
    // Call it once for each enrollment a test expects to reach the pins.
    void quietPinFallback()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Certificate pins unavailable")));
        QTest::ignoreMessage(QtWarningMsg, "⚠️  Falling back to default pins");
    }

    vellumora::fakes::FakeHostApi host;
    BackendSettings settings;
    std::unique_ptr<BackendNetwork> network;
    std::unique_ptr<DesktopEnrollmentService> desktop;
    std::unique_ptr<UnifiedMTLSService> router;
    std::unique_ptr<CertificateValidator> validator;
    // Tests compare the delivered configuration with this object, so they notice if the gate
    // alters it on the way.
    QJsonObject config{{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", true}, {"requiresMtls", true}}}}}};
    // While this is empty the fetch succeeds with config; otherwise it fails with this text.
    QString configError;
    int configFetches = 0;
};

class TestCertificateGate : public QObject
{
    Q_OBJECT
private slots:
    void statusMessages_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("enrolled");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<std::optional<int>>("days");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const std::optional<int> none;
        QTest::newRow("not enrolled wins") << false << false << true << std::optional(3) << "x"
                                           << "Device not enrolled. Please enroll your device first.";
        QTest::newRow("expired") << false << true << true << std::optional(3) << ""
                                 << "Certificate has expired. Please renew your enrollment.";
        QTest::newRow("invalid with days") << false << true << false << std::optional(1) << ""
                                           << "Certificate expires in 1 days. Please renew soon.";
        QTest::newRow("valid with days") << true << true << false << std::optional(42) << ""
                                         << "Certificate valid for 42 more days.";
        QTest::newRow("valid, no days, error") << true << true << false << none << "Keychain unavailable"
                                               << "Keychain unavailable";
        QTest::newRow("valid, no days, no error") << true << true << false << none << QString() << "Certificate status unknown.";
    }

    void statusMessages()
    {
        QFETCH(bool, valid);
        QFETCH(bool, enrolled);
        QFETCH(bool, expired);
        QFETCH(std::optional<int>, days);
        QFETCH(QString, error);
        QFETCH(QString, message);
        CertificateStatus status;
        status.isValid = valid;
        status.isEnrolled = enrolled;
        status.isExpired = expired;
        status.daysUntilExpiry = days;
        // A null text leaves the optional error unset, which is what the last row needs to reach
        // the unknown status.
        if (!error.isNull())
            status.error = error;
        QCOMPARE(CertificateValidator::getStatusMessage(status), message);
    }

    // The platform named by the host decides the key storage that is reported: "macos" gives a
    // hardware store called macOS Keychain, "desktop" gives none.
    void desktopStatusCombinesStatusAndDeviceInfo_data()
    {
        QTest::addColumn<QString>("hostPlatform");
        QTest::addColumn<bool>("hasHSM");
        QTest::addColumn<QString>("hsmType");
        QTest::newRow("linux") << "desktop" << false << "None";
        QTest::newRow("macos") << "macos" << true << "macOS Keychain";
    }

    void desktopStatusCombinesStatusAndDeviceInfo()
    {
        QFETCH(QString, hostPlatform);
        QFETCH(bool, hasHSM);
        QFETCH(QString, hsmType);
        GateRig rig;
        rig.host.answers["check_enrollment_status"]
            = HostAnswer::success(vellumora::fakes::FakeHostApi::status(true, "2031-01-01T00:00:00Z"));
        rig.host.answers["get_desktop_device_info"] = HostAnswer::success(QJsonObject{{"device_id", "abc"},
                                                                                      {"platform", hostPlatform},
                                                                                      {"device_model", "Desktop"},
                                                                                      {"os_version", "14.2"},
                                                                                      {"has_certificate", true}});

        const auto status = awaitOutcome<MTLSEnrollmentStatus>([&rig](auto done) { rig.router->checkEnrollmentStatus(done); });

        QVERIFY(status.ok());
        QCOMPARE(status.value().platform, QStringLiteral("desktop"));
        QVERIFY(status.value().enrolled);
        QCOMPARE(status.value().deviceId.value_or(QString()), QString::fromLatin1(vellumora::fakes::FakeHostApi::kDeviceId));
        QCOMPARE(status.value().osVersion.value_or(QString()), QStringLiteral("14.2"));
        QCOMPARE(status.value().hasHSM.value_or(!hasHSM), hasHSM);
        QCOMPARE(status.value().hsmType.value_or(QString()), hsmType);
        QVERIFY(rig.router->supportsMTLS());
        QVERIFY(!rig.router->supportsHSM());
    }

    void desktopEnrollmentResultsAreMapped()
    {
        GateRig rig;
        QJsonObject already = vellumora::fakes::FakeHostApi::status(true, "2031-01-01T00:00:00Z");
        already["already_enrolled"] = true;
        rig.host.answers["enroll_desktop_device"] = HostAnswer::success(already);
        rig.quietPinFallback();
        rig.quietPinFallback();

        const auto ensured = awaitOutcome<MTLSEnrollmentResult>([&rig](auto done) { rig.router->ensureEnrolled(done); });
        const auto forced = awaitOutcome<MTLSEnrollmentResult>([&rig](auto done) { rig.router->forceReEnroll(done); });

        QVERIFY(ensured.ok() && forced.ok());
        QVERIFY(ensured.value().success && ensured.value().enrolled);
        QCOMPARE(ensured.value().deviceId.value_or(QString()), QString::fromLatin1(vellumora::fakes::FakeHostApi::kDeviceId));
        QVERIFY2(ensured.value().alreadyEnrolled.value_or(false), "the host's already_enrolled is passed on");
        QVERIFY2(!forced.value().alreadyEnrolled.has_value(), "a forced enrollment never reports already enrolled");
        QCOMPARE(rig.host.calls,
                 (QStringList{"check_enrollment_status", "enroll_desktop_device", "unenroll_desktop_device", "enroll_desktop_device"}));
    }

    // On the web a missing certificate is no obstacle: ensuring enrollment succeeds while enrolled
    // stays false, and the gate reports a valid status. Only a forced enrollment fails, with a
    // text that says why.
    void webPathNeedsNoHost()
    {
        GateRig rig(false);
        QCOMPARE(rig.router->getPlatform(), QStringLiteral("web"));
        QVERIFY(!rig.router->supportsMTLS());
        QVERIFY(!rig.router->supportsHSM());

        const auto status = awaitOutcome<MTLSEnrollmentStatus>([&rig](auto done) { rig.router->checkEnrollmentStatus(done); });
        const auto ensured = awaitOutcome<MTLSEnrollmentResult>([&rig](auto done) { rig.router->ensureEnrolled(done); });
        const auto forced = awaitOutcome<MTLSEnrollmentResult>([&rig](auto done) { rig.router->forceReEnroll(done); });
        const auto gated = awaitOutcome<CertificateAndConfig>([&rig](auto done) { rig.validator->ensureValidCertificateAndConfig(done); });

        QVERIFY(status.ok() && !status.value().enrolled);
        // The fallback true makes an unset value fail, so the router has to say outright that
        // there is no hardware store.
        QVERIFY(!status.value().hasHSM.value_or(true));
        QVERIFY(ensured.ok() && ensured.value().success && !ensured.value().enrolled);
        QVERIFY(forced.ok() && !forced.value().success);
        QCOMPARE(forced.value().error.value_or(QString()), QStringLiteral("Web platform does not support mTLS"));
        QVERIFY(gated.ok());
        QVERIFY(gated.value().certStatus.isValid);
        QCOMPARE(gated.value().providerConfig, rig.config);
        QVERIFY(rig.ensureValid().isValid);
        // The rig did build a desktop service on this host, so an empty list shows that the web
        // path goes round it.
        QVERIFY(rig.host.calls.isEmpty());
    }

    void aValidCertificateNeedsNoEnrollment()
    {
        GateRig rig;
        rig.host.answers["check_enrollment_status"]
            = HostAnswer::success(vellumora::fakes::FakeHostApi::status(true, "2031-01-01T00:00:00Z"));

        const CertificateStatus status = rig.ensureValid();

        QVERIFY(status.isValid && status.isEnrolled && !status.isExpired);
        QVERIFY(!rig.host.calls.contains("enroll_desktop_device"));
    }

    void failedAutoEnrollmentBecomesAStatus_data()
    {
        QTest::addColumn<HostAnswer>("enrollAnswer");
        QTest::addColumn<QString>("error");
        QJsonObject noSuccess = vellumora::fakes::FakeHostApi::status(false);
        noSuccess["success"] = false;
        QTest::newRow("host rejects") << HostAnswer::failure("Failed to send enrollment request: connection refused")
                                      << "Auto-enrollment failed: Failed to send enrollment request: connection refused";
        QTest::newRow("no success, no error") << HostAnswer::success(noSuccess)
                                              << "Auto-enrollment failed: Enrollment failed - no certificate received";
        QTest::newRow("enrolled but status unchanged")
            << HostAnswer::success(vellumora::fakes::FakeHostApi::status(true, "2031-01-01T00:00:00Z"))
            << "Auto-enrollment failed: Certificate still invalid after enrollment";
    }

    void failedAutoEnrollmentBecomesAStatus()
    {
        QFETCH(HostAnswer, enrollAnswer);
        QFETCH(QString, error);
        GateRig rig;
        rig.host.answers["enroll_desktop_device"] = enrollAnswer;
        rig.quietPinFallback();
        QTest::ignoreMessage(
            QtInfoMsg, "🔐 Certificate not valid, starting automatic enrollment... Device not enrolled. Please enroll your device first.");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Auto-enrollment failed")));
        if (enrollAnswer.ok() && !enrollAnswer.value().toObject().value("success").toBool())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Enrollment did not succeed")));

        const CertificateStatus status = rig.ensureValid();

        QVERIFY(!status.isValid);
        QVERIFY(!status.isEnrolled);
        QCOMPARE(status.error.value_or(QString()), error);
        QCOMPARE(CertificateValidator::getStatusMessage(status), QStringLiteral("Device not enrolled. Please enroll your device first."));
    }

    void theConfigIsFetchedEvenWithoutCertificate_data()
    {
        QTest::addColumn<QString>("configError");
        QTest::newRow("config fetched") << QString();
        QTest::newRow("config fails") << "Failed to fetch provider configuration: 401";
    }

    void theConfigIsFetchedEvenWithoutCertificate()
    {
        QFETCH(QString, configError);
        GateRig rig;
        rig.configError = configError;
        rig.host.answers["enroll_desktop_device"] = HostAnswer::failure("Failed to store certificate: denied");
        rig.quietPinFallback();
        QTest::ignoreMessage(QtWarningMsg, "⚠️  Certificate validation/enrollment failed, fetching provider config anyway...");

        const auto gated = awaitOutcome<CertificateAndConfig>([&rig](auto done) { rig.validator->ensureValidCertificateAndConfig(done); });

        QCOMPARE(rig.configFetches, 1);
        QCOMPARE(gated.ok(), configError.isEmpty());
        if (gated.ok()) {
            QVERIFY(!gated.value().certStatus.isValid);
            QCOMPARE(gated.value().certStatus.error.value_or(QString()),
                     QStringLiteral("Auto-enrollment failed: Failed to store certificate: denied"));
            QCOMPARE(gated.value().providerConfig, rig.config);
        } else {
            QCOMPARE(gated.error(), configError);
        }
    }
};

// Gives the tests a core application without a GUI, whose event loop carries the delayed answers.
// The generated moc file is included below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestCertificateGate)
#include "test_certificate_gate.moc"
