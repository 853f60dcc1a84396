#include "persistence/local_store.h"
#include "stores/cloud_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// A provider whose answers the test sets; it records what the store asked of it.
class FakeCloudService : public QObject, public CloudService
{
public:
    explicit FakeCloudService(QString id) : m_id(std::move(id)) {}

    QString providerId() const override { return m_id; }
    void connect(Callback<void> done) override { answer("connect", done, connectFailure); }
    void handleOAuthCallback(const QString &code, const QString &state, Callback<void> done) override
    {
        if (!callbackFailure)
            connected = true;
        answer("complete " + code + " " + state, done, callbackFailure);
    }
    void disconnect(Callback<void> done) override
    {
        if (!disconnectFailure)
            connected = false;
        answer("disconnect", done, disconnectFailure);
    }
    bool isConnected() const override { return connected; }
    bool hasInitialize() const override { return true; }
    void initialize(Callback<void> done) override
    {
        connected = hasStoredToken;
        answer("initialize", done, std::nullopt);
    }
    void restoreSession(Callback<bool> done) override
    {
        calls << QStringLiteral("restore");
        connected = restores;
        deliverLater(this, [done, ok = restores] { done(Outcome<bool>::success(ok)); });
    }
    void getUserInfo(Callback<CloudAccount> done) override
    {
        calls << QStringLiteral("account");
        const auto answer = [done, id = m_id] { done(Outcome<CloudAccount>::success({id + " user", id + "@example.org"})); };
        if (holdAccount)
            heldAccount = answer;
        else
            deliverLater(this, answer);
    }

    void listFiles(const QString &, Callback<QList<CloudFile>> done) override
    {
        deliverLater(this, [done] { done(Outcome<QList<CloudFile>>::success({})); });
    }
    void downloadFile(const QString &, Callback<QString> done) override
    {
        deliverLater(this, [done] { done(Outcome<QString>::success(QString())); });
    }
    void uploadFile(const QString &path, const QString &, Callback<CloudFile> done) override
    {
        deliverLater(this, [done, path] { done(Outcome<CloudFile>::success({path, path, path, 0, {}, false})); });
    }
    void deleteFile(const QString &, Callback<void> done) override
    {
        deliverLater(this, [done] { done(Outcome<void>::success()); });
    }

    bool holdAccount = false; // the account answer waits in heldAccount
    std::function<void()> heldAccount;
    bool connected = false;
    bool hasStoredToken = false;
    bool restores = true;
    std::optional<QString> connectFailure;
    std::optional<QString> callbackFailure;
    std::optional<QString> disconnectFailure;
    QStringList calls;

private:
    void answer(const QString &call, const Callback<void> &done, const std::optional<QString> &failure)
    {
        calls << call;
        deliverLater(this, [done, failure] { done(failure ? Outcome<void>::failure(*failure) : Outcome<void>::success()); });
    }

    QString m_id;
};

const QJsonObject kBothEnabled{{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", true}}}, {"googledrive", QJsonObject{{"enabled", true}}}}},
                               {"cacheTtl", 300}};

// The store with two fake providers and the host, gate and configuration it depends on.
struct Fixture : QObject
{
    Fixture()
        : local(dir.filePath(QStringLiteral("local.db"))),
          store({&dropbox, &googledrive}, local,
                {[this](Callback<QJsonObject> done) {
                     calls << QStringLiteral("config");
                     deliverLater(this, [this, done] { done(config); });
                 },
                 [this](Callback<CertificateAndConfig> done) {
                     calls << QStringLiteral("gate");
                     deliverLater(this, [this, done] {
                         done(config.ok() ? Outcome<CertificateAndConfig>::success({certificate, config.value()})
                                          : Outcome<CertificateAndConfig>::failure(config.error()));
                     });
                 },
                 [this](std::function<void(bool)> done) { deliverLater(this, [done] { done(true); }); },
                 [this](Callback<void> done) {
                     calls << QStringLiteral("server");
                     deliverLater(this, [this, done] { done(serverFailure ? Outcome<void>::failure(*serverFailure) : Outcome<void>::success()); });
                 },
                 [this](Callback<OAuthCallbackPayload> done) {
                     calls << QStringLiteral("listen");
                     wait = std::move(done);
                 },
                 [this] { calls << QStringLiteral("cancel"); }})
    {
        certificate.isValid = certificate.isEnrolled = true;
    }

    void redirect(const Outcome<OAuthCallbackPayload> &payload)
    {
        QVERIFY(wait);
        const auto ended = std::exchange(wait, {});
        ended(payload);
    }

    template<typename T>
    static std::optional<Outcome<T>> await(const std::function<void(Callback<T>)> &start)
    {
        std::optional<Outcome<T>> got;
        start([&got](const Outcome<T> &outcome) { got = outcome; });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 5000))
            return std::nullopt;
        return got;
    }

    QTemporaryDir dir;
    LocalStore local;
    FakeCloudService dropbox{QStringLiteral("dropbox")};
    FakeCloudService googledrive{QStringLiteral("googledrive")};
    Outcome<QJsonObject> config = Outcome<QJsonObject>::success(kBothEnabled);
    CertificateStatus certificate;
    std::optional<QString> serverFailure;
    Callback<OAuthCallbackPayload> wait;
    QStringList calls;
    CloudStore store;
};

