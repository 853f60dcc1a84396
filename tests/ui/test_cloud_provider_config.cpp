/*
 * Runs the provider configuration service against a scripted HTTP server, a store file on disk and
 * a clock set by hand, and checks whether a configuration comes from memory, from the stored copy
 * or from the backend. Several installations opened on one store path play successive runs of the
 * program, which share nothing but the stored copy. Bad answers are tried twice: first with an
 * empty store, where the error reaches the caller, then with an expired copy, which is served in
 * its place.
 */
#include "cloud/cloud_provider_config.h"
#include "endpoints/backend_settings.h"
#include "enrollment_fixture.h"
#include "fakes/scripted_http_server.h"
#include "storage/local_store.h"
#include "cloud/backend/backend_network.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using vellumora::endpoints::BackendSettings;
using vellumora::testing::ScriptedHttpServer;

namespace {
const QJsonObject kConfig{
    {"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", true}, {"requiresMtls", true}}}}}, {"version", "7"}, {"cacheTtl", 300}};

// One installation's local storage, network and clock, and its configuration service.
struct Installation
{
    // The service works with network, local and now, so it is declared after them: members are
    // built in order of declaration and destroyed in reverse. The lambda reads now at each call,
    // so a test can move the time of a running installation.
    explicit Installation(const QString &baseUrl, const QString &storePath)
          : network(BackendSettings{}), local(storePath), service(network, local, baseUrl, QStringLiteral("k3y"), [this] { return now; })
    {}

    Outcome<QJsonObject> get()
    {
        return awaitOutcome<QJsonObject>([this](auto done) { service.getConfig(done); });
    }

    qint64 now = 1'700'000'000'000;
    BackendNetwork network;
    LocalStore local;
    CloudProviderConfigService service;
};
} // namespace

class TestCloudProviderConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString storePath() const { return m_dir.filePath(QStringLiteral("local.db")); }

private slots:
    // The directory lasts as long as the test object, so the store file is removed before every
    // test and data row. A copy left by an earlier one would be served instead of asking the
    // backend.
    void init() { QFile::remove(storePath()); }

    void theConfigurationIsAskedForWithTheKeyAndKeptForItsLifetime()
    {
        ScriptedHttpServer backend;
        backend.setAnswer({200, QJsonDocument(kConfig).toJson()});
        // The slash added here must not be doubled: the request still has to arrive at
        // /config/providers.
        Installation first(backend.baseUrl() + QLatin1Char('/'), storePath());

        const auto fetched = first.get();
        QVERIFY2(fetched.ok(), qPrintable(fetched.error()));
        QCOMPARE(fetched.value(), kConfig);
        QCOMPARE(backend.requests().size(), 1);
        QCOMPARE(backend.requests().first().target, QByteArray("/config/providers"));
        QCOMPARE(backend.requests().first().headers.value("authorization"), QByteArray("Bearer k3y"));
        QCOMPARE(backend.requests().first().headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject stored = QJsonDocument::fromJson(first.local.getItem(QStringLiteral("cloud_provider_config"))->toUtf8()).object();
        QCOMPARE(stored.value(QLatin1String("config")).toObject(), kConfig);
        // cacheTtl counts seconds: 300 becomes 300'000 ms, so the copy expires at
        // 1'700'000'300'000. JSON keeps it as a double, which holds a number of this size exactly.
        QCOMPARE(qint64(stored.value(QLatin1String("expiresAt")).toDouble()), first.now + 300'000);

        // From memory until the lifetime ends.
        first.now += 299'999;
        QVERIFY(first.get().ok());
        QCOMPARE(backend.requests().size(), 1);

        // The next run finds the stored copy fresh, and gives it a full lifetime from now.
        Installation second(backend.baseUrl(), storePath());
        second.now = first.now;
        QCOMPARE(second.get().value(), kConfig);
        QCOMPARE(backend.requests().size(), 1);
        second.now += 299'000; // past the stored expiry, within the renewed one
        QCOMPARE(second.get().value(), kConfig);
        QCOMPARE(backend.requests().size(), 1);

        // Expired everywhere: asked for again.
        Installation third(backend.baseUrl(), storePath());
        // This is 1'700'000'300'000, the stored expiry itself, which already counts as expired. It
        // also shows that the second run's renewal stayed in its memory and was not written to the
        // store.
        third.now = first.now + 1;
        QTest::ignoreMessage(QtInfoMsg, "⏰ [CloudProviderConfig] Cache expired");
        QVERIFY(third.get().ok());
        QCOMPARE(backend.requests().size(), 2);
    }

    void failuresNameTheirCauseUnlessAStoredCopyRemains_data()
    {
        QTest::addColumn<int>("status"); // 0: nobody listening
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        QTest::newRow("wrong key") << 401 << QByteArray("{\"error\": \"unauthorized\"}")
                                   << "Unauthorized: Invalid or missing API key (401)";
        QTest::newRow("server trouble") << 500 << QByteArray("oops") << "HTTP 500: Internal Server Error";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "The provider configuration could not be read: …";
        QTest::newRow("no providers") << 200 << QByteArray("{\"version\": \"1\"}")
                                      << "The provider configuration could not be read: no providers";
        QTest::newRow("unreachable") << 0 << QByteArray() << "Connection refused";
    }

    void failuresNameTheirCauseUnlessAStoredCopyRemains()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedHttpServer backend;
        backend.setAnswer({status, body});
        const QString baseUrl = status == 0 ? ScriptedHttpServer::deadBaseUrl() : backend.baseUrl();
        Installation device(baseUrl, storePath());
        // ignoreMessage() fails the test when its message does not come, so it is registered just
        // for the rows with an HTTP error.
        if (status >= 300)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The backend answered %1").arg(status)));

        const auto failed = device.get();
        QVERIFY(!failed.ok());
        // An expected text that ends in an ellipsis is a prefix: the reason that follows it is not
        // compared.
        if (error.endsWith(QChar(0x2026)))
            QVERIFY2(failed.error().startsWith(error.chopped(1)), qPrintable(failed.error()));
        else
            QCOMPARE(failed.error(), error);
        // Only a backend that did not answer at all is told apart: the sign-in then says where it looked.
        QCOMPARE(failed.kind(), status == 0 ? FailureKind::Unreachable : FailureKind::Other);

        // An expired stored copy serves instead.
        const QJsonObject old{{"config", kConfig}, {"expiresAt", double(device.now - 1)}};
        // The failed get() left nothing in memory, so the next one reads this copy. It expired 1
        // ms ago.
        QVERIFY(device.local.setItem(QStringLiteral("cloud_provider_config"), QString::fromUtf8(QJsonDocument(old).toJson())));
        QTest::ignoreMessage(QtInfoMsg, "⏰ [CloudProviderConfig] Cache expired");
        QTest::ignoreMessage(QtWarningMsg, "⚠️  Using expired cached configuration as fallback");
        const auto fallback = device.get();
        QVERIFY(fallback.ok());
        QCOMPARE(fallback.value(), kConfig);
    }

    void anUnreadableStoredCopyCountsAsAbsent()
    {
        ScriptedHttpServer backend;
        backend.setAnswer({200, QJsonDocument(kConfig).toJson()});
        Installation device(backend.baseUrl(), storePath());
        // config is a number where an object belongs, and there is no expiresAt.
        QVERIFY(device.local.setItem(QStringLiteral("cloud_provider_config"), QStringLiteral("{\"config\": 5}")));
        QCOMPARE(device.get().value(), kConfig);
        QCOMPARE(backend.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCloudProviderConfig)
#include "test_cloud_provider_config.moc"
