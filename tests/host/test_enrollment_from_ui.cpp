// The UI layer's certificate gate and enrollment service driving the host's real commands
// against a real backend: the pins come from the backend over the UI's own HTTPS client.
#include "cloud/cloud_provider_config.h"
#include "endpoints/backend_settings.h"
#include "fakes/backend_deployment.h"
#include "fakes/fake_oauth_provider.h"
#include "host_fixture.h"
#include "enrollment/certificate_store.h"
#include "enrollment/device_identity.h"
#include "enrollment/enrollment_commands.h"
#include "host_api/bridge_host_api.h"
#include "storage/local_store.h"
#include "secrets/secret_box.h"
#include "cloud/backend/backend_network.h"
#include "cloud/backend/certificate_validator.h"
#include "cloud/backend/desktop_enrollment_service.h"
#include "cloud/backend/unified_mtls_service.h"

#include <QDir>
#include <QTemporaryDir>

using namespace vellumora;

namespace {
// One installation: the host's enrollment commands and the UI services above them.
struct Installation
{
    // Members are built in the order they are declared below, so each service receives objects
    // that already exist: the paths need dir, hostApi needs bridge, enrollment needs hostApi and
    // network, and router needs enrollment. The validator's lambda captures this and reads
    // providerConfig when it is called, so an Installation must stay at its address while a
    // request is pending.
    Installation(const endpoints::BackendSettings &hostSettings, const endpoints::BackendSettings &uiSettings)
          : identity(dir.path()), store(QDir(dir.path()).filePath(QLatin1String(host::CertificateStore::kFileName)),
                                        std::make_shared<ui::SecretBox>(QByteArray(32, 's'))),
            bridge(std::make_unique<host::AsyncRuntime>(2)), hostApi(bridge), network(uiSettings),
            local(QDir(dir.path()).filePath(QStringLiteral("local-storage.db"))),
            providerConfig(network, local, uiSettings.baseUrl, uiSettings.apiKey), enrollment(hostApi, network, uiSettings),
            router(&enrollment), validator(router, [this](ui::Callback<QJsonObject> done) { providerConfig.getConfig(std::move(done)); })
    {
        // Registered here, before a test can call the UI services, because their host calls go
        // through hostApi to this same bridge.
        host::registerEnrollmentCommands(bridge, {identity, store, hostSettings});
    }

    // Must stay the first member: the identity, the certificate store and the UI database keep
    // their files in it, and being destroyed last it is removed after they are gone.
    QTemporaryDir dir;
    host::DeviceIdentity identity;
    host::CertificateStore store;
    host::CommandBridge bridge;
    ui::BridgeHostApi hostApi;
    ui::BackendNetwork network;
    ui::LocalStore local;
    ui::CloudProviderConfigService providerConfig;
    ui::DesktopEnrollmentService enrollment;
    ui::UnifiedMTLSService router;
    ui::CertificateValidator validator;
};

// Turns a callback-style call into a blocking one. T has to be named by the caller, since it
// cannot be deduced from a lambda. An empty optional means no answer came, which is different from
// an answer that reports an error.
template<typename T>
std::optional<T> waitFor(const std::function<void(std::function<void(const T &)>)> &start)
{
    std::optional<T> result;
    start([&result](const T &value) { result = value; });
    // Waiting this way keeps the event loop running, so network replies and queued callbacks can
    // still arrive. The limit is 60000 ms, one minute for the whole operation, and a callback that
    // has already answered ends the wait at once.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60000))
        return std::nullopt;
    return result;
}
} // namespace

class TestEnrollmentFromUi : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Declared before m_backend, which is started with a raw pointer to it: members are destroyed
    // in reverse, so the backend goes before the provider and the working directory.
    std::unique_ptr<testing::FakeOAuthProvider> m_provider;
    testing::BackendDeployment m_backend;

    endpoints::BackendSettings hostSettings() const
    {
        endpoints::BackendSettings settings;
        settings.baseUrl = m_backend.baseUrl();
        settings.serviceDomain = QStringLiteral("devices.vellumora.app");
        settings.extraCaFile = m_backend.caFile();
        settings.apiKey = m_backend.apiKey();
        return settings;
    }
    endpoints::BackendSettings uiSettings(const QString &baseUrl = {}) const
    {
        endpoints::BackendSettings settings;
        // An empty argument selects the running backend. Another address changes nothing else, so
        // a test can break the connection while the key and CA file stay right.
        settings.baseUrl = baseUrl.isEmpty() ? m_backend.baseUrl() : baseUrl;
        settings.apiKey = m_backend.apiKey();
        settings.tunnelDomain = QStringLiteral("ngrok-free.app");
        settings.extraCaFile = m_backend.caFile();
        return settings; // no built-in pin: only the backend's own can let enrollment through
    }

