/*
 * Runs the Dropbox and Google Drive services against scripted provider APIs and a scripted host,
 * and checks what they send, store, show and report. Apart from the two endpoint tests, a test row
 * builds its own ProviderRig, puts tokens in place, starts an asynchronous service call, waits for
 * its outcome and then compares the recorded requests, host calls and stored values. All tests but
 * the first are data-driven: a slot ending in _data fills the rows, and the slot without that
 * ending fetches the columns by name, so names and types must agree in both. The captured log is
 * shared by the whole process, so it is emptied before a row and searched for tokens after it.
 */
#include "config/provider_endpoints.h"
#include "ui/provider_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace vellumora::ui;
using vellumora::fakes::HostAnswer;
using vellumora::testing::FakeProviderApis;
using vellumora::testing::ScriptedAnswer;
using vellumora::testing::ScriptedHttpServer;

// QTest::addColumn and QFETCH move values through Qt's metatype system, which has to know
// HostAnswer and Mode before they can be column types. The macro belongs at global scope, ahead of
// the first use as a column.
Q_DECLARE_METATYPE(vellumora::fakes::HostAnswer)
Q_DECLARE_METATYPE(vellumora::testing::FakeProviderApis::Mode)

namespace {
// Expected reading of a key with no entry. It differs from quoted(""), an entry that exists and
// holds an empty string; the restore rows tell the two apart.
const QString kAbsent = QStringLiteral("<absent>");
const QString kAccount = QStringLiteral("/2/users/get_current_account");
const QString kListing = QStringLiteral("/2/files/list_folder");
// The query belongs to the constant because recorded calls are compared as whole strings, target
// and token together.
const QString kAbout = QStringLiteral("/drive/v3/about?fields=user");
// Token values the log is searched for. A new token value is covered once it is listed here.
const QStringList kSecrets{"access-old", "refresh-old", "access-new", "refresh-new"};

// Matches by substring, so a token inside a URL, header or error text counts as well. QVERIFY2
// returns from this helper at the first match and records the failure against the test that is
// running.
void verifyNoTokenLogged()
{
    for (const QString &line : capturedLog())
        for (const QString &secret : kSecrets)
            QVERIFY2(!line.contains(secret), qPrintable("a token reached the log: " + line));
}
} // namespace

