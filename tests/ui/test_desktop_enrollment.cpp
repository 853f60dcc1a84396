/*
 * Exercises DesktopEnrollmentService: where it gets certificate pins, when it renews an
 * enrollment, and how it passes on what the host answers. EnrollmentRig joins the service to a
 * fake host that records commands and to a local HTTP server that plays the pin endpoint, with the
 * clock fixed. A test usually changes a scripted answer first, then starts one operation and waits
 * for its outcome, and finally compares the outcome with the recorded host calls, the pins sent
 * and the HTTP requests.
 */
#include "endpoints/backend_settings.h"
#include "fakes/scripted_http_server.h"
#include "cloud/backend/backend_network.h"
#include "cloud/backend/desktop_enrollment_service.h"
#include "ui/enrollment_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;
using vellumora::endpoints::BackendSettings;
using vellumora::fakes::HostAnswer;
using vellumora::testing::ScriptedAnswer;
using vellumora::testing::ScriptedHttpServer;

namespace {
// The three pins have different texts, so a comparison shows whether the built-in or a fetched pin
// reached the host. Each has 44 characters, the length of a base64 SHA-256 digest.
const QString kBuiltInPin = QStringLiteral("BUILTINBUILTINBUILTINBUILTINBUILTINBUILTIN0=");
const QString kPrimary = QStringLiteral("PRIMARYPRIMARYPRIMARYPRIMARYPRIMARYPRIMARY0=");
const QString kBackup = QStringLiteral("BACKUPBACKUPBACKUPBACKUPBACKUPBACKUPBACKUP0=");
// The service's notion of now. The expiry dates in the two-day rows are counted from it, so they
// do not age with the real clock.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2030-01-01T00:00:00Z"), Qt::ISODate);
} // namespace

// The service against fake host commands and a real local server for the pin endpoint.
struct EnrollmentRig
{
    // An empty `baseUrl` means the rig's own server. The settings are filled in before the network
    // and the service are built from them.
    explicit EnrollmentRig(const QString &baseUrl = {}, const QString &tunnelDomain = QStringLiteral("ngrok-free.app"))
    {
        settings.baseUrl = baseUrl.isEmpty() ? server.baseUrl() : baseUrl;
        settings.builtInPins = {kBuiltInPin};
        settings.tunnelDomain = tunnelDomain;
        network = std::make_unique<BackendNetwork>(settings);
        service = std::make_unique<DesktopEnrollmentService>(host, *network, settings, QString(), [] { return kNow; });
        // By default the endpoint offers both pins; a test that needs another answer sets it after
        // building the rig.
        server.setAnswer({200, QJsonDocument(QJsonObject{{"sha256_base64", kPrimary}, {"backup_pin_base64", kBackup}}).toJson()});
    }

    // Takes a pointer to any service method whose only parameter is a callback for an enrollment
    // result, calls it on the current service and waits for the outcome.
    Outcome<DesktopEnrollmentResult> run(void (DesktopEnrollmentService::*operation)(Callback<DesktopEnrollmentResult>))
    {
        return awaitOutcome<DesktopEnrollmentResult>([this, operation](auto done) { (service.get()->*operation)(done); });
    }

    // Declaration order matters: members are destroyed in reverse, so the service goes first, then
    // the network, while the host, server and settings they were built with still exist.
    vellumora::fakes::FakeHostApi host;
    ScriptedHttpServer server;
    BackendSettings settings;
    std::unique_ptr<BackendNetwork> network;
    std::unique_ptr<DesktopEnrollmentService> service;
};