private slots:
    void initTestCase()
    {
        // The provider must exist before the backend starts, and takes its client id and secret
        // from the deployment's own constants so that both sides agree.
        m_provider = std::make_unique<testing::FakeOAuthProvider>(testing::BackendDeployment::kClientId,
                                                                  testing::BackendDeployment::kClientSecret);
        const QString problem = m_backend.start(m_work.filePath(QStringLiteral("backend")), m_provider.get());
        // An empty string means the backend started. A failure here makes Qt Test skip the test
        // functions.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The steps share one installation and build on each other: the later ones use the certificate
    // the first one stored.
    void theGateEnrollsWithThePinsTheBackendPublishes()
    {
        Installation device(hostSettings(), uiSettings());
        const auto status = waitFor<ui::CertificateStatus>([&device](auto done) { device.validator.ensureValidCertificate(done); });
        QVERIFY(status);
        QVERIFY2(status->isValid && status->isEnrolled, qPrintable(status->error.value_or(QString())));
        const auto record = device.store.load();
        // load() gives a record or a text, so the alternative is checked before std::get, which
        // would throw on the wrong one.
        QVERIFY(std::holds_alternative<host::EnrollmentRecord>(record));
        // List comparison also fixes the order: primary pin first, backup second.
        QCOMPARE(std::get<host::EnrollmentRecord>(record).pins, (QStringList{m_backend.primaryPin(), m_backend.backupPin()}));
        QCOMPARE(std::get<host::EnrollmentRecord>(record).deviceId, device.identity.deviceId());

        // A valid certificate is kept: the next gate enrolls nothing.
        const QString serial = std::get<host::EnrollmentRecord>(record).serial;
        // Asks the enrollment service directly, so the validator's own check cannot be what
        // prevents a second enrollment.
        const auto again
            = waitFor<ui::Outcome<ui::DesktopEnrollmentResult>>([&device](auto done) { device.enrollment.ensureEnrolled(done); });
        QVERIFY(again && again->ok());
        // A newly issued certificate would carry another serial, so an equal one shows that the
        // stored record was kept.
        QCOMPARE(std::get<host::EnrollmentRecord>(device.store.load()).serial, serial);

        const auto checked
            = waitFor<ui::Outcome<ui::BackendConnectionCheck>>([&device](auto done) { device.enrollment.checkBackendConnection(done); });
        QVERIFY(checked && checked->ok());
        QVERIFY(checked->value().reachable && checked->value().pinMatched);
        QCOMPARE(checked->value().status, 200);

        const auto configured = waitFor<ui::Outcome<ui::CertificateAndConfig>>(
            [&device](auto done) { device.validator.ensureValidCertificateAndConfig(done); });
        // On a timeout there is no outcome to read an error from, hence the fallback text.
        QVERIFY2(configured && configured->ok(), configured ? qPrintable(configured->error()) : "no answer");
        QVERIFY(configured->value().certStatus.isValid);
        // A missing "providers" entry becomes an empty object, so it fails this check in the same
        // way as a missing provider.
        QVERIFY(configured->value().providerConfig.value(QLatin1String("providers")).toObject().contains(QLatin1String("dropbox")));
    }

    void anUnreachableBackendLeavesANotValidStatusWithItsReason()
    {
        // Nothing is expected to listen on loopback port 1. The host keeps the working address, so
        // the failure comes from the UI's side.
        Installation device(hostSettings(), uiSettings(QStringLiteral("https://127.0.0.1:1")));
        const auto status = waitFor<ui::CertificateStatus>([&device](auto done) { device.validator.ensureValidCertificate(done); });
        QVERIFY(status);
        QVERIFY(!status->isValid && !status->isEnrolled);
        // Just the prefix is compared, because the rest depends on the underlying error. A missing
        // error becomes an empty string and fails too.
        QVERIFY2(status->error.value_or(QString()).startsWith(QLatin1String("Auto-enrollment failed: ")),
                 qPrintable(status->error.value_or(QString())));
        QCOMPARE(ui::CertificateValidator::getStatusMessage(*status),
                 QStringLiteral("Device not enrolled. Please enroll your device first."));
        // The text alternative shows that the failed attempt left no enrollment record behind.
        QVERIFY(std::holds_alternative<QString>(device.store.load()));
    }
};

QTEST_MAIN(TestEnrollmentFromUi)
#include "test_enrollment_from_ui.moc"