// QtTest runs the private slots as tests, except init, cleanup and those ending in _data. The
// class has no fields: what a test needs lives in its local rig, so rows do not depend on one
// another.
class TestProviderServices : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each row. Without it a line logged by an earlier row could fail this one, or
    // satisfy the log check in dropboxAccount.
    void init() { capturedLog().clear(); }
    // Runs after each row, a failed one included, so the token search applies to every test here
    // without being called by it.
    void cleanup() { verifyNoTokenLogged(); }

    // Needs a process environment that does not already redirect the endpoints, since the first
    // reading is compared with the built-in hosts.
    void endpointsDefaultToTheRealHostsAndFollowTheEnvironment()
    {
        const ProviderEndpoints builtIn = ProviderEndpoints::fromEnvironment();
        QCOMPARE(builtIn.dropboxApiUrl, QStringLiteral("https://api.dropboxapi.com"));
        QCOMPARE(builtIn.dropboxContentUrl, QStringLiteral("https://content.dropboxapi.com"));
        QCOMPARE(builtIn.googleApiUrl, QStringLiteral("https://www.googleapis.com"));
        QCOMPARE(builtIn.googleUploadUrl, QStringLiteral("https://www.googleapis.com"));
        qputenv("VELLUMORA_GOOGLE_API_URL", "http://127.0.0.1:9");
        qputenv("VELLUMORA_GOOGLE_UPLOAD_URL", "http://127.0.0.1:10");
        // The addresses are read into the object here, so the variables can be removed before the
        // comparisons. The order matters: a failing QCOMPARE returns at once and would leave the
        // variables set for the tests that follow.
        const ProviderEndpoints overridden = ProviderEndpoints::fromEnvironment();
        qunsetenv("VELLUMORA_GOOGLE_API_URL");
        qunsetenv("VELLUMORA_GOOGLE_UPLOAD_URL");
        QCOMPARE(overridden.googleApiUrl, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(overridden.googleUploadUrl, QStringLiteral("http://127.0.0.1:10"));
        // Redirecting Google leaves Dropbox at its built-in address.
        QCOMPARE(overridden.dropboxApiUrl, builtIn.dropboxApiUrl);
    }

    // What the cards, chips and sheets show of a provider comes from its service.
    void eachServiceNamesItselfAndItsIcon_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("Dropbox") << "dropbox"
                                 << "Dropbox"
                                 << "dropbox";
        // The icon name has a hyphen and the provider id has none, so one cannot stand in for the
        // other.
        QTest::newRow("Google Drive") << "googledrive"
                                      << "Google Drive"
                                      << "google-drive";
    }

    void eachServiceNamesItselfAndItsIcon()
    {
        QFETCH(QString, provider);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        ProviderRig rig(provider);
        QCOMPARE(rig.service->providerId(), provider);
        QCOMPARE(rig.service->displayName(), name);
        QCOMPARE(rig.service->iconName(), icon);
    }

    // Dropbox returns only to its registered address; Google to the free loopback port the
    // callback server took, by IP address.
    void theReturnAddressFollowsTheCallbackPort_data()
    {
        QTest::addColumn<QString>("provider");
        // The port the service asks for before anything listens; the next column is the port it is
        // then told to use.
        QTest::addColumn<quint16>("registered");
        QTest::addColumn<quint16>("listening");
        QTest::addColumn<QString>("redirect");
        QTest::newRow("Dropbox") << "dropbox" << quint16(8080) << quint16(8080) << "http://localhost:8080/oauth/callback";
        // Asking for port 0 leaves the choice to the system, so the redirect must carry the port
        // reported later: 0 is requested, 41234 is taken, and 41234 appears in the address.
        QTest::newRow("Google Drive") << "googledrive" << quint16(0) << quint16(41234) << "http://127.0.0.1:41234/oauth/callback";
    }

    void theReturnAddressFollowsTheCallbackPort()
    {
        QFETCH(QString, provider);
        QFETCH(quint16, registered);
        QFETCH(quint16, listening);
        QFETCH(QString, redirect);
        ProviderRig rig(provider);
        QCOMPARE(rig.service->callbackPort(), registered);
        // Must come before connect, which sends the redirect address to the host.
        rig.service->useCallbackPort(listening);
        QVERIFY(awaitOutcome<void>([&](auto done) { rig.service->connect(done); }).ok());
        // Checks the address as the host received it in the authorize call, not a value kept
        // inside the service.
        QCOMPARE(rig.host.arguments.value("backend_oauth_authorize").value("redirectUri").toString(), redirect);
    }

    void plainHttpOnlyAtAConfiguredAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("https provider") << "https://api.dropboxapi.com/2/users/get_current_account" << true;
        QTest::newRow("configured http") << "http://127.0.0.1:9100/drive/v3/about" << true;
        // Differs from the configured Google address in the port alone, 9101 against 9100, which
        // is enough to refuse it.
        QTest::newRow("http on another port") << "http://127.0.0.1:9101/drive/v3/about" << false;
        QTest::newRow("configured upload host") << "http://127.0.0.1:9102/upload/drive/v3/files" << true;
        // This host is configured, but with https. Knowing the host does not permit the same host
        // over plain http.
        QTest::newRow("http to a real host") << "http://api.dropboxapi.com/2/users/get_current_account" << false;
        // A scheme that is neither http nor https is refused too.
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }

    void plainHttpOnlyAtAConfiguredAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, permitted);
        // Two https and two plain http addresses, so both rules are exercised: ports 9100 and 9102
        // pass, while 9101 between them does not.
        const ProviderEndpoints endpoints{"https://api.dropboxapi.com", "https://content.dropboxapi.com", "http://127.0.0.1:9100",
                                          "http://127.0.0.1:9102"};
        QCOMPARE(endpoints.permits(QUrl(address)), permitted);
    }

    // validTokens are the access tokens the fake API accepts, and renewal is the host's answer
    // should a refresh be asked for. calls lists the expected requests in order, each as target,
    // space, token. The two After columns are the storage readings once the restore has ended.
    void restoreSession_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("storedRefresh");
        QTest::addColumn<QStringList>("validTokens");
        QTest::addColumn<FakeProviderApis::Mode>("mode");
        QTest::addColumn<HostAnswer>("renewal");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("accessAfter");
        QTest::addColumn<QString>("refreshAfter");
        QTest::addColumn<qsizetype>("renewals");

        const auto normal = FakeProviderApis::Mode::Normal;
        const HostAnswer renewed
            = HostAnswer::success(QJsonObject{{"access_token", "access-new"}, {"refresh_token", "refresh-new"}, {"token_type", "bearer"}});
        const HostAnswer refused = HostAnswer::failure("Backend returned error: 400 Bad Request - invalid_grant");
        // Each scenario is registered for both providers, which gives ten rows with names such as
        // "dropbox: valid token".
        for (const QString provider : {"dropbox", "googledrive"}) {
            const bool dropbox = provider == "dropbox";
            const QString account = dropbox ? kAccount : kAbout;
            // After a refusal Dropbox still asks whether the folder can be listed.
            const QStringList refusedCalls
                = dropbox ? QStringList{kAccount + " access-old", kListing + " access-old"} : QStringList{kAbout + " access-old"};
            // The providers forget differently. After a refusal Dropbox keeps an access entry
            // holding an empty string and leaves the refresh token in place, whereas Google Drive
            // removes both entries.
            const QString forgotten = dropbox ? quoted("") : kAbsent;
            const QString refreshForgotten = dropbox ? quoted("refresh-old") : kAbsent;
            // Hands back the row with the provider already filled in, so the values streamed after
            // it start at storedRefresh and must follow the column order.
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(provider + ": " + name)) << provider; };
            // A renewal answer is on offer here, yet zero renewals are expected: an accepted token
            // must not be refreshed.
            row("valid token") << "" << QStringList{"access-old"} << normal << renewed << true << QStringList{account + " access-old"}
                               << quoted("access-old") << kAbsent << qsizetype(0);
            // No access token is accepted and there is no refresh token to renew with, so the
            // refusal is final and the host is not asked.
            row("401 without refresh token forgets")
                << "" << QStringList{} << normal << renewed << false << refusedCalls << forgotten << kAbsent << qsizetype(0);
            // A server error says nothing about the token. The session is not restored, but both
            // tokens stay for a later attempt and no renewal is made.
            row("500 keeps the tokens") << "refresh-old" << QStringList{"access-old"} << FakeProviderApis::Mode::ServerError << renewed
                                        << false
                                        << (dropbox ? QStringList{kAccount + " access-old", kListing + " access-old"}
                                                    : QStringList{kAbout + " access-old"})
                                        << quoted("access-old") << quoted("refresh-old") << qsizetype(0);
            // The first request is refused with access-old, the host supplies the new pair, and
            // the same request goes out again with access-new. Its success means Dropbox needs no
            // listing request, and both stored tokens are replaced.
            row("401 then renewal repeats once") << "refresh-old" << QStringList{"access-new"} << normal << renewed << true
                                                 << QStringList{account + " access-old", account + " access-new"} << quoted("access-new")
                                                 << quoted("refresh-new") << qsizetype(1);
            // The account request is not repeated, as there is no new token to repeat it with.
            // Dropbox's listing request is refused as well, yet the renewal count stays at one.
            row("401 and the renewal fails") << "refresh-old" << QStringList{} << normal << refused << false << refusedCalls << forgotten
                                             << refreshForgotten << qsizetype(1);
        }
    }

    // Drives the restore by hand rather than through awaitOutcome, because the service waits on
    // the rig's scheduler and the test has to move that clock itself.
    void restoreSession()
    {
        QFETCH(QString, provider);
        QFETCH(QString, storedRefresh);
        QFETCH(QStringList, validTokens);
        QFETCH(FakeProviderApis::Mode, mode);
        QFETCH(HostAnswer, renewal);
        QFETCH(bool, restored);
        QFETCH(QStringList, calls);
        QFETCH(QString, accessAfter);
        QFETCH(QString, refreshAfter);
        QFETCH(qsizetype, renewals);

        ProviderRig rig(provider);
        rig.store(rig.accessKey, "access-old");
        rig.store(rig.refreshKey, storedRefresh);
        // Tokens and scripted answers have to be in place before restoreSession starts.
        rig.apis.validTokens = QSet<QString>(validTokens.begin(), validTokens.end());
        rig.apis.mode = mode;
        rig.host.answers.insert("backend_oauth_refresh", renewal);

        // Empty until the callback has run, so it serves as both the completion flag and the
        // result. The callback holds a reference to it.
        std::optional<Outcome<bool>> result;
        rig.service->restoreSession([&result](const Outcome<bool> &outcome) { result = outcome; });
        // Turns the event loop until the delayed check has been scheduled; advancing the clock
        // before that would not reach it.
        QTRY_COMPARE(rig.scheduler.pending(), std::size_t(1));
        // Pins the delay to exactly one second: after 999 ms the timer is still pending, and one
        // more millisecond fires it.
        rig.scheduler.advance(999);
        QCOMPARE(rig.scheduler.pending(), std::size_t(1));
        rig.scheduler.advance(1);
        QTRY_VERIFY(result.has_value());
        // A session that cannot be restored is a successful outcome with the value false, not an
        // error, in the refused and server error rows too.
        QVERIFY(result->ok());
        QCOMPARE(result->value(), restored);
        QCOMPARE(rig.service->isConnected(), restored);
        // The whole list is compared, so an extra, missing or reordered request fails the row.
        QCOMPARE(rig.apis.calls(), calls);
        QCOMPARE(rig.host.calls.count("backend_oauth_refresh"), renewals);
        // The host has arguments to compare only when a renewal took place, and they must carry
        // the token that was stored.
        if (renewals)
            QCOMPARE(rig.host.arguments.value("backend_oauth_refresh").value("refreshToken").toString(), QStringLiteral("refresh-old"));
        QCOMPARE(rig.stored(rig.accessKey), accessAfter);
        QCOMPARE(rig.stored(rig.refreshKey), refreshAfter);
    }

    void restoreKeepsTheTokensWhenTheNetworkIsDown_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("dropbox") << "dropbox";
        QTest::newRow("googledrive") << "googledrive";
    }

    // Covers a failure with no HTTP status at all. As with a server error, the tokens must
    // survive, since being offline does not show that they are invalid.
    void restoreKeepsTheTokensWhenTheNetworkIsDown()
    {
        QFETCH(QString, provider);
        // The API base address points at a dead server, so the requests fail at the connection.
        ProviderRig rig(provider, QStringLiteral("https://backend.invalid"), ScriptedHttpServer::deadBaseUrl());
        rig.store(rig.accessKey, "access-old");
        rig.store(rig.refreshKey, "refresh-old");
        std::optional<Outcome<bool>> result;
        rig.service->restoreSession([&result](const Outcome<bool> &outcome) { result = outcome; });
        QTRY_COMPARE(rig.scheduler.pending(), std::size_t(1));
        // One step is enough here; restoreSession checks the exact length of the delay.
        rig.scheduler.advance(1000);
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok() && !result->value());
        QVERIFY(!rig.service->isConnected());
        QCOMPARE(rig.stored(rig.accessKey), quoted("access-old"));
        QCOMPARE(rig.stored(rig.refreshKey), quoted("refresh-old"));
        QCOMPARE(rig.host.calls.count("backend_oauth_refresh"), qsizetype(0));
    }

    void restoreWithoutStoredTokenSendsNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("dropbox") << "dropbox";
        QTest::newRow("googledrive") << "googledrive";
    }

    // With nothing stored the restore ends at once with false: no delay is left on the scheduler
    // and no request goes out.
    void restoreWithoutStoredTokenSendsNothing()
    {
        QFETCH(QString, provider);
        ProviderRig rig(provider);
        const Outcome<bool> result = awaitOutcome<bool>([&](auto done) { rig.service->restoreSession(done); });
        QVERIFY(result.ok());
        QVERIFY(!result.value());
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
        QVERIFY(rig.apis.requests().isEmpty());
        QVERIFY(!rig.service->isConnected());
    }

    void dropboxAccount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<FakeProviderApis::Mode>("mode");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedEmail");
        QTest::addColumn<QString>("expectedError");
        const auto normal = FakeProviderApis::Mode::Normal;
        QTest::newRow("full account") << "Ada Lovelace"
                                      << "ada@example.org" << normal << "Ada Lovelace"
                                      << "ada@example.org"
                                      << "";
        // An empty name from the provider is replaced by "Unknown", while an empty address, in the
        // next row, gets the service's own constant.
        QTest::newRow("no name") << ""
                                 << "ada@example.org" << normal << "Unknown"
                                 << "ada@example.org"
                                 << "";
        QTest::newRow("no email") << "Ada Lovelace"
                                  << "" << normal << "Ada Lovelace" << DropboxService::kNoEmail << "";
        // The account itself is refused, but the folder can still be listed. The service then
        // reports a fixed app folder account, so the real name and address set up here must not
        // appear.
        QTest::newRow("app folder") << "Ada Lovelace"
                                    << "ada@example.org" << FakeProviderApis::Mode::AccountForbidden << "App Folder User"
                                    << DropboxService::kAppFolderEmail << "";
        // When the listing is refused as well, the error passed on is the one from the account
        // request. The expected name and address stay empty because they are not compared for a
        // failure.
        QTest::newRow("both refused: the account's failure")
            << "Ada Lovelace"
            << "ada@example.org" << FakeProviderApis::Mode::TokenExpired << ""
            << ""
            << R"(Dropbox request failed with status 401: {"error":{".tag":"expired_access_token"},"error_summary":"expired_access_token/"})";
    }

    void dropboxAccount()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(FakeProviderApis::Mode, mode);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedEmail);
        QFETCH(QString, expectedError);
        ProviderRig rig("dropbox");
        rig.apis.dropboxName = name;
        rig.apis.dropboxEmail = email;
        rig.apis.mode = mode;
        rig.apis.validTokens = {"access-old"};
        // Signs the service in directly, without the authorize flow. Passing no refresh token
        // keeps renewal out of the picture, so a 401 goes straight to the fallback.
        static_cast<DropboxService &>(*rig.service).onTokensReceived("access-old", std::nullopt);
        const Outcome<CloudAccount> account = awaitOutcome<CloudAccount>([&](auto done) { rig.service->getUserInfo(done); });
        // Comes before any use of account.value(), which is read only when no error is expected.
        QCOMPARE(account.error(), expectedError);
        // The account request has neither body nor Content-Type.
        QCOMPARE(rig.apis.requests().first().target, kAccount.toUtf8());
        QVERIFY(rig.apis.requests().first().body.isEmpty());
        QVERIFY(!rig.apis.requests().first().headers.contains("content-type"));
        if (expectedError.isEmpty()) {
            QCOMPARE(account.value().name, expectedName);
            QCOMPARE(account.value().email, expectedEmail);
        } else {
            // The failure must also reach the log with this prefix. The log was emptied in init,
            // so the line comes from this row.
            QVERIFY(capturedLog().join('\n').contains("Service error: " + expectedError));
        }
    }

    // Google Drive has no fallback account: a refusal or server error is reported as a fixed
    // prefix followed by the HTTP reason text.
    void driveAccount_data()
    {
        QTest::addColumn<FakeProviderApis::Mode>("mode");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("mapped") << FakeProviderApis::Mode::Normal << "";
        QTest::newRow("refused") << FakeProviderApis::Mode::TokenExpired << "Failed to get user info: Unauthorized";
        QTest::newRow("server trouble") << FakeProviderApis::Mode::ServerError << "Failed to get user info: Internal Server Error";
    }

    void driveAccount()
    {
        QFETCH(FakeProviderApis::Mode, mode);
        QFETCH(QString, expectedError);
        ProviderRig rig("googledrive");
        rig.apis.mode = mode;
        rig.apis.validTokens = {"access-old"};
        // No refresh token is given, so the refused row ends in its error instead of a renewal.
        static_cast<GoogleDriveService &>(*rig.service).onTokensReceived("access-old", std::nullopt);
        const Outcome<CloudAccount> account = awaitOutcome<CloudAccount>([&](auto done) { rig.service->getUserInfo(done); });
        QCOMPARE(account.error(), expectedError);
        if (expectedError.isEmpty()) {
            QCOMPARE(account.value().name, QStringLiteral("Grace Hopper"));
            QCOMPARE(account.value().email, QStringLiteral("grace@example.org"));
        }
    }

    void accountWithoutTokenFailsWithoutRequest_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("dropbox") << "dropbox"
                                 << "No Dropbox client available";
        QTest::newRow("googledrive") << "googledrive"
                                     << "Not connected to Google Drive";
    }

    // The missing token is noticed before anything is sent, and each provider has its own wording
    // for it.
    void accountWithoutTokenFailsWithoutRequest()
    {
        QFETCH(QString, provider);
        QFETCH(QString, expectedError);
        ProviderRig rig(provider);
        const Outcome<CloudAccount> account = awaitOutcome<CloudAccount>([&](auto done) { rig.service->getUserInfo(done); });
        QCOMPARE(account.error(), expectedError);
        QVERIFY(rig.apis.requests().isEmpty());
    }

    void initializeLoadsTheStoredTokenUnchecked_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("stored");
        // Two rows for each provider; an empty stored value stands for no token.
        for (const QString provider : {"dropbox", "googledrive"}) {
            QTest::newRow(qPrintable(provider + ": stored")) << provider << "access-old";
            QTest::newRow(qPrintable(provider + ": none")) << provider << "";
        }
    }

    // Initializing takes the stored token at its word. Connected here means that a token is held,
    // not that the provider has accepted it, which is what restoreSession finds out.
    void initializeLoadsTheStoredTokenUnchecked()
    {
        QFETCH(QString, provider);
        QFETCH(QString, stored);
        ProviderRig rig(provider);
        rig.store(rig.accessKey, stored);
        QVERIFY(rig.service->hasInitialize());
        QVERIFY(awaitOutcome<void>([&](auto done) { rig.service->initialize(done); }).ok());
        QCOMPARE(rig.service->isConnected(), !stored.isEmpty());
        QVERIFY(rig.apis.requests().isEmpty());
    }

    // Signing out asks the provider, through the host, to revoke the sign-in: Dropbox by an
    // access token that still works (renewed when the stored one has expired), Google by
    // the refresh token when there is one. Both tokens are gone afterwards whatever the
    // provider said, and the user hears when it could not be told.
    void signOutRevokesAtTheProviderAndForgetsBothTokens_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QStringList>("valid"); // tokens the provider takes; "*" none: unreachable
        // The tokens handed to the host for revocation, in the order they are offered, including
        // those that were refused.
        QTest::addColumn<QStringList>("revoked");
        QTest::addColumn<QString>("shown");
        const QString signedOut = QStringLiteral("Disconnected from cloud storage");
        const QString notTold = QStringLiteral("Signed out on this computer, but the provider could not be told to revoke "
                                               "Vellumora's access. To end it there too, remove Vellumora from the connected apps "
                                               "in your account's settings.");
        QTest::newRow("dropbox: by its access token")
            << "dropbox"
            << "access-old"
            << "refresh-old" << QStringList{"access-old"} << QStringList{"access-old"} << signedOut;
        // The stored token is offered first and refused, then the renewed one is offered and
        // accepted, which gives access-old followed by access-2.
        QTest::newRow("dropbox: an expired access token is renewed first")
            << "dropbox"
            << "access-old"
            << "refresh-old" << QStringList{"access-2"} << QStringList{"access-old", "access-2"} << signedOut;
        // Dropbox is not offered the refresh token itself. It is first exchanged for access-2, and
        // that is what gets revoked.
        QTest::newRow("dropbox: only a refresh token") << "dropbox"
                                                       << ""
                                                       << "refresh-old" << QStringList{"access-2"} << QStringList{"access-2"} << signedOut;
        // Even when no attempt can succeed, the renewed token is tried after the stored one before
        // the user is told.
        QTest::newRow("dropbox: unreachable") << "dropbox"
                                              << "access-old"
                                              << "refresh-old" << QStringList{"*"} << QStringList{"access-old", "access-2"} << notTold;
        QTest::newRow("drive: by its refresh token")
            << "googledrive"
            << "access-old"
            << "refresh-old" << QStringList{"refresh-old"} << QStringList{"refresh-old"} << signedOut;
        QTest::newRow("drive: only an access token") << "googledrive"
                                                     << "access-old"
                                                     << "" << QStringList{"access-old"} << QStringList{"access-old"} << signedOut;
        QTest::newRow("drive: unreachable") << "googledrive"
                                            << "access-old"
                                            << "refresh-old" << QStringList{"*"} << QStringList{"refresh-old"} << notTold;
        // With no tokens there is nothing to tell the provider, so the host is not asked and no
        // notification appears.
        QTest::newRow("dropbox: nothing to revoke") << "dropbox"
                                                    << ""
                                                    << "" << QStringList{} << QStringList{} << "";
        QTest::newRow("drive: nothing to revoke") << "googledrive"
                                                  << ""
                                                  << "" << QStringList{} << QStringList{} << "";
    }

    void signOutRevokesAtTheProviderAndForgetsBothTokens()
    {
        QFETCH(QString, provider);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(QStringList, valid);
        QFETCH(QStringList, revoked);
        QFETCH(QString, shown);
        ProviderRig rig(provider);
        QStringList asked;
        // A handler rather than a fixed answer, because the reply depends on the token offered. It
        // refers to asked and valid, which must outlive the sign-out.
        rig.host.handlers.insert("backend_oauth_revoke", [&](const QJsonObject &arguments) {
            const QString token = arguments.value("token").toString();
            asked.append(token);
            if (valid.contains("*"))
                return HostAnswer::failure("HTTP request failed: Connection refused");
            return valid.contains(token) ? HostAnswer::success()
                                         : HostAnswer::failure("Backend returned error: 502 Bad Gateway - the provider refused");
        });
        rig.signIn(access, refresh);
        // The key is the provider id plus a fixed ending, for example
        // "dropboxservice_oauth_state". An entry is planted to see what the sign-out does with it.
        const QString stateKey = provider + QStringLiteral("service_oauth_state");
        rig.local.setItem(stateKey, "pending-state");
        // Google Drive's access token can also sit in local storage under this key, and that copy
        // has to go along with the stored ones.
        if (provider == QLatin1String("googledrive"))
            rig.local.setItem("googledrive_access_token", "access-old");

        const Outcome<void> signedOut = awaitOutcome<void>([&](auto done) { rig.service->disconnect(done); });

        // Not told, the failure says what to do; signed out in either case.
        QCOMPARE(signedOut.ok() ? QString() : signedOut.error(), valid.contains("*") ? shown : QString());
        // Compares the full sequence, so a needless second attempt fails as much as a missing one.
        QCOMPARE(asked, revoked);
        if (!revoked.isEmpty())
            QCOMPARE(rig.host.arguments.value("backend_oauth_revoke").value("provider").toString(), provider);
        QVERIFY(!rig.service->isConnected());
        QCOMPARE(rig.stored(rig.accessKey), kAbsent);
        QCOMPARE(rig.stored(rig.refreshKey), kAbsent);
        QVERIFY(!rig.local.getItem("googledrive_access_token").has_value());
        // Google Drive clears its pending sign-in state on the way out, while Dropbox leaves it.
        QCOMPARE(rig.local.getItem(stateKey).has_value(), provider == QLatin1String("dropbox"));
        QCOMPARE(rig.shownNotification(), shown);
        // Revocation goes through the host; the service must not contact the provider's API
        // itself.
        QVERIFY(rig.apis.requests().isEmpty());
        // A restore afterwards must find nothing to work with, which shows that the tokens are
        // gone for the service as well as in storage.
        const Outcome<bool> later = awaitOutcome<bool>([&](auto done) { rig.service->restoreSession(done); });
        QVERIFY(later.ok() && !later.value());
    }

    // Clearing all data right after the sign-out starts still revokes: the tokens were read first.
    void aClearQueuedRightAfterTheSignOutDoesNotStopTheRevocation_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("revoked");
        QTest::newRow("dropbox") << "dropbox"
                                 << "access-old";
        QTest::newRow("googledrive") << "googledrive"
                                     << "refresh-old";
    }

    void aClearQueuedRightAfterTheSignOutDoesNotStopTheRevocation()
    {
        QFETCH(QString, provider);
        QFETCH(QString, revoked);
        ProviderRig rig(provider);
        rig.signIn("access-old", "refresh-old");
        std::optional<Outcome<void>> signedOut;
        rig.service->disconnect([&signedOut](const Outcome<void> &outcome) { signedOut = outcome; });
        // The service counts as disconnected as soon as the call returns, before the revocation
        // has been answered.
        QVERIFY(!rig.service->isConnected());
        // Issued while the sign-out is still under way. If the tokens were read after this point,
        // there would be none left to revoke.
        rig.storage.clear();
        QTRY_VERIFY(signedOut.has_value());
        QCOMPARE(rig.host.arguments.value("backend_oauth_revoke").value("token").toString(), revoked);
        QCOMPARE(rig.stored(rig.refreshKey), kAbsent);
    }

    void accessTokenAccessors_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("dropbox") << "dropbox";
        QTest::newRow("googledrive") << "googledrive";
    }

    // Covers the token accessors, which are called on the concrete service types; dynamic_cast
    // finds out which of the two the rig holds.
    void accessTokenAccessors()
    {
        QFETCH(QString, provider);
        ProviderRig rig(provider);
        auto get = [&] {
            return awaitOutcome<QString>([&](auto done) {
                if (auto *dropbox = dynamic_cast<DropboxService *>(rig.service.get()))
                    dropbox->getAccessToken(done);
                else
                    static_cast<GoogleDriveService &>(*rig.service).getAccessToken(done);
            });
        };
        // Asking without a token is an error, not a successful outcome with an empty string.
        QCOMPARE(get().error(), QStringLiteral("No access token available"));
        if (auto *dropbox = dynamic_cast<DropboxService *>(rig.service.get()))
            dropbox->setAccessToken("access-new");
        else
            static_cast<GoogleDriveService &>(*rig.service).setAccessToken("access-new");
        // Setting a token is enough to count as connected, and the next read returns that same
        // token.
        QVERIFY(rig.service->isConnected());
        QCOMPARE(get().value(), QStringLiteral("access-new"));
    }
};

// Provides a main with an event loop but no GUI, which the waiting macros need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProviderServices)
#include "test_provider_services.moc"