class TestDesktopEnrollment : public QObject
{
    Q_OBJECT
private slots:
    void enrollmentSendsTheBackendsPinsOrFallsBack_data()
    {
        QTest::addColumn<QString>("where"); // "server", "tunnel" or "down"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expectedPins");
        QTest::addColumn<bool>("fallsBack");

        const auto pins = [](const QJsonObject &json) { return QJsonDocument(json).toJson(); };
        // The server would offer the primary pin here, so seeing the built-in one shows that the
        // endpoint's answer was not used.
        QTest::newRow("tunnel domain: built-in, no request")
            << "tunnel" << 200 << pins({{"sha256_base64", kPrimary}}) << QStringList{kBuiltInPin} << false;
        QTest::newRow("both pins") << "server" << 200 << pins({{"sha256_base64", kPrimary}, {"backup_pin_base64", kBackup}})
                                   << QStringList{kPrimary, kBackup} << false;
        QTest::newRow("only primary") << "server" << 200 << pins({{"sha256_base64", kPrimary}}) << QStringList{kPrimary} << false;
        // An empty primary is left out of the list instead of being sent as an empty pin.
        QTest::newRow("only backup") << "server" << 200 << pins({{"sha256_base64", ""}, {"backup_pin_base64", kBackup}})
                                     << QStringList{kBackup} << false;
        // An answer without a usable pin counts as unavailable, even with status 200.
        QTest::newRow("empty members") << "server" << 200 << pins({{"sha256_base64", ""}, {"backup_pin_base64", ""}})
                                       << QStringList{kBuiltInPin} << true;
        // The body holds a usable pin, so it must be the status that rules it out.
        QTest::newRow("404") << "server" << 404 << pins({{"sha256_base64", kPrimary}}) << QStringList{kBuiltInPin} << true;
        QTest::newRow("bad JSON") << "server" << 200 << QByteArray("{\"sha256_base64\": ") << QStringList{kBuiltInPin} << true;
        // Status and body are only fillers here, since the service is pointed at an address where
        // nothing listens.
        QTest::newRow("server down") << "down" << 0 << QByteArray() << QStringList{kBuiltInPin} << true;
    }

    void enrollmentSendsTheBackendsPinsOrFallsBack()
    {
        QFETCH(QString, where);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expectedPins);
        QFETCH(bool, fallsBack);

