/*
 * Tests the cloud store by itself: two fake provider services and a Fixture answer in place of the
 * providers, the certificate gate, the configuration backend, the callback server and the browser.
 * The fixture notes in calls what the store asks for, in order, and answers through the event
 * loop, so tests wait for a callback or a flag before they look. A sign-in passes gate, callback
 * server, browser and redirect, with the test playing the browser. The file tests skip that path:
 * activate() brings a provider back from a stored token, and plantNotes() gives it folders to
 * list.
 */
#include "storage/local_store.h"
#include "cloud/cloud_store.h"
#include "cloud/sign_in_pages.h"
#include "i18n/translator.h"
#include "ui/fake_cloud_service.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// The fixture returns this when the store asks for its text about an unreachable service. A test
// that finds it in error() knows that the store replaced the network's own reason.
const QString kUnreachable = QStringLiteral("Nothing answers at the sign-in service: see the README");
// The default configuration: both providers may sign in. Tests that need a refusal assign another
// one to Fixture::config.
const QJsonObject kBothEnabled{
    {"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", true}}}, {"googledrive", QJsonObject{{"enabled", true}}}}},
    {"cacheTtl", 300}};

// The store with two fake providers and the host, gate and configuration it depends on.
struct Fixture : QObject
{
    // The functions are passed in the order of the store's dependencies. The answers read config,
    // certificate and serverFailure when they are delivered and not when they are asked for, so a
    // test must leave these fields alone until the answer is in.
    Fixture()
          : local(dir.filePath(QStringLiteral("local.db"))),
            store({&dropbox, &googledrive}, local,
                  {[this](Callback<QJsonObject> done) {
                       calls << QStringLiteral("config");
                       deliverLater(this, [this, done] { done(config); });
                   },
                   [this](Callback<CertificateAndConfig> done) {
                       // The gate gives certificate and configuration in one answer. A failure
                       // keeps its kind, because the kind tells a service that did not answer from
                       // one that refused.
                       calls << QStringLiteral("gate");
                       deliverLater(this, [this, done] {
                           done(config.ok() ? Outcome<CertificateAndConfig>::success({certificate, config.value()})
                                            : Outcome<CertificateAndConfig>::failure(config.error(), config.kind()));
                       });
                   },
                   [this](std::function<void(bool)> done) { deliverLater(this, [done] { done(true); }); },
                   [this](bool anyPort, Callback<quint16> done) {
                       // The entry in calls tells the two requests apart. A provider with a fixed
                       // return address gets 8080, one that takes any port gets 41234, and the
                       // tests find the same number again in the service's usedPort.
                       calls << (anyPort ? QStringLiteral("server on any port") : QStringLiteral("server"));
                       deliverLater(this, [this, anyPort, done] {
                           done(serverFailure ? Outcome<quint16>::failure(*serverFailure)
                                              : Outcome<quint16>::success(anyPort ? 41234 : 8080));
                       });
                   },
                   [this](SignInEnd end, const QString &reason) { ends << signInEndName(end) + QLatin1Char(' ') + reason; },
                   [this](Callback<OAuthCallbackPayload> done) {
                       // No answer is given here. The callback is kept in wait until the test
                       // plays the browser with redirect().
                       calls << QStringLiteral("listen");
                       wait = std::move(done);
                   },
                   [this] { calls << QStringLiteral("cancel"); }, [] { return kUnreachable; },
                   [](const QString &provider, quint16 port) { return QStringLiteral("%1 needs port %2").arg(provider).arg(port); }})
    {
        // By default the device passes the gate; the tests about certificates replace the whole
        // status.
        certificate.isValid = certificate.isEnrolled = true;
    }

    // Plays the browser's return to the callback server, with a code and state or with a failure.
    // It needs a wait that the store has begun, and fails the test if there is none.
    void redirect(const Outcome<OAuthCallbackPayload> &payload)
    {
        QVERIFY(wait);
        // wait is emptied before the callback runs, so each wait is answered once, and a wait
        // begun from inside the callback is not wiped out afterwards.
        const auto ended = std::exchange(wait, {});
        ended(payload);
    }