QStringList ids(const QVariantList &providers)
{
    QStringList list;
    for (const QVariant &provider : providers)
        list << provider.toMap().value(QStringLiteral("id")).toString();
    return list;
}
} // namespace

class TestCloudStore : public QObject
{
    Q_OBJECT
private slots:
    void aSignInWaitsForTheBrowserAndActivatesTheProvider()
    {
        Fixture f;
        bool done = false;
        f.store.connect(QStringLiteral("dropbox"), [&done](const Outcome<void> &outcome) { done = outcome.ok(); });
        QVERIFY(f.store.isConnecting());
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        // The wait began before the browser was asked to open.
        QCOMPARE(f.calls, (QStringList{"gate", "server", "listen"}));
        QCOMPARE(f.dropbox.calls, QStringList{"connect"});

        f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("c0de"), QStringLiteral("st4te")}));
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QCOMPARE(f.dropbox.calls, (QStringList{"connect", "complete c0de st4te", "account"}));
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("dropbox"));
        QCOMPARE(f.local.getItem(QStringLiteral("cloud_active_provider")), std::optional<QString>(QStringLiteral("dropbox")));
        QVERIFY(f.store.isConnected());
        QVERIFY(!f.store.isConnecting() && !f.store.isWaitingForBrowser());
        QVERIFY(f.store.error().isEmpty());
        QCOMPARE(f.store.activeProvider().value(QStringLiteral("userInfo")).toMap().value(QStringLiteral("email")).toString(),
                 QStringLiteral("dropbox@example.org"));
    }

    void aFailedSignInShowsWhyAndChangesNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");

        QTest::newRow("configuration unavailable") << "dropbox" << "config" << "Unauthorized: Invalid or missing API key (401)";
        QTest::newRow("no certificate") << "dropbox" << "certificate" << "Certificate required: Device not enrolled. Please enroll your device first.";
        QTest::newRow("switched off") << "dropbox" << "disabled" << "Provider dropbox is not enabled on the backend";
        QTest::newRow("not configured") << "googledrive" << "missing" << "Provider googledrive is not enabled on the backend";
        QTest::newRow("callback server") << "dropbox" << "server" << "The OAuth callback server cannot listen on 127.0.0.1:8080";
        QTest::newRow("browser not opened") << "dropbox" << "connect" << "Failed to open URL: no browser";
        QTest::newRow("no redirect") << "dropbox" << "timeout" << "OAuth timeout";
        QTest::newRow("declined") << "dropbox" << "declined" << "The sign-in was declined in the browser (access_denied)";
        QTest::newRow("completion") << "dropbox" << "callback" << "Invalid OAuth state. Possible CSRF attack.";
    }

    void aFailedSignInShowsWhyAndChangesNothing()
    {
        QFETCH(QString, provider);
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        Fixture f;
        FakeCloudService &service = provider == QLatin1String("dropbox") ? f.dropbox : f.googledrive;
        if (failure == QLatin1String("config"))
            f.config = Outcome<QJsonObject>::failure(expected);
        if (failure == QLatin1String("certificate"))
            f.certificate = CertificateStatus{false, false, false, std::nullopt, std::nullopt, QStringLiteral("Auto-enrollment failed: x")};
        if (failure == QLatin1String("disabled"))
            f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        if (failure == QLatin1String("missing"))
            f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", true}}}}}});
        if (failure == QLatin1String("server"))
            f.serverFailure = expected;
        if (failure == QLatin1String("connect"))
            service.connectFailure = expected;
        if (failure == QLatin1String("callback"))
            service.callbackFailure = expected;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Cloud connection error: ") + expected));

        bool done = false;
        f.store.connect(provider, [&done](const Outcome<void> &outcome) { done = outcome.ok(); }); // never raises
        if (failure == QLatin1String("timeout") || failure == QLatin1String("declined") || failure == QLatin1String("callback")) {
            QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
            f.redirect(failure == QLatin1String("callback") ? Outcome<OAuthCallbackPayload>::success({QStringLiteral("c"), QStringLiteral("s")})
                                                            : Outcome<OAuthCallbackPayload>::failure(expected));
        }
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QCOMPARE(f.store.error(), expected);
        QVERIFY(!f.store.isConnecting() && !f.store.isWaitingForBrowser());
        QVERIFY(f.store.activeProviderId().isEmpty());
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
        QVERIFY(!service.connected);
    }

    void aSecondConnectWhileOneWaitsDoesNothing()
    {
        Fixture f;
        f.store.connect(QStringLiteral("dropbox"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        bool second = false;
        f.store.connect(QStringLiteral("googledrive"), [&second](const Outcome<void> &outcome) { second = outcome.ok(); });
        QVERIFY(QTest::qWaitFor([&second] { return second; }, 5000));
        QCOMPARE(f.calls.count(QStringLiteral("gate")), 1);
        QVERIFY(f.googledrive.calls.isEmpty());
        QVERIFY(f.store.isWaitingForBrowser());
    }

    void cancelEndsTheWaitAtOnceWithoutAnAlert()
    {
        Fixture f;
        bool done = false;
        f.store.connect(QStringLiteral("dropbox"), [&done](const Outcome<void> &) { done = true; });
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        f.store.cancelSignIn();
        QVERIFY(f.calls.contains(QStringLiteral("cancel")));
        QVERIFY(!f.store.isWaitingForBrowser());
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QVERIFY(!f.store.isConnecting());
        QVERIFY(f.store.error().isEmpty());
        // A redirect that still comes finds the sign-in over.
        f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("late"), QStringLiteral("s")}));
        QTest::qWait(50);
        QCOMPARE(f.dropbox.calls, QStringList{"connect"});
        QVERIFY(f.store.activeProviderId().isEmpty());
    }

    void startUpRestoresTheSavedProvider_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("configLoads");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QStringList>("listed");

        QTest::newRow("saved Google Drive") << "googledrive" << true << "googledrive" << QStringList{"dropbox", "googledrive"};
        QTest::newRow("unknown identifier") << "onedrive" << true << "" << QStringList{"dropbox", "googledrive"};
        QTest::newRow("nothing saved") << "" << true << "" << QStringList{"dropbox", "googledrive"};
        QTest::newRow("configuration unavailable") << "dropbox" << false << "dropbox" << QStringList{"dropbox", "googledrive"};
    }

    void startUpRestoresTheSavedProvider()
    {
        QFETCH(QString, saved);
        QFETCH(bool, configLoads);
        QFETCH(QString, active);
        QFETCH(QStringList, listed);
        Fixture f;
        if (!saved.isEmpty())
            QVERIFY(f.local.setItem(QStringLiteral("cloud_active_provider"), saved));
        f.googledrive.hasStoredToken = f.dropbox.hasStoredToken = true;
        if (!configLoads) {
            f.config = Outcome<QJsonObject>::failure(QStringLiteral("HTTP 500: Internal Server Error"));
            QTest::ignoreMessage(QtWarningMsg, "❌ [CloudStore] Failed to load provider configuration: HTTP 500: Internal Server Error");
        }
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));
        QCOMPARE(f.store.activeProviderId(), active);
        QCOMPARE(ids(f.store.availableProviders()), listed);
        if (!active.isEmpty()) {
            FakeCloudService &service = active == QLatin1String("dropbox") ? f.dropbox : f.googledrive;
            QCOMPARE(service.calls, (QStringList{"initialize", "account"}));
            QVERIFY(f.store.isConnected());
            QCOMPARE(f.store.activeProvider().value(QStringLiteral("userInfo")).toMap().value(QStringLiteral("name")).toString(), active + " user");
        }
    }

    void aSwitchedOffProviderIsNotListed()
    {
        Fixture f;
        f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));
        QCOMPARE(ids(f.store.availableProviders()), QStringList{"googledrive"});
    }

    void disconnectKeepsCredentialsSoSetAsActiveNeedsNoBrowser()
    {
        Fixture f;
        f.store.connect(QStringLiteral("dropbox"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("c"), QStringLiteral("s")}));
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isConnected(); }, 5000));

        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.disconnect(false, done); }));
        QVERIFY(f.store.activeProviderId().isEmpty());
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
        QVERIFY(f.dropbox.connected);
        QVERIFY(!f.dropbox.calls.contains(QStringLiteral("disconnect")));

        const int gates = int(f.calls.count(QStringLiteral("gate")));
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.setActiveProvider(QStringLiteral("dropbox"), done); })->ok());
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("dropbox"));
        QCOMPARE(f.calls.count(QStringLiteral("gate")), gates);
        QVERIFY(f.dropbox.calls.contains(QStringLiteral("restore")));

        // A stored token that no longer works starts a sign-in instead.
        f.googledrive.restores = false;
        f.store.setActiveProvider(QStringLiteral("googledrive"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        QCOMPARE(f.calls.count(QStringLiteral("gate")), gates + 1);
        QVERIFY(f.store.isConnecting());
    }

    void anAccountAnswerAfterDeactivatingIsDropped()
    {
        Fixture f;
        f.dropbox.connected = true;
        f.dropbox.holdAccount = true;
        f.store.setActiveProvider(QStringLiteral("dropbox"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return bool(f.dropbox.heldAccount); }, 5000));
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("dropbox"));

        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.disconnect(false, done); }));
        f.dropbox.heldAccount();
        const QVariantMap dropbox = f.store.availableProviders().first().toMap();
        QCOMPARE(dropbox.value(QStringLiteral("id")).toString(), QStringLiteral("dropbox"));
        QVERIFY2(!dropbox.contains(QStringLiteral("userInfo")), "a provider no longer active got its account back");
    }

    void revokingSignsOutAndDeactivates()
    {
        Fixture f;
        QVERIFY(f.local.setItem(QStringLiteral("cloud_active_provider"), QStringLiteral("googledrive")));
        f.googledrive.hasStoredToken = true;
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));

        f.dropbox.disconnectFailure = QStringLiteral("storage unavailable");
        QTest::ignoreMessage(QtWarningMsg, "Error revoking provider access: storage unavailable");
        const auto refused = Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("dropbox"), done); });
        QCOMPARE(refused->error(), QStringLiteral("storage unavailable"));
        QCOMPARE(f.store.error(), QStringLiteral("storage unavailable"));

        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("googledrive"), done); })->ok());
        QVERIFY(!f.googledrive.connected);
        QVERIFY(f.store.activeProviderId().isEmpty());
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
    }

    void completingARedirectNeedsAProvider()
    {
        Fixture f;
        const auto failed = Fixture::await<void>([&f](auto done) { f.store.handleOAuthCallback(QStringLiteral("c"), QStringLiteral("s"), QString(), done); });
        QCOMPARE(failed->error(), QStringLiteral("No provider specified for OAuth callback"));

        const auto completed = Fixture::await<void>([&f](auto done) {
            f.store.handleOAuthCallback(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("googledrive"), done);
        });
        QVERIFY(completed->ok());
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("googledrive"));
        QCOMPARE(f.googledrive.calls, (QStringList{"complete c s", "account"}));
    }
};

QTEST_GUILESS_MAIN(TestCloudStore)
#include "test_cloud_store.moc"