        // The local server's address stands in for the tunnel: it contains the domain.
        EnrollmentRig rig(where == QLatin1String("down") ? ScriptedHttpServer::deadBaseUrl() : QString(),
                          where == QLatin1String("tunnel") ? QStringLiteral("127.0.0.1") : QStringLiteral("ngrok-free.app"));
        rig.server.setAnswer({status, body});
        // An expected message that never arrives fails the test, so these lines also require both
        // fallback warnings.
        if (fallsBack) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Certificate pins unavailable")));
            QTest::ignoreMessage(QtWarningMsg, "⚠️  Falling back to default pins");
        }

        const Outcome<DesktopEnrollmentResult> result = rig.run(&DesktopEnrollmentService::enrollDevice);

        QVERIFY2(result.ok(), qPrintable(result.error()));
        // The comparison includes the order: the primary pin goes before the backup.
        QCOMPARE(rig.host.pinsSentTo("enroll_desktop_device"), expectedPins);
        QCOMPARE(rig.host.arguments.value("enroll_desktop_device").value("backendUrl").toString(), rig.settings.baseUrl);
        if (where == QLatin1String("tunnel")) {
            QVERIFY(rig.server.requests().isEmpty());
        } else if (where == QLatin1String("server")) {
            QCOMPARE(rig.server.requests().size(), 1);
            QCOMPARE(rig.server.requests().first().method, QByteArray("GET"));
            QCOMPARE(rig.server.requests().first().target, QByteArray("/public/ca-certificate-pin"));
        }
    }

    void ensureEnrolledFollowsTheTwoDayRule_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QStringList>("expectedCalls");
        const QStringList kept{"check_enrollment_status"};
        const QStringList enrolls{"check_enrollment_status", "enroll_desktop_device"};
        // The old enrollment is removed before the new one is made; without an existing enrollment
        // the removal is skipped.
        const QStringList reEnrolls{"check_enrollment_status", "unenroll_desktop_device", "enroll_desktop_device"};
        using Host = vellumora::fakes::FakeHostApi;
        QTest::newRow("not enrolled") << Host::status(false) << enrolls;
        QTest::newRow("3 days left") << Host::status(true, "2030-01-04T00:00:00Z") << kept;
        // The limit itself still counts as valid: exactly 48 hours remain, and renewal starts only
        // below that.
        QTest::newRow("exactly 2 days left") << Host::status(true, "2030-01-03T00:00:00Z") << kept;
        QTest::newRow("1 day left") << Host::status(true, "2030-01-02T00:00:00Z") << reEnrolls;
        QTest::newRow("expired") << Host::status(true, "2029-12-01T00:00:00Z") << reEnrolls;
        // A time without a zone must still be readable; if it were treated like the garbled row,
        // the device would be enrolled again.
        QTest::newRow("no zone is UTC: 3 days") << Host::status(true, "2030-01-04T00:00:00") << kept;
        // 01:00 at +03:00 is 22:00 UTC on 2 January, 46 hours from now and so below the limit.
        // Ignoring the offset would give 49 hours and wrongly keep the certificate.
        QTest::newRow("offset: 1 day in UTC") << Host::status(true, "2030-01-03T01:00:00+03:00") << reEnrolls;
        // Six fractional digits must not make the expiry unreadable, which would lead to a
        // needless renewal.
        QTest::newRow("microseconds: 3 days") << Host::status(true, "2030-01-04T00:00:00.123456Z") << kept;
        // An expiry that is absent or cannot be read is treated as due for renewal, not as valid.
        QTest::newRow("absent expiry") << Host::status(true) << reEnrolls;
        QTest::newRow("garbled expiry") << Host::status(true, "next Tuesday") << reEnrolls;
    }

    void ensureEnrolledFollowsTheTwoDayRule()
    {
        QFETCH(QJsonObject, status);
        QFETCH(QStringList, expectedCalls);
        EnrollmentRig rig;
        rig.host.answers["check_enrollment_status"] = HostAnswer::success(status);
        // A single expected call means the enrollment is kept, and then the service has to log
        // this message.
        if (expectedCalls.size() == 1)
            QTest::ignoreMessage(QtInfoMsg, "✅ Device already enrolled and certificate is valid");

        const Outcome<DesktopEnrollmentResult> result = rig.run(&DesktopEnrollmentService::ensureEnrolled);

        QVERIFY2(result.ok(), qPrintable(result.error()));
        // Compares the whole call list, so an extra command or a changed order fails too.
        QCOMPARE(rig.host.calls, expectedCalls);
        QVERIFY(result.value().enrolled);
        // A kept enrollment reports the expiry text exactly as the host gave it. After enrolling,
        // the date comes from the fake host's answer to the enroll command, which this test leaves
        // at its default.
        const QString expected
            = expectedCalls.size() == 1 ? status.value("certificate_expires_at").toString() : QStringLiteral("2031-01-01T00:00:00Z");
        QCOMPARE(result.value().certificateExpiresAt.value_or(QString()), expected);
    }

    void forceReEnrollStopsWhenUnenrollFails()
    {
        EnrollmentRig rig;
        // Only the removal fails; the enroll command could still succeed, so a missing call to it
        // shows that the service stopped.
        rig.host.answers["unenroll_desktop_device"] = HostAnswer::failure("Keychain is locked");

        const Outcome<DesktopEnrollmentResult> result = rig.run(&DesktopEnrollmentService::forceReEnroll);

        QVERIFY(!result.ok());
        QCOMPARE(result.error(), QStringLiteral("Keychain is locked"));
        QCOMPARE(rig.host.calls, QStringList{"unenroll_desktop_device"});
        // The pins are not fetched ahead of the removal, so a failure there costs no request.
        QVERIFY(rig.server.requests().isEmpty());
    }

    // The host can fail in two ways: by rejecting the command, or by answering it with `success`
    // set to false and an error text.
    void enrollDevicePassesFailuresOn_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("error");
        QTest::newRow("rejected call") << true << "Enrollment failed with status 400 Bad Request: bad csr";
        QTest::newRow("success false") << false << "store refused";
    }

    void enrollDevicePassesFailuresOn()
    {
        QFETCH(bool, rejected);
        QFETCH(QString, error);
        EnrollmentRig rig;
        QJsonObject unsuccessful = vellumora::fakes::FakeHostApi::status(false);
        unsuccessful["success"] = false;
        unsuccessful["error"] = error;
        rig.host.answers["enroll_desktop_device"] = rejected ? HostAnswer::failure(error) : HostAnswer::success(unsuccessful);
        // An answered but unsuccessful enrollment is logged as a warning. The error text is
        // escaped so that it matches literally inside the pattern.
        if (!rejected)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(error)));

        const Outcome<DesktopEnrollmentResult> result = rig.run(&DesktopEnrollmentService::enrollDevice);

        // An outcome that is ok only says that the host answered. With `success` false the reason
        // sits in the value's `error`, so a caller must look there as well.
        QCOMPARE(result.ok(), !rejected);
        QCOMPARE(rejected ? result.error() : result.value().error.value_or(QString()), error);
    }

    void hostAnswersAreReadField_data()
    {
        QTest::addColumn<bool>("enrolled");
        QTest::addColumn<QJsonValue>("expiresAt");
        QTest::newRow("enrolled") << true << QJsonValue("2030-05-01T10:00:00Z");
        // A null expiry must arrive as no value at all, not as an empty text.
        QTest::newRow("not enrolled, null expiry") << false << QJsonValue(QJsonValue::Null);
    }

    void hostAnswersAreReadField()
    {
        QFETCH(bool, enrolled);
        QFETCH(QJsonValue, expiresAt);
        EnrollmentRig rig;
        rig.host.answers["check_enrollment_status"] = HostAnswer::success(vellumora::fakes::FakeHostApi::status(enrolled, expiresAt));

        // Device details and enrollment status come from separate host commands, yet both must
        // carry the same device id.
        const auto info = awaitOutcome<DesktopDeviceInfo>([&rig](auto done) { rig.service->getDeviceInfo(done); });
        const auto status = rig.run(&DesktopEnrollmentService::checkEnrollmentStatus);

        QVERIFY(info.ok() && status.ok());
        QCOMPARE(info.value().deviceId, QString::fromLatin1(vellumora::fakes::FakeHostApi::kDeviceId));
        QCOMPARE(info.value().deviceModel, QStringLiteral("Desktop"));
        QCOMPARE(status.value().enrolled, enrolled);
        QCOMPARE(status.value().deviceId, QString::fromLatin1(vellumora::fakes::FakeHostApi::kDeviceId));
        // A JSON string yields a value and null yields none; in the null case both sides of the
        // next comparison are empty strings.
        QCOMPARE(status.value().certificateExpiresAt.has_value(), expiresAt.isString());
        QCOMPARE(status.value().certificateExpiresAt.value_or(QString()), expiresAt.toString());
        QVERIFY(!status.value().error.has_value());
    }

    void backendConnectionCheckUsesTheSamePins()
    {
        EnrollmentRig rig;
        // The command itself succeeds while its content reports an unreachable backend, which
        // keeps the two kinds of failure apart.
        rig.host.answers["check_backend_connection"] = HostAnswer::success(
            QJsonObject{{"reachable", false}, {"status", 0}, {"pinMatched", false}, {"error", "certificate pin mismatch"}});

        const auto check = awaitOutcome<BackendConnectionCheck>([&rig](auto done) { rig.service->checkBackendConnection(done); });

        // As with enrollment, ok means that the host answered, so the verdict has to be read from
        // `reachable` and `error`.
        QVERIFY(check.ok());
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(rig.host.pinsSentTo("check_backend_connection"), (QStringList{kPrimary, kBackup}));
        QVERIFY(!check.value().reachable);
        QCOMPARE(check.value().error.value_or(QString()), QStringLiteral("certificate pin mismatch"));
    }

    // With no pin built in, nothing answering at the address is said as such; the host, which
    // would only report that it was given no pins, is not asked.
    void nothingAnsweringWithoutBuiltInPinsIsSaid()
    {
        EnrollmentRig rig(ScriptedHttpServer::deadBaseUrl());
        rig.settings.builtInPins.clear();
        // Built again so that the service is constructed from settings without pins; the network
        // stays the one made for the dead address.
        rig.service = std::make_unique<DesktopEnrollmentService>(rig.host, *rig.network, rig.settings, QString(), [] { return kNow; });
        // Expected twice because one registration covers one message, and both operations below
        // try to fetch the pins.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Certificate pins unavailable: Connection refused")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Certificate pins unavailable: Connection refused")));

        const auto enrolled = rig.run(&DesktopEnrollmentService::enrollDevice);
        const auto check = awaitOutcome<BackendConnectionCheck>([&rig](auto done) { rig.service->checkBackendConnection(done); });

        // Both operations must report the network error itself, with a kind that tells an
        // unreachable backend from other failures.
        for (const auto &[error, kind] : {std::pair{enrolled.error(), enrolled.kind()}, std::pair{check.error(), check.kind()}}) {
            QCOMPARE(error, QStringLiteral("Connection refused"));
            QCOMPARE(kind, FailureKind::Unreachable);
        }
        QVERIFY(!enrolled.ok() && !check.ok());
        QVERIFY2(!rig.host.calls.contains(QStringLiteral("enroll_desktop_device")), qPrintable(rig.host.calls.join(' ')));
        QVERIFY(!rig.host.calls.contains(QStringLiteral("check_backend_connection")));
    }

    void aMissingHostCommandIsAFailureNotAHang()
    {
        EnrollmentRig rig;
        // Takes away the fake's answer, so the host no longer knows the command.
        rig.host.answers.remove("get_desktop_device_info");

        const auto info = awaitOutcome<DesktopDeviceInfo>([&rig](auto done) { rig.service->getDeviceInfo(done); });

        QVERIFY(!info.ok());
        // The error has to name the command, so that a mismatch between service and host can be
        // traced.
        QVERIFY2(info.error().contains(QLatin1String("get_desktop_device_info")), qPrintable(info.error()));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEnrollment)
#include "test_desktop_enrollment.moc"