    // Starts an asynchronous call and runs the event loop until it answers, for at most 5 seconds;
    // nullopt means that no answer came. QVERIFY(await(...)) therefore checks just that there was
    // an answer, and a test that needs success also looks at ok().
    template<typename T>
    static std::optional<Outcome<T>> await(const std::function<void(Callback<T>)> &start)
    {
        std::optional<Outcome<T>> got;
        start([&got](const Outcome<T> &outcome) { got = outcome; });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 5000))
            return std::nullopt;
        return got;
    }

    // The provider comes back active and connected, as after a restart.
    bool activate(const QString &id)
    {
        (id == QLatin1String("dropbox") ? dropbox : googledrive).hasStoredToken = true;
        // The saved identifier makes the provider active and the stored token makes it connected,
        // so both have to be set before initialize() reads them. The call leaves "initialize" and
        // "account" in the service's calls, which some tests clear before they compare.
        local.setItem(QStringLiteral("cloud_active_provider"), id);
        return await<void>([this](auto done) { store.initialize(done); }).has_value() && store.activeProviderId() == id;
    }

    QTemporaryDir dir;
    LocalStore local;
    FakeCloudService dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
    FakeCloudService googledrive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
    Outcome<QJsonObject> config = Outcome<QJsonObject>::success(kBothEnabled);
    CertificateStatus certificate;
    std::optional<QString> serverFailure;
    // Set while the store listens for the redirect, and empty otherwise once redirect() has taken
    // it.
    Callback<OAuthCallbackPayload> wait;
    QStringList calls;
    QStringList ends; // what the callback server heard of each sign-in's end
    // Takes pointers to the two services and works with the fields above, so it is declared after
    // them. The model testers below watch its models and therefore come later still, to be
    // destroyed first.
    CloudStore store;
    // Every test also checks that the provider model keeps the rules of Qt's models.
    QAbstractItemModelTester providersChecked{store.providers(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester filesChecked{store.files(), QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// One fixed time in UTC for every entry, so that the comparison with the model does not depend on
// the clock or the time zone.
const QDateTime kModified(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);

// Builds an entry from its path alone. Identifier and path are the path in lower case; the name is
// what follows the last slash and keeps its case: "/notes/2024/plan.txt" gives "plan.txt".
CloudFile entry(const QString &path, bool isFolder = false, qint64 size = 0)
{
    return {path.toLower(), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), path.toLower(), size, kModified, isFolder, {}};
}

// The Dropbox tree the file tests walk.
void plantNotes(FakeCloudService &service)
{
    // The keys are folder paths, and the empty string is the top folder. In each folder with both
    // kinds the subfolder comes before the file, an order that the model checks rely on.
    service.folders.insert(QString(), {entry(QStringLiteral("/notes"), true), entry(QStringLiteral("/readme.md"), false, 12)});
    service.folders.insert(QStringLiteral("/notes"),
                           {entry(QStringLiteral("/notes/2024"), true), entry(QStringLiteral("/notes/talk.md"), false, 5)});
    service.folders.insert(QStringLiteral("/notes/2024"), {entry(QStringLiteral("/notes/2024/plan.txt"), false, 7)});
    // The one file that also has content to download; the others exist in the listings only.
    service.contents.insert(QStringLiteral("/notes/talk.md"), QStringLiteral("# Talk"));
}

QStringList names(const QList<CloudFile> &files)
{
    QStringList list;
    for (const CloudFile &file : files)
        list << file.name;
    return list;
}

// One file operation of the store by name, its result left out.
void startOperation(CloudStore &store, const QString &operation, Callback<void> done)
{
    // Downloads answer with text and uploads with a file. This passes on success or the error text
    // and drops the value, so that one test body can handle all four operations.
    const auto withoutValue
        = [done](const auto &outcome) { done(outcome.ok() ? Outcome<void>::success() : Outcome<void>::failure(outcome.error())); };
    // The paths fit the tree of plantNotes(): talk.md is in it and new.md is not, so an upload
    // adds an entry and a deletion takes one away. A name other than the first three deletes.
    if (operation == QLatin1String("list"))
        store.loadFiles(QStringLiteral("/notes"), QStringLiteral("notes"), done);
    else if (operation == QLatin1String("download"))
        store.downloadFile(QStringLiteral("/notes/talk.md"), std::nullopt, withoutValue);
    else if (operation == QLatin1String("upload"))
        store.uploadFile(QStringLiteral("/notes/new.md"), QStringLiteral("# New"), {}, withoutValue);
    else
        store.deleteFile(QStringLiteral("/notes/talk.md"), done);
}

// The providers the cards show.
QStringList offered(const CloudStore &store)
{
    // The model keeps a row for a provider that is switched off, with offered set to false. This
    // filter leaves the identifiers that a view would show.
    QStringList list;
    for (const CloudProviderRow &row : store.providers()->rows()) {
        if (row.offered)
            list << row.id;
    }
    return list;
}

// Each dataChanged of the model as "row: role names", in order.
QStringList rowChanges(const QSignalSpy &spy, const QAbstractItemModel &model)
{
    // Each recorded signal holds the first index, the last index and the changed roles. A change
    // to one row reads "googledrive: connecting"; one across both rows would read
    // "dropbox..googledrive: connecting", so a change that is too wide shows up in the comparison.
    QStringList list;
    for (const QList<QVariant> &change : spy) {
        // The lookup starts again from the row number, so the identifier is read in column 0
        // whatever column the signal named.
        const auto idAt = [&model](const QVariant &index) {
            return model.index(index.toModelIndex().row(), 0).data(CloudProviderModel::ProviderIdRole).toString();
        };
        QString rows = idAt(change.at(0));
        if (change.at(1).toModelIndex() != change.at(0).toModelIndex())
            rows += QStringLiteral("..") + idAt(change.at(1));
        QStringList roles;
        // Roles are written by name and in the order the signal lists them, so the expected texts
        // depend on that order as well.
        for (int role : change.at(2).value<QList<int>>())
            roles << QString::fromLatin1(model.roleNames().value(role));
        list << rows + QStringLiteral(": ") + roles.join(QLatin1Char(' '));
    }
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
        // done turns true on success only, so the wait for it further down times out when the
        // sign-in fails.
        f.store.connect(QStringLiteral("dropbox"), [&done](const Outcome<void> &outcome) { done = outcome.ok(); });
        QVERIFY(f.store.isConnecting());
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        // The wait began before the browser was asked to open.
        QCOMPARE(f.calls, (QStringList{"gate", "server", "listen"}));
        // Opening the browser is all that the service has been asked for so far; the exchange has
        // to wait for the redirect.
        QCOMPARE(f.dropbox.calls, QStringList{"connect"});

        f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("c0de"), QStringLiteral("st4te")}));
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        // Code and state reach the service exactly as the redirect brought them, and the account
        // is read after the exchange has succeeded.
        QCOMPARE(f.dropbox.calls, (QStringList{"connect", "complete c0de st4te", "account"}));
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("dropbox"));
        QCOMPARE(f.local.getItem(QStringLiteral("cloud_active_provider")), std::optional<QString>(QStringLiteral("dropbox")));
        QVERIFY(f.store.isConnected());
        QVERIFY(!f.store.isConnecting() && !f.store.isWaitingForBrowser());
        QVERIFY(f.store.error().isEmpty());
        QCOMPARE(f.store.activeProvider().value(QStringLiteral("accountEmail")).toString(), QStringLiteral("dropbox@example.org"));
    }

    // The browser on the callback server hears how its sign-in ended, once; a provider that
    // takes any loopback port gets a free one and its return address names it.
    void theCallbackServerHearsHowTheSignInEnded_data()
    {
        // ending names what the test does to the sign-in, server the entry expected in calls, and
        // ends what the callback server is told. An end is written as its name, a space and the
        // reason, so those without a reason finish with a space: "succeeded ".
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("server");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QStringList>("ends");
        QTest::newRow("signed in") << "dropbox"
                                   << "redirect"
                                   << "server" << quint16(8080) << QStringList{"succeeded "};
        QTest::newRow("on any port") << "googledrive"
                                     << "redirect"
                                     << "server on any port" << quint16(41234) << QStringList{"succeeded "};
        QTest::newRow("exchange failed") << "dropbox"
                                         << "exchange fails"
                                         << "server" << quint16(8080) << QStringList{"failed The sign-in service did not answer"};
        QTest::newRow("cancelled") << "googledrive"
                                   << "cancel"
                                   << "server on any port" << quint16(41234) << QStringList{"cancelled "};
        QTest::newRow("browser not opened") << "dropbox"
                                            << "no browser"
                                            << "server" << quint16(8080) << QStringList{"failed Failed to open URL: no browser"};
    }

    void theCallbackServerHearsHowTheSignInEnded()
    {
        QFETCH(QString, provider);
        QFETCH(QString, ending);
        QFETCH(QString, server);
        QFETCH(quint16, port);
        QFETCH(QStringList, ends);
        Fixture f;
        // 0 makes Google Drive the provider that takes any port. Its rows then expect "server on
        // any port" and 41234, while Dropbox keeps 8080.
        f.googledrive.registeredPort = 0;
        FakeCloudService &service = provider == QLatin1String("dropbox") ? f.dropbox : f.googledrive;
        if (ending == QLatin1String("exchange fails"))
            service.callbackFailure = QStringLiteral("The sign-in service did not answer");
        if (ending == QLatin1String("no browser"))
            service.connectFailure = QStringLiteral("Failed to open URL: no browser");
        if (service.callbackFailure || service.connectFailure)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("Cloud connection error: " + service.callbackFailure.value_or(*service.connectFailure)));
        bool done = false;
        f.store.connect(provider, [&done](const Outcome<void> &) { done = true; });
        // When the browser cannot be opened the sign-in fails by itself, so that row neither waits
        // for the browser nor plays a redirect. In the other rows nothing may be reported to the
        // callback server while the user is still in the browser.
        if (ending != QLatin1String("no browser")) {
            QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
            QVERIFY(f.ends.isEmpty());
        }
        if (ending == QLatin1String("cancel"))
            f.store.cancelSignIn();
        else if (ending != QLatin1String("no browser"))
            f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("c"), QStringLiteral("s")}));
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QVERIFY(f.calls.contains(server));
        QCOMPARE(service.usedPort, port);
        QCOMPARE(f.ends, ends);
        // The service, too, hears once that its sign-in is over, whether it succeeded, failed or
        // was cancelled.
        QCOMPARE(service.signInsEnded, 1);
    }

    // The browser's pages of a sign-in that did not succeed speak the user's language.
    void theBrowsersPagesComeFromTheCatalogues()
    {
        QTemporaryDir dir;
        LocalStore local(dir.filePath(QStringLiteral("local.db")));
        const Translator german(local, QStringLiteral("de-DE"));
        // The texts are compared word for word with the German catalogue, so a change to one of
        // these entries there has to be repeated here.
        const CallbackServerRequest request = callbackServerRequest(german, true);
        QVERIFY(request.anyPort);
        QCOMPARE(request.cancelled.language, QStringLiteral("de-DE"));
        QCOMPARE(request.cancelled.heading, QStringLiteral("Anmeldung abgebrochen"));
        QCOMPARE(request.cancelled.title, QStringLiteral("Anmeldung abgebrochen - Vellumora"));
        QCOMPARE(request.cancelled.message, QStringLiteral("Diese Anmeldung wurde in Vellumora abgebrochen."));
        QCOMPARE(request.failed.heading, QStringLiteral("Anmeldung fehlgeschlagen"));
        QVERIFY(request.failed.message.isEmpty()); // the reason comes with the end
        QCOMPARE(request.unfinished.instruction, QStringLiteral("Sie können dieses Fenster schließen"));
        // The port is filled in at three places and the provider's name at one; the address named
        // must be the one registered for the provider.
        QCOMPARE(callbackPortTakenMessage(german, QStringLiteral("Dropbox"), 8080),
                 QStringLiteral("Die Anmeldung braucht Port 8080 auf diesem Computer, aber ein anderes Programm belegt ihn. Dropbox "
                                "schickt den Browser nur an die für Vellumora eingetragene Adresse zurück, "
                                "http://localhost:8080/oauth/callback. Beenden Sie das Programm, das Port 8080 belegt, und versuchen "
                                "Sie es erneut."));
    }

    // A sign-in that ends before the callback server listens leaves nothing for it to hear.
    void aSignInRefusedBeforeTheServerListensTellsItNothing()
    {
        Fixture f;
        // The refusal comes after the gate has answered and before a server is asked for, so there
        // is no listening server that could be told about an end.
        f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        QTest::ignoreMessage(QtWarningMsg, "Cloud connection error: Provider dropbox is not enabled on the backend");
        bool done = false;
        f.store.connect(QStringLiteral("dropbox"), [&done](const Outcome<void> &) { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QVERIFY(!f.calls.contains(QStringLiteral("server")));
        QVERIFY(f.ends.isEmpty());
        QCOMPARE(f.dropbox.signInsEnded, 0);
    }

    void aFailedSignInShowsWhyAndChangesNothing_data()
    {
        // failure names the step that the test breaks, and expected is the text the user finds in
        // error(). The two differ where the store replaces the reason with a text of its own.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");

        QTest::newRow("configuration unavailable") << "dropbox"
                                                   << "config"
                                                   << "Unauthorized: Invalid or missing API key (401)";
        QTest::newRow("no certificate") << "dropbox"
                                        << "certificate"
                                        << "Certificate required: Device not enrolled. Please enroll your device first.";
        // Not the network's bare reason: where the service was looked for, and what to do.
        QTest::newRow("nothing answers for the configuration") << "dropbox"
                                                               << "no answer" << kUnreachable;
        QTest::newRow("nothing answers for the enrollment") << "googledrive"
                                                            << "no enrollment answer" << kUnreachable;
        QTest::newRow("switched off") << "dropbox"
                                      << "disabled"
                                      << "Provider dropbox is not enabled on the backend";
        // The configuration of this row names Dropbox only. For a sign-in, a provider that is not
        // named counts the same as one that is switched off, and the text is the same.
        QTest::newRow("not configured") << "googledrive"
                                        << "missing"
                                        << "Provider googledrive is not enabled on the backend";
        // The text comes from the fixture's message function, which is given the provider's
        // display name and the port: "%1 needs port %2" becomes "Dropbox needs port 8080". The
        // server's own reason goes to the log.
        QTest::newRow("callback port taken") << "dropbox"
                                             << "server"
                                             << "Dropbox needs port 8080";
        QTest::newRow("browser not opened") << "dropbox"
                                            << "connect"
                                            << "Failed to open URL: no browser";
        QTest::newRow("no redirect") << "dropbox"
                                     << "timeout"
                                     << "OAuth timeout";
        QTest::newRow("declined") << "dropbox"
                                  << "declined"
                                  << "The sign-in was declined in the browser (access_denied)";
        QTest::newRow("completion") << "dropbox"
                                    << "callback"
                                    << "Invalid OAuth state. Possible CSRF attack.";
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
        if (failure == QLatin1String("no answer")) {
            // The kind and not the text makes the difference: a failure marked Unreachable shows
            // kUnreachable, and the network's reason is logged. The "config" case above fails
            // without naming a kind, and its text is shown unchanged.
            f.config = Outcome<QJsonObject>::failure(QStringLiteral("Connection refused"), FailureKind::Unreachable);
            QTest::ignoreMessage(QtWarningMsg, "The service backend did not answer: Connection refused");
        }
        if (failure == QLatin1String("certificate"))
            f.certificate
                = CertificateStatus{false, false, false, std::nullopt, std::nullopt, QStringLiteral("Auto-enrollment failed: x"), false};
        if (failure == QLatin1String("no enrollment answer")) {
            // Compared with the certificate case above, the reason text and the last flag differ.
            // Here the user has to see kUnreachable, because enrolling again would not help while
            // nothing answers.
            f.certificate = CertificateStatus{
                false, false, false, std::nullopt, std::nullopt, QStringLiteral("Auto-enrollment failed: Connection refused"), true};
            QTest::ignoreMessage(QtWarningMsg, "The service backend did not answer: Certificate required: Device not enrolled. "
                                               "Please enroll your device first.");
        }
        if (failure == QLatin1String("disabled"))
            f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        if (failure == QLatin1String("missing"))
            f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", true}}}}}});
        if (failure == QLatin1String("server")) {
            // Two warnings are expected in this row: the server's reason here, and below it the
            // message shown to the user.
            f.serverFailure = QStringLiteral("Port 8080 is in use by another program: cannot listen on 127.0.0.1:8080");
            QTest::ignoreMessage(QtWarningMsg, "The OAuth callback server cannot listen: " + f.serverFailure->toUtf8());
        }
        if (failure == QLatin1String("connect"))
            service.connectFailure = expected;
        if (failure == QLatin1String("callback"))
            service.callbackFailure = expected;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Cloud connection error: ") + expected));

        bool done = false;
        // The callback reports success even when the sign-in failed, and the reason is found in
        // error(). If the callback carried the failure, done would stay false and the wait below
        // would time out.
        f.store.connect(provider, [&done](const Outcome<void> &outcome) { done = outcome.ok(); }); // never raises
        // These three failures happen after the browser has opened, so the test has to end the
        // wait. The "callback" row sends a proper code and state and fails in the exchange; the
        // other two end the wait itself with a failure.
        if (failure == QLatin1String("timeout") || failure == QLatin1String("declined") || failure == QLatin1String("callback")) {
            QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
            f.redirect(failure == QLatin1String("callback")
                           ? Outcome<OAuthCallbackPayload>::success({QStringLiteral("c"), QStringLiteral("s")})
                           : Outcome<OAuthCallbackPayload>::failure(expected));
        }
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QCOMPARE(f.store.error(), expected);
        QVERIFY(!f.store.isConnecting() && !f.store.isWaitingForBrowser());
        QVERIFY(f.store.activeProviderId().isEmpty());
        // The saved identifier is written after a successful sign-in only, so the next start does
        // not find a provider that never worked.
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
        QVERIFY(!service.connected);
    }

    void aSecondConnectWhileOneWaitsDoesNothing()
    {
        Fixture f;
        f.store.connect(QStringLiteral("dropbox"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        bool second = false;
        // The second call is answered with success although it does nothing. The count of one gate
        // request and the empty calls of Google Drive show that it was not started or queued.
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
        // The waiting flag has to drop within this call, before the event loop runs again; the
        // callback given to connect() may follow later.
        f.store.cancelSignIn();
        QVERIFY(f.calls.contains(QStringLiteral("cancel")));
        QVERIFY(!f.store.isWaitingForBrowser());
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QVERIFY(!f.store.isConnecting());
        QVERIFY(f.store.error().isEmpty());
        // A redirect that still comes finds the sign-in over.
        f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("late"), QStringLiteral("s")}));
        // The fixture notes the cancellation but keeps the wait, which is why a late redirect can
        // be played at all. The 50 ms give a wrongly continued exchange the time to appear as a
        // second entry in the service's calls.
        QTest::qWait(50);
        QCOMPARE(f.dropbox.calls, QStringList{"connect"});
        QVERIFY(f.store.activeProviderId().isEmpty());
    }

    // Every provider with a stored token comes back connected, the saved one active; the
    // configuration is asked for only when one came back.
    void startUpRestoresEveryProviderAndTheSavedOneIsActive_data()
    {
        // saved is the identifier in the store file. In each row the configuration would switch
        // Dropbox off, so listed tells whether it was read: Google Drive alone if it was, both
        // providers if it was not asked for or failed to load.
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("stored"); // the providers with a stored token
        QTest::addColumn<bool>("configLoads");
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("configAsked");
        QTest::addColumn<QStringList>("listed");

        const QStringList both{"dropbox", "googledrive"};
        const QStringList driveOnly{"googledrive"};
        QTest::newRow("saved Google Drive, both stored") << "googledrive" << both << true << "googledrive" << true << driveOnly;
        QTest::newRow("saved Dropbox, only Drive stored") << "dropbox" << driveOnly << true << "dropbox" << true << driveOnly;
        // The saved provider stays the active one without being connected, so the user finds it
        // selected and can sign in again. With no provider connected there is no reason to ask for
        // the configuration.
        QTest::newRow("saved without a token") << "dropbox" << QStringList{} << true << "dropbox" << false << both;
        // An identifier that belongs to no service activates nothing, and no other provider is
        // chosen in its place, although both come back connected.
        QTest::newRow("unknown identifier") << "onedrive" << both << true << "" << true << driveOnly;
        QTest::newRow("nothing saved, nothing stored") << "" << QStringList{} << true << "" << false << both;
        QTest::newRow("configuration unavailable") << "dropbox" << both << false << "dropbox" << true << both;
    }

    void startUpRestoresEveryProviderAndTheSavedOneIsActive()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, stored);
        QFETCH(bool, configLoads);
        QFETCH(QString, active);
        QFETCH(bool, configAsked);
        QFETCH(QStringList, listed);
        Fixture f;
        // The row without a saved provider leaves the key out altogether, instead of storing an
        // empty string.
        if (!saved.isEmpty())
            QVERIFY(f.local.setItem(QStringLiteral("cloud_active_provider"), saved));
        f.dropbox.hasStoredToken = stored.contains("dropbox");
        f.googledrive.hasStoredToken = stored.contains("googledrive");
        // The configuration, when asked for, switches Dropbox off: the listing shows it was read.
        f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        if (!configLoads) {
            f.config = Outcome<QJsonObject>::failure(QStringLiteral("HTTP 500: Internal Server Error"));
            QTest::ignoreMessage(QtWarningMsg, "❌ [CloudStore] Failed to load provider configuration: HTTP 500: Internal Server Error");
        }
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));
        QCOMPARE(f.store.activeProviderId(), active);
        QCOMPARE(f.calls.count(QStringLiteral("config")), configAsked ? 1 : 0);
        QCOMPARE(offered(f.store), listed);
        for (FakeCloudService *service : {&f.dropbox, &f.googledrive}) {
            const QString id = service->providerId();
            // The account is read for the active provider only, and only if its token came back.
            // Another connected provider shows up in the list without a request for its account.
            const bool accountRead = id == active && stored.contains(id);
            QCOMPARE(service->calls, (accountRead ? QStringList{"initialize", "account"} : QStringList{"initialize"}));
            QCOMPARE(service->connected, stored.contains(id));
        }
        const QList<CloudProviderRow> &rows = f.store.providers()->rows();
        for (const CloudProviderRow &row : rows)
            QCOMPARE(row.connected, stored.contains(row.id));
        QCOMPARE(f.store.isConnected(), stored.contains(active));
        if (stored.contains(active))
            QCOMPARE(f.store.activeProvider().value(QStringLiteral("accountName")).toString(), active + " user");
    }

    // The views that show the providers ask when opened; requests that overlap are one.
    void theConfigurationIsAskedForWhenAViewNeedsIt()
    {
        Fixture f;
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));
        // With no stored token the start finishes without a request for the configuration, so the
        // count below begins at zero.
        QVERIFY(f.calls.isEmpty());
        f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        QSignalSpy changed(&f.store, &CloudStore::providersChanged);
        int answered = 0;
        // Adding outcome.ok() counts the successful answers. Both calls must reach 2 together
        // while calls holds a single "config": the second joins the request that is under way.
        f.store.loadProviderConfig([&answered](const Outcome<void> &outcome) { answered += outcome.ok(); });
        f.store.loadProviderConfig([&answered](const Outcome<void> &outcome) { answered += outcome.ok(); });
        QTRY_COMPARE(answered, 2);
        QCOMPARE(f.calls, QStringList{"config"});
        QCOMPARE(offered(f.store), QStringList{"googledrive"});
        QVERIFY(changed.count() > 0);

        // A failure is logged and leaves the last listing as it was.
        f.config = Outcome<QJsonObject>::failure(QStringLiteral("Connection refused"), FailureKind::Unreachable);
        QTest::ignoreMessage(QtWarningMsg, "❌ [CloudStore] Failed to load provider configuration: Connection refused");
        // The caller is told of success even though the load failed, and error() stays empty, so a
        // view that refreshes the list raises no alert. The second "config" shows that a load
        // after a finished one asks again.
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.loadProviderConfig(done); })->ok());
        QCOMPARE(f.calls, (QStringList{"config", "config"}));
        QCOMPARE(offered(f.store), QStringList{"googledrive"});
        QVERIFY(f.store.error().isEmpty());
    }

    // Views tell the user while the sign-in service does not answer, and no longer once it does;
    // a refusal from a service that answered is another matter.
    void anUnansweredServiceIsShownUntilItAnswers_data()
    {
        // The kind travels through the table as an int and is turned back into a FailureKind in
        // the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("no answer") << int(FailureKind::Unreachable) << true;
        QTest::newRow("refused") << int(FailureKind::Other) << false;
    }

    void anUnansweredServiceIsShownUntilItAnswers()
    {
        QFETCH(int, kind);
        QFETCH(bool, unavailable);
        Fixture f;
        QSignalSpy changed(&f.store, &CloudStore::serviceUnavailableChanged);
        // Both rows fail with the same text, so the flag can depend on nothing but the kind.
        f.config = Outcome<QJsonObject>::failure(QStringLiteral("HTTP 500: Internal Server Error"), FailureKind(kind));
        QTest::ignoreMessage(QtWarningMsg, "❌ [CloudStore] Failed to load provider configuration: HTTP 500: Internal Server Error");
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.loadProviderConfig(done); }));
        QCOMPARE(f.store.serviceUnavailable(), unavailable);
        f.config = Outcome<QJsonObject>::success(kBothEnabled);
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.loadProviderConfig(done); }));
        QVERIFY(!f.store.serviceUnavailable());
        // In the "no answer" row the flag rises and falls, which makes two signals. In the other
        // it stays down, and no signal may be sent for a value that did not change.
        QCOMPARE(changed.count(), unavailable ? 2 : 0);
    }

    void aSwitchedOffProviderIsNotListed()
    {
        Fixture f;
        // Google Drive does not appear in this configuration and still stays listed: a provider
        // leaves the list when it is switched off by name, not when it is left out.
        f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}}}}});
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.loadProviderConfig(done); }));
        QCOMPARE(offered(f.store), QStringList{"googledrive"});
    }

    void theProvidersCarryTheirServicesNamesAndIcons()
    {
        Fixture f;
        QVERIFY(f.activate(QStringLiteral("googledrive")));
        const CloudProviderModel &model = *f.store.providers();
        QCOMPARE(model.rowCount(), 2);
        // Rows follow the order in which the services were given to the store, so row 1 is Google
        // Drive.
        const QVariantMap drive = model.record(1);
        QCOMPARE(drive, (QVariantMap{{"providerId", "googledrive"},
                                     {"name", "Google Drive"},
                                     {"iconName", "google-drive"},
                                     {"offered", true},
                                     {"connected", true},
                                     {"active", true},
                                     {"connecting", false},
                                     {"revoking", false},
                                     {"accountName", "googledrive user"},
                                     {"accountEmail", "googledrive@example.org"}}));
        // The active provider is the same record as its row, so a view can use either with the
        // same keys.
        QCOMPARE(f.store.activeProvider(), drive);
        QCOMPARE(model.index(0).data(CloudProviderModel::NameRole).toString(), QStringLiteral("Dropbox"));
        QVERIFY(!model.index(0).data(CloudProviderModel::ActiveRole).toBool());
    }

    // One provider's change is one row's: the other cards are not redone.
    void aChangeToOneProviderChangesItsRowOnly_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("changes"); // "row: roles", in order

        // The fetched configuration matches the one assumed before, so the sign-in touches one
        // role of one row. In the switch below, connecting frames the other changes: it rises
        // first, then active and the account follow, and it falls last.
        QTest::newRow("a sign-in waits for the browser") << "sign in" << QStringList{"googledrive: connecting"};
        QTest::newRow("switching to a signed-in provider")
            << "switch"
            << QStringList{"dropbox: connecting", "dropbox: active", "dropbox: accountName accountEmail", "dropbox: connecting"};
        // The end of the revocation changes connected and revoking in a single signal, so a view
        // never shows a provider that is signed out and still being revoked.
        QTest::newRow("revoking another provider") << "revoke" << QStringList{"googledrive: revoking", "googledrive: connected revoking"};
        // The sign-in's configuration says Dropbox is switched off.
        QTest::newRow("the backend withdraws one") << "withdraw" << QStringList{"googledrive: connecting", "dropbox: offered"};
    }

    void aChangeToOneProviderChangesItsRowOnly()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, changes);
        Fixture f;
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));
        if (action == QLatin1String("revoke")) {
            QVERIFY(f.activate(QStringLiteral("dropbox")));
            // The fake is changed behind the store's back, so the signal is sent by hand to make
            // the model read it again. This happens before the spies exist; the preparation must
            // not count as a change.
            f.googledrive.connected = true;
            emit f.store.providersChanged();
        }
        if (action == QLatin1String("switch")) {
            // A connected service can be restored without a browser. Otherwise setActiveProvider()
            // would start a sign-in, and the changes would be different ones.
            f.dropbox.connected = true;
            emit f.store.providersChanged();
        }
        QSignalSpy changed(f.store.providers(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(f.store.providers(), &QAbstractItemModel::modelReset);
        if (action == QLatin1String("sign in")) {
            f.store.connect(QStringLiteral("googledrive"), [](const Outcome<void> &) {});
            QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        } else if (action == QLatin1String("switch")) {
            QVERIFY(Fixture::await<void>([&f](auto done) { f.store.setActiveProvider(QStringLiteral("dropbox"), done); })->ok());
        } else if (action == QLatin1String("revoke")) {
            QVERIFY(Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("googledrive"), done); })->ok());
        } else {
            // Google Drive is named as enabled, because the sign-in would be refused without it.
            // Dropbox loses offered as a side effect of the same answer.
            f.config = Outcome<QJsonObject>::success({{"providers", QJsonObject{{"dropbox", QJsonObject{{"enabled", false}}},
                                                                                {"googledrive", QJsonObject{{"enabled", true}}}}}});
            f.store.connect(QStringLiteral("googledrive"), [](const Outcome<void> &) {});
            QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        }
        QCOMPARE(rowChanges(changed, *f.store.providers()), changes);
        // A reset would make the views build all cards anew even if the recorded row changes were
        // right.
        QCOMPARE(reset.count(), 0);
    }

    void disconnectKeepsCredentialsSoSetAsActiveNeedsNoBrowser()
    {
        Fixture f;
        f.store.connect(QStringLiteral("dropbox"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        f.redirect(Outcome<OAuthCallbackPayload>::success({QStringLiteral("c"), QStringLiteral("s")}));
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isConnected(); }, 5000));

        // With false the provider is only set aside: the store forgets which one is active, but
        // the service is not told to disconnect and stays connected.
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.disconnect(false, done); }));
        QVERIFY(f.store.activeProviderId().isEmpty());
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
        QVERIFY(f.dropbox.connected);
        QVERIFY(!f.dropbox.calls.contains(QStringLiteral("disconnect")));

        // The number of gate requests is kept, because the sign-in above has already made one.
        // Activating again must add none, while the failed restore further down adds exactly one.
        const int gates = int(f.calls.count(QStringLiteral("gate")));
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.setActiveProvider(QStringLiteral("dropbox"), done); })->ok());
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("dropbox"));
        QCOMPARE(f.calls.count(QStringLiteral("gate")), gates);
        QVERIFY(f.dropbox.calls.contains(QStringLiteral("restore")));

        // A stored token that no longer works starts a sign-in instead.
        f.googledrive.restores = false;
        // The switch turns into the full sign-in by itself, so its callback is left empty and the
        // test watches the flags instead.
        f.store.setActiveProvider(QStringLiteral("googledrive"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return f.store.isWaitingForBrowser(); }, 5000));
        QCOMPARE(f.calls.count(QStringLiteral("gate")), gates + 1);
        QVERIFY(f.store.isConnecting());
    }

    void anAccountAnswerAfterDeactivatingIsDropped()
    {
        Fixture f;
        f.dropbox.connected = true;
        // The account request is kept open, so the test decides when it is answered. The provider
        // already counts as active by then; it does not wait for its account.
        f.dropbox.holdAccount = true;
        f.store.setActiveProvider(QStringLiteral("dropbox"), [](const Outcome<void> &) {});
        QVERIFY(QTest::qWaitFor([&f] { return bool(f.dropbox.heldAccount); }, 5000));
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("dropbox"));

        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.disconnect(false, done); }));
        // Delivers the answer after the provider was set aside. The account belongs to the active
        // provider, so it has to be dropped here instead of filling the row again.
        f.dropbox.heldAccount();
        const CloudProviderRow dropbox = f.store.providers()->rows().first();
        QCOMPARE(dropbox.id, QStringLiteral("dropbox"));
        QVERIFY2(dropbox.accountName.isEmpty() && dropbox.accountEmail.isEmpty(), "a provider no longer active got its account back");
    }

    void revokingSignsOutAndDeactivates()
    {
        Fixture f;
        QVERIFY(f.local.setItem(QStringLiteral("cloud_active_provider"), QStringLiteral("googledrive")));
        f.googledrive.hasStoredToken = f.dropbox.hasStoredToken = true;
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.initialize(done); }));

        // A provider that could not be told: signed out here, and the alert says what to do.
        f.dropbox.disconnectFailure = QStringLiteral("the provider could not be told");
        QTest::ignoreMessage(QtWarningMsg, "Error revoking provider access: the provider could not be told");
        const auto refused = Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("dropbox"), done); });
        // The same reason reaches the caller and error(). The row is no longer connected all the
        // same, and the active provider is untouched, because it is another one.
        QCOMPARE(refused->error(), QStringLiteral("the provider could not be told"));
        QCOMPARE(f.store.error(), QStringLiteral("the provider could not be told"));
        QVERIFY(!f.store.providers()->rows().first().connected);
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("googledrive"));

        // The active provider is revoked with success: it is signed out, no provider is active
        // afterwards, and the saved identifier is gone, so the next start does not bring it back.
        QVERIFY(Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("googledrive"), done); })->ok());
        QVERIFY(!f.googledrive.connected);
        QVERIFY(f.store.activeProviderId().isEmpty());
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
    }

    void revokingTheActiveProviderThatCannotBeToldStillDeactivatesIt()
    {
        Fixture f;
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        f.dropbox.disconnectFailure = QStringLiteral("the provider could not be told");
        QTest::ignoreMessage(QtWarningMsg, "Error revoking provider access: the provider could not be told");
        const auto refused = Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("dropbox"), done); });
        QVERIFY(!refused->ok());
        // The failure is shown, but it does not stop the local part: provider and saved identifier
        // are cleared as after a success. Otherwise the user would go on with a provider that is
        // signed out here.
        QCOMPARE(f.store.error(), QStringLiteral("the provider could not be told"));
        QVERIFY(f.store.activeProviderId().isEmpty());
        QVERIFY(!f.local.getItem(QStringLiteral("cloud_active_provider")));
    }

    void completingARedirectNeedsAProvider()
    {
        Fixture f;
        // Without a name in the call and without a sign-in under way there is no provider that the
        // code could belong to.
        const auto failed = Fixture::await<void>(
            [&f](auto done) { f.store.handleOAuthCallback(QStringLiteral("c"), QStringLiteral("s"), QString(), done); });
        QCOMPARE(failed->error(), QStringLiteral("No provider specified for OAuth callback"));

        // A redirect that names its provider completes without a connect() before it. The service
        // sees the exchange and the account request, but no "connect".
        const auto completed = Fixture::await<void>([&f](auto done) {
            f.store.handleOAuthCallback(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("googledrive"), done);
        });
        QVERIFY(completed->ok());
        QCOMPARE(f.store.activeProviderId(), QStringLiteral("googledrive"));
        QCOMPARE(f.googledrive.calls, (QStringList{"complete c s", "account"}));
    }

    void listingSetsTheFolderAndItsName_data()
    {
        // Each entry is one call of loadFiles(), and the expected values hold after the last one.
        // An empty part and "-" differ: "|-" asks for the top folder without a name, "-|-" passes
        // neither value.
        QTest::addColumn<QStringList>("loads"); // "path|name"; "-" leaves either out
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");

        // The name that was given is dropped, because the top folder is shown without one. Drive's
        // top folder, called "root", is treated alike in the next row; its listing is empty since
        // the fake holds nothing under that path.
        QTest::newRow("top folder") << QStringList{"|Dropbox"} << ""
                                    << "" << QStringList{"notes", "readme.md"};
        QTest::newRow("Drive's top folder") << QStringList{"root|My Drive"} << "root"
                                            << "" << QStringList{};
        QTest::newRow("named folder") << QStringList{"/notes|Notes"} << "/notes"
                                      << "Notes" << QStringList{"2024", "talk.md"};
        // Without a path the store lists the current folder again, so /notes and its name both
        // stay.
        QTest::newRow("a reload keeps the name") << QStringList{"/notes|Notes", "-|-"} << "/notes"
                                                 << "Notes" << QStringList{"2024", "talk.md"};
        QTest::newRow("the same folder without a name") << QStringList{"/notes|Notes", "/notes|-"} << "/notes"
                                                        << "Notes" << QStringList{"2024", "talk.md"};
        // The known name belongs to /notes/2024. The path differs, so the name is cleared; keeping
        // it would label the parent with the name of its child.
        QTest::newRow("the parent without a name") << QStringList{"/notes/2024|2024", "/notes|-"} << "/notes"
                                                   << "" << QStringList{"2024", "talk.md"};
        QTest::newRow("back to the top") << QStringList{"/notes|Notes", "|-"} << ""
                                         << "" << QStringList{"notes", "readme.md"};
    }

    void listingSetsTheFolderAndItsName()
    {
        QFETCH(QStringList, loads);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        Fixture f;
        plantNotes(f.dropbox);
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        for (const QString &load : loads) {
            // "/notes|-" becomes "/notes" and nullopt. split() keeps empty parts, so "|-" still
            // has two: an empty path, which is a value, and nullopt.
            const QStringList parts = load.split(QLatin1Char('|'));
            const auto given = [](const QString &part) { return part == QLatin1String("-") ? std::nullopt : std::optional<QString>(part); };
            const auto loaded = Fixture::await<void>([&](auto done) { f.store.loadFiles(given(parts[0]), given(parts[1]), done); });
            QVERIFY(loaded && loaded->ok());
        }
        QCOMPARE(f.store.currentPath(), path);
        QCOMPARE(f.store.currentFolderName(), name);
        QCOMPARE(names(f.store.currentFiles()), files);
        QVERIFY(!f.store.isLoadingFiles());
        // Views get the same entries as rows.
        const CloudFileModel &model = *f.store.files();
        QCOMPARE(model.rowCount(), files.size());
        if (!files.isEmpty()) {
            QCOMPARE(model.index(0).data(CloudFileModel::NameRole).toString(), files.first());
            QCOMPARE(model.index(0).data(CloudFileModel::ModifiedRole).toDateTime(), kModified);
            // Holds for every row that is not empty, because the planted folders list a subfolder
            // first.
            QVERIFY(model.index(0).data(CloudFileModel::IsFolderRole).toBool());
        }
    }

    void aDownloadRecordsWhatWasFetched_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name"); // "-": none given
        QTest::addColumn<QString>("recorded");

        QTest::newRow("name from the path") << "/scripts/talk.md"
                                            << "-"
                                            << "talk.md";
        QTest::newRow("name given") << "/scripts/talk.md"
                                    << "Talk notes.md"
                                    << "Talk notes.md";
        // Drive's identifiers contain no slash. With nothing to cut off, the whole identifier is
        // recorded as the name.
        QTest::newRow("path without a slash") << "1AbCdrive"
                                              << "-"
                                              << "1AbCdrive";
    }

    void aDownloadRecordsWhatWasFetched()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, recorded);
        Fixture f;
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        f.dropbox.contents.insert(path, QStringLiteral("# Talk\n"));
        QSignalSpy downloading(&f.store, &CloudStore::isDownloadingChanged);
        const auto content = Fixture::await<QString>(
            [&](auto done) { f.store.downloadFile(path, name == QLatin1String("-") ? std::nullopt : std::optional<QString>(name), done); });
        QVERIFY(content && content->ok());
        QCOMPARE(content->value(), QStringLiteral("# Talk\n"));
        QCOMPARE(f.store.lastCloudPath(), path);
        QCOMPARE(f.store.lastCloudFileName(), recorded);
        // Once when the download starts and once when it ends.
        QCOMPARE(downloading.count(), 2);
        QVERIFY(!f.store.isDownloading());
    }

    void eachOperationRaisesItsOwnFlagWhileItRuns_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("flag");
        QTest::newRow("list") << "list"
                              << "isLoadingFiles";
        QTest::newRow("download") << "download"
                                  << "isDownloading";
        QTest::newRow("upload") << "upload"
                                << "isUploading";
        QTest::newRow("delete") << "delete"
                                << "isDeleting";
    }

    void eachOperationRaisesItsOwnFlagWhileItRuns()
    {
        QFETCH(QString, operation);
        QFETCH(QString, flag);
        Fixture f;
        plantNotes(f.dropbox);
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        // Left over from an earlier operation; starting the next one has to clear it.
        f.store.setError(QStringLiteral("an old failure"));
        // The service keeps its answer, so the operation is still running when the flags are read
        // right after the call.
        f.dropbox.holdAnswers = true;
        bool done = false;
        startOperation(f.store, operation, [&done](const Outcome<void> &) { done = true; });
        const QStringList flags{"isLoadingFiles", "isDownloading", "isUploading", "isDeleting"};
        // Compares all four flags and not just the expected one, so an operation that raised a
        // second flag would fail here.
        for (const QString &each : flags)
            QCOMPARE(f.store.property(each.toLatin1().constData()).toBool(), each == flag);
        QVERIFY(f.store.error().isEmpty());
        // Switched off before the release, because an upload or a deletion lists the folder again
        // once it is answered. That listing would otherwise be held as well, and the operation
        // would never end.
        f.dropbox.holdAnswers = false;
        f.dropbox.release();
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        for (const QString &each : flags)
            QVERIFY2(!f.store.property(each.toLatin1().constData()).toBool(), qPrintable(each));
    }

    void aFailedOperationSaysWhyAndClearsItsFlag_data()
    {
        QTest::addColumn<QString>("operation");
        // Usually the operation itself. In the two reload rows the operation succeeds and the
        // listing after it fails.
        QTest::addColumn<QString>("failing"); // the service call that fails
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logged");

        QTest::newRow("list") << "list"
                              << "list"
                              << "Network error"
                              << "Network error"
                              << "Error loading files";
        // A failure without a text still has to tell the user something, so the store falls back
        // on the sentence it also uses in the log.
        QTest::newRow("list, no text") << "list"
                                       << "list"
                                       << ""
                                       << "Error loading files"
                                       << "Error loading files";
        QTest::newRow("download") << "download"
                                  << "download"
                                  << "File not found"
                                  << "File not found"
                                  << "Error downloading file";
        QTest::newRow("download, no text") << "download"
                                           << "download"
                                           << ""
                                           << "Error downloading file"
                                           << "Error downloading file";
        QTest::newRow("upload") << "upload"
                                << "upload"
                                << "Path conflict"
                                << "Path conflict"
                                << "Error uploading file";
        QTest::newRow("upload, no text") << "upload"
                                         << "upload"
                                         << ""
                                         << "Error uploading file"
                                         << "Error uploading file";
        // The file is stored, yet the upload is reported failed.
        QTest::newRow("upload, the reload fails") << "upload"
                                                  << "list"
                                                  << "Network error"
                                                  << "Network error"
                                                  << "Error uploading file";
        QTest::newRow("delete") << "delete"
                                << "delete"
                                << "Not found"
                                << "Not found"
                                << "Error deleting file";
        QTest::newRow("delete, no text") << "delete"
                                         << "delete"
                                         << ""
                                         << "Error deleting file"
                                         << "Error deleting file";
        QTest::newRow("delete, the reload fails") << "delete"
                                                  << "list"
                                                  << "Network error"
                                                  << "Network error"
                                                  << "Error deleting file";
    }

    void aFailedOperationSaysWhyAndClearsItsFlag()
    {
        QFETCH(QString, operation);
        QFETCH(QString, failing);
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(QString, logged);
        Fixture f;
        plantNotes(f.dropbox);
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        QVERIFY(
            Fixture::await<void>([&f](auto done) { f.store.loadFiles(QStringLiteral("/notes"), QStringLiteral("Notes"), done); })->ok());
        const QStringList before = names(f.store.currentFiles());
        f.dropbox.listFailure.reset();
        // A reference, so that the line below sets the failure on the fake itself. This comes
        // after the first listing, which has to succeed for there to be a folder that can stay as
        // it was.
        std::optional<QString> &switched = failing == QLatin1String("list")       ? f.dropbox.listFailure
                                           : failing == QLatin1String("download") ? f.dropbox.downloadFailure
                                           : failing == QLatin1String("upload")   ? f.dropbox.uploadFailure
                                                                                  : f.dropbox.deleteFailure;
        switched = failure;
        // The failed reload logs its own warning before the operation logs the same reason under
        // its name, so these rows expect two messages, in this order.
        if (failing == QLatin1String("list") && operation != QLatin1String("list"))
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Error loading files: ") + expected));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logged + QStringLiteral(": ") + expected));

        const auto outcome = Fixture::await<void>([&](auto done) { startOperation(f.store, operation, done); });
        QVERIFY(outcome);
        QCOMPARE(outcome->error(), expected);
        QCOMPARE(f.store.error(), expected);
        QVERIFY(!f.store.isLoadingFiles() && !f.store.isDownloading() && !f.store.isUploading() && !f.store.isDeleting());
        // The listing stays as it was.
        QCOMPARE(f.store.currentPath(), QStringLiteral("/notes"));
        QCOMPARE(f.store.currentFolderName(), QStringLiteral("Notes"));
        QCOMPARE(names(f.store.currentFiles()), before);
        if (operation == QLatin1String("upload") && failing == QLatin1String("list"))
            QVERIFY(f.dropbox.contents.contains(QStringLiteral("/notes/new.md")));
    }

    void withoutAnActiveProviderNothingIsAsked_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("list") << "list";
        QTest::newRow("download") << "download";
        QTest::newRow("upload") << "upload";
        QTest::newRow("delete") << "delete";
    }

    void withoutAnActiveProviderNothingIsAsked()
    {
        QFETCH(QString, operation);
        Fixture f;
        // Connected but not active: being signed in is not enough for a provider to be asked.
        f.dropbox.connected = true;
        QSignalSpy flags(&f.store, &CloudStore::isLoadingFilesChanged);
        const auto outcome = Fixture::await<void>([&](auto done) { startOperation(f.store, operation, done); });
        QVERIFY(outcome);
        QCOMPARE(outcome->error(), QStringLiteral("No active cloud provider"));
        // The refusal goes to the caller only. No alert is left behind, no flag flickers and no
        // path is recorded, as the operation never began.
        QVERIFY(f.store.error().isEmpty());
        QVERIFY(f.dropbox.calls.isEmpty() && f.googledrive.calls.isEmpty());
        QCOMPARE(flags.count(), 0);
        QVERIFY(f.store.lastCloudPath().isEmpty());
    }

    void anUploadOrDeletionListsTheFolderAgain_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("upload") << "upload" << QStringList{"upload /notes/new.md", "list /notes"}
                                << QStringList{"2024", "talk.md", "new.md"};
        QTest::newRow("delete") << "delete" << QStringList{"delete /notes/talk.md", "list /notes"} << QStringList{"2024"};
    }

    void anUploadOrDeletionListsTheFolderAgain()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, files);
        Fixture f;
        plantNotes(f.dropbox);
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        QVERIFY(
            Fixture::await<void>([&f](auto done) { f.store.loadFiles(QStringLiteral("/notes"), QStringLiteral("Notes"), done); })->ok());
        // Activating and listing have left entries of their own; after this the list holds just
        // what the operation causes.
        f.dropbox.calls.clear();
        QSignalSpy reset(f.store.files(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(f.store.files(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(f.store.files(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(Fixture::await<void>([&](auto done) { startOperation(f.store, operation, done); })->ok());
        QCOMPARE(f.dropbox.calls, calls);
        QCOMPARE(names(f.store.currentFiles()), files);
        QCOMPARE(f.store.currentFolderName(), QStringLiteral("Notes"));
        // The rows of the entries that stayed are kept.
        QCOMPARE(reset.count(), 0);
        // One entry came or went, so one insertion or one removal is enough. A reset would lose
        // the selection and scroll position of the views.
        QCOMPARE(inserted.count() + removed.count(), 1);
    }

    void anUploadAnswersWithTheStoredFile()
    {
        Fixture f;
        QVERIFY(f.activate(QStringLiteral("googledrive")));
        const auto stored = Fixture::await<CloudFile>(
            [&f](auto done) { f.store.uploadFile(QStringLiteral("Talk.md"), QStringLiteral("# Talk"), {}, done); });
        QVERIFY(stored && stored->ok());
        QCOMPARE(stored->value().name, QStringLiteral("Talk.md"));
        // "# Talk" has six characters, each of them one byte.
        QCOMPARE(stored->value().size, 6);
        // Skips what activate() left in calls. No folder was listed before, so the reload goes to
        // the empty path, and the entry ends in a space.
        QCOMPARE(f.googledrive.calls.mid(f.googledrive.calls.indexOf(QStringLiteral("upload Talk.md"))),
                 (QStringList{"upload Talk.md", "list "}));
    }

    // Not serialised: the listing that answers last is the one shown, and the flag stays up
    // until both have answered.
    void overlappingListingsTheLastToAnswerWins_data()
    {
        QTest::addColumn<int>("firstReleased");
        QTest::addColumn<QString>("shown");
        // Index 0 releases the older request, so /notes/2024 answers last and is shown. Index 1
        // releases the newer one first and leaves /notes as the last to answer.
        QTest::newRow("in order") << 0 << "/notes/2024";
        QTest::newRow("the later first") << 1 << "/notes";
    }

    void overlappingListingsTheLastToAnswerWins()
    {
        QFETCH(int, firstReleased);
        QFETCH(QString, shown);
        Fixture f;
        plantNotes(f.dropbox);
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        f.dropbox.holdAnswers = true;
        int answered = 0;
        const auto count = [&answered](const Outcome<void> &outcome) { answered += outcome.ok(); };
        f.store.loadFiles(QStringLiteral("/notes"), QStringLiteral("notes"), count);
        f.store.loadFiles(QStringLiteral("/notes/2024"), QStringLiteral("2024"), count);
        QCOMPARE(f.dropbox.held.size(), 2);
        f.dropbox.release(firstReleased);
        QCOMPARE(answered, 1);
        // One of two answers is in. A plain flag cleared by the first answer would already be down
        // here.
        QVERIFY(f.store.isLoadingFiles());
        f.dropbox.release();
        QCOMPARE(answered, 2);
        QVERIFY(!f.store.isLoadingFiles());
        QCOMPARE(f.store.currentPath(), shown);
        // Both names were given as the last part of the path, so "/notes/2024" has to show "2024".
        // Path, name and entries must all come from the same answer.
        QCOMPARE(f.store.currentFolderName(), shown.mid(shown.lastIndexOf(QLatin1Char('/')) + 1));
        QCOMPARE(names(f.store.currentFiles()), names(f.dropbox.folders.value(shown)));
    }

    void leavingAProviderEmptiesTheListing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("deactivate") << "deactivate";
        QTest::newRow("revoke") << "revoke";
        // Another provider cannot read this one's folder paths.
        QTest::newRow("switch") << "switch";
    }

    void leavingAProviderEmptiesTheListing()
    {
        QFETCH(QString, how);
        Fixture f;
        plantNotes(f.dropbox);
        QVERIFY(f.activate(QStringLiteral("dropbox")));
        QVERIFY(
            Fixture::await<void>([&f](auto done) { f.store.loadFiles(QStringLiteral("/notes"), QStringLiteral("Notes"), done); })->ok());
        // A listing still on its way when the provider is left.
        f.dropbox.holdAnswers = true;
        // Stays empty until the held request is released, and shows at the end that its caller did
        // get an answer.
        std::optional<Outcome<void>> late;
        f.store.loadFiles(QStringLiteral("/notes/2024"), std::nullopt, [&late](const Outcome<void> &outcome) { late = outcome; });
        // Only the listing above stays held. What the store asks while it leaves the provider is
        // answered as usual, or the calls below could not finish.
        f.dropbox.holdAnswers = false;
        QSignalSpy files(f.store.files(), &QAbstractItemModel::modelReset);
        if (how == QLatin1String("deactivate"))
            QVERIFY(Fixture::await<void>([&f](auto done) { f.store.disconnect(false, done); }));
        else if (how == QLatin1String("revoke"))
            QVERIFY(Fixture::await<void>([&f](auto done) { f.store.revokeProvider(QStringLiteral("dropbox"), done); })->ok());
        else
            QVERIFY(Fixture::await<void>([&f](auto done) { f.store.setActiveProvider(QStringLiteral("googledrive"), done); })->ok());
        QVERIFY(f.store.currentFiles().isEmpty());
        QVERIFY(f.store.currentPath().isEmpty());
        QVERIFY(f.store.currentFolderName().isEmpty());
        // The listing is emptied in one reset, and the count is taken before the late answer
        // arrives.
        QCOMPARE(files.count(), 1);

        // Its answer neither refills the listing nor leaves a failure for the provider now shown.
        f.dropbox.release();
        QVERIFY(late.has_value());
        // The caller hears that the provider changed, even though the folder was read. A success
        // would be compared as an empty string and fail the check.
        QCOMPARE(late->ok() ? QString() : late->error(), QString::fromLatin1(CloudStore::kProviderChanged));
        QVERIFY(f.store.currentFiles().isEmpty());
        QVERIFY(f.store.error().isEmpty());
        QVERIFY(!f.store.isLoadingFiles());
        // Still the one reset from leaving the provider, so the late answer did not touch the
        // model for even a moment.
        QCOMPARE(files.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCloudStore)
#include "test_cloud_store.moc"
