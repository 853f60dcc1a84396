/*
 * Runs a cloud sign-in against a scripted host and checks what stays in storage, what the user is
 * told and whether the browser is opened. A small service derived from the base class records the
 * tokens it is handed, and a rig joins it to the fixture's host, bridge, storage, router and
 * notification. The first half of a sign-in stores the state, verifier, provider and return path.
 * The second half starts from the redirect, uses up the stored state and then spends the verifier
 * in the token exchange. The larger tests are tables whose rows script the host's answers and the
 * stored values.
 */
#include "cloud/base_oauth_service.h"
#include "cloud/oauth_addresses.h"
#include "endpoints/backend_settings.h"
#include "ui/oauth_fixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;
using vellumora::endpoints::BackendSettings;
using vellumora::fakes::HostAnswer;

// QFETCH and addColumn carry values in a QVariant, which has to know the type. The macro must
// stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(vellumora::fakes::HostAnswer)

namespace {
// Marks an entry that does not exist, so a missing value and an empty one compare as different.
// The completion table also uses it as an input, meaning that nothing is to be stored beforehand.
const QString kAbsent = QStringLiteral("<absent>");
// Compared as a whole string, so a new wording in the service must be repeated here. The
// completion test also uses this text to tell the rows that stop at the state check from the rest.
const QString kCsrf = QStringLiteral("Invalid OAuth state. Possible CSRF attack.");
const QString kSecurityNotice = QStringLiteral("Security error detected. Connection aborted.");
const QString kConnectNotice = QStringLiteral("Failed to connect to cloud storage.");
} // namespace

// A provider service that only records what the sign-in hands it.
class RecordingService final : public BaseOAuthService
{
public:
    // The id "dropbox" is what ends up under oauth_current_provider and in front of
    // _code_verifier. It is separate from the provider name below, so the two kinds of storage key
    // start differently.
    explicit RecordingService(const OAuthServiceContext &context) : BaseOAuthService({}, QStringLiteral("dropbox"), context) {}

    // In lower case this name begins the state key: DropboxService gives
    // dropboxservice_oauth_state. Changing it here means changing that key throughout the tests.
    QString getProviderName() const override { return QStringLiteral("DropboxService"); }

    // Holds both hooks' calls in one list, so a comparison checks their order as well as their
    // values.
    QStringList events;

protected:
    void saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken) override
    {
        // A missing refresh token is written as a dash, as in "save at -", which keeps it apart
        // from one that is present but empty.
        events.append("save " + accessToken + " " + refreshToken.value_or("-"));
    }
    void onTokensReceived(const QString &accessToken, const std::optional<QString> &refreshToken) override
    {
        events.append("use " + accessToken + " " + refreshToken.value_or("-"));
    }
};

// The fixture is a base class rather than a member, so the parts passed in the context are built
// before the service and destroyed after it.
struct ServiceRig : OAuthRig
{
    // The backend address lies under the reserved .invalid domain, which never resolves, so a
    // request that slipped past the fake host could not reach a server.
    ServiceRig()
          : service(OAuthServiceContext{host, hostBridge, local, router, translator, notification, "https://backend.invalid", secrets})
    {}

    Outcome<void> connect()
    {
        // Turns the callback style into a return value: the outcome passed to done is what the
        // caller gets back.
        return awaitOutcome<void>([this](auto done) { service.connect(done); });
    }
    Outcome<void> complete(const QString &code, const QString &state)
    {
        return awaitOutcome<void>([&](auto done) { service.handleOAuthCallback(code, state, done); });
    }
    // Covers one message per call and has to run before the action that logs. An expected message
    // that does not arrive fails the test, so it is called just for the cases that should fail.
    void quietFailureLogs() { QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Service error:"))); }

    RecordingService service;
};

class TestBaseOAuthService : public QObject
{
    Q_OBJECT
private slots:
    void theStateKeyAndAddressesFollowTheService()
    {
        ServiceRig rig;
        QCOMPARE(rig.service.getStateKey(), QStringLiteral("dropboxservice_oauth_state"));
        QCOMPARE(getOAuthRedirectUri(), QStringLiteral("http://localhost:8080/oauth/callback"));
        BackendSettings settings;
        settings.baseUrl = QStringLiteral("https://self-hosted.example");
        QCOMPARE(getBackendUrl(settings), settings.baseUrl);
        // The client must have taken its address from the context given to the constructor; the
        // settings object above plays no part in it.
        QCOMPARE(rig.service.backendClient().config().backendUrl, QStringLiteral("https://backend.invalid"));
        QCOMPARE(rig.service.backendClient().config().redirectUri, getOAuthRedirectUri());
    }

    // Plain http passes for the loopback hosts alone, where the request does not leave the
    // machine. Other hosts need https, and other schemes are refused.
    void onlySecureAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("secure");
        QTest::newRow("https") << "https://www.dropbox.com/oauth2/authorize?x=1" << true;
        // Scheme and host name are case-insensitive in a URL, so capitals must not turn a good
        // address away.
        QTest::newRow("https in capitals") << "HTTPS://ACCOUNTS.GOOGLE.COM/o/oauth2/auth" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:9100/authorize" << true;
        QTest::newRow("http localhost") << "http://localhost:8080/authorize" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/authorize" << true;
        QTest::newRow("http elsewhere") << "http://www.dropbox.com/oauth2/authorize" << false;
        // The host begins with "localhost" but belongs to another domain, so a check that compared
        // just the beginning of the host would wrongly accept it.
        QTest::newRow("localhost as a subdomain") << "http://localhost.evil.example/authorize" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The scheme is right but the host is empty, which shows that looking at the scheme alone
        // is not enough.
        QTest::newRow("https without host") << "https:///path" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlySecureAddressesAreOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, secure);
        QCOMPARE(isSecureSignInAddress(address), secure);
    }

    // A sign-in's start: authorise step, bookkeeping, browser.
    void connectStoresTheSignInAndOpensTheBrowser_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<HostAnswer>("authorizeAnswer");
        QTest::addColumn<HostAnswer>("openAnswer");
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<bool>("bookkeepingStored");
        QTest::addColumn<QString>("expectedReturnTo");
        QTest::addColumn<bool>("browserAsked");

        // The state given here is what the service must store, and the address is what it must
        // hand to the browser. The test below reads both back from this answer instead of
        // repeating them.
        const HostAnswer authorized = HostAnswer::success(QJsonObject{
            {"authorization_url", vellumora::fakes::FakeHostApi::kAuthorizationUrl}, {"state", vellumora::fakes::FakeHostApi::kState}});
        const HostAnswer opened = HostAnswer::success();
        QTest::newRow("success from the editor") << "/edit" << authorized << opened << "" << true << "/edit" << true;
        // Starting from /oauth-callback leaves oauth_return_to absent, while the state, verifier
        // and provider are still stored.
        QTest::newRow("success from the callback page keeps no return path")
            << "/oauth-callback" << authorized << opened << "" << true << kAbsent << true;
        // Without an authorise answer there is no state or address to go on with, so the four
        // entries stay absent and open_url is not called.
        QTest::newRow("authorise step fails: nothing stored")
            << "/" << HostAnswer::failure("Backend returned error: 502 Bad Gateway - upstream down") << opened
            << "Backend returned error: 502 Bad Gateway - upstream down" << false << kAbsent << false;
        // The error comes from the open_url answer, after the entries were written. They are not
        // rolled back, and the return path "/" is still there too.
        QTest::newRow("browser fails: the bookkeeping stays") << "/" << authorized << HostAnswer::failure("Failed to open URL: no handler")
                                                              << "Failed to open URL: no handler" << true << "/" << true;
        // The refusal stops the browser but not the bookkeeping: the state "s" is stored even
        // though open_url is not called.
        QTest::newRow("an address that is not https is refused")
            << "/" << HostAnswer::success(QJsonObject{{"authorization_url", "http://evil.example/authorize"}, {"state", "s"}}) << opened
            << "The sign-in address from the backend is not a secure (https) address" << true << "/" << false;
    }

    void connectStoresTheSignInAndOpensTheBrowser()
    {
        QFETCH(QString, route);
        QFETCH(HostAnswer, authorizeAnswer);
        QFETCH(HostAnswer, openAnswer);
        QFETCH(QString, expectedError);
        QFETCH(bool, bookkeepingStored);
        QFETCH(QString, expectedReturnTo);
        QFETCH(bool, browserAsked);
        ServiceRig rig;
        // The return path comes from the route that is current when connect is called, so the
        // router has to be moved first.
        rig.router.navigate(route);
        rig.host.answers["backend_oauth_authorize"] = authorizeAnswer;
        rig.host.answers["open_url"] = openAnswer;
        if (!expectedError.isEmpty())
            rig.quietFailureLogs();
        // A failed authorise step logs its own critical line besides the "Service error:" one, so
        // two messages must be announced.
        if (!authorizeAnswer.ok())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Authorization failed")));
        // A good authorise answer with no browser call leaves one case, the refused address, and
        // that one has its own log line.
        if (!browserAsked && authorizeAnswer.ok())
            QTest::ignoreMessage(QtCriticalMsg, "❌ [DropboxService] Refusing a sign-in address that is not https");

        const Outcome<void> result = rig.connect();

        // Success is turned into an empty string so that it can be compared with the empty
        // expectedError of the rows that succeed.
        QCOMPARE(result.ok() ? QString() : result.error(), expectedError);
        QCOMPARE(rig.shownNotification(), expectedError.isEmpty() ? QString() : kConnectNotice);
        // Matters just where bookkeeping is expected. In the row whose authorise step fails, the
        // comparison below takes kAbsent instead.
        const QString state = authorizeAnswer.value().toObject().value("state").toString();
        QCOMPARE(rig.stored("dropboxservice_oauth_state"), bookkeepingStored ? state : kAbsent);
        // The verifier is not known beforehand, so it is read from the arguments the host
        // received. The stored one must be the same, because the later exchange has to present the
        // verifier that the authorise step was started with.
        QCOMPARE(rig.storedVerifier("dropbox_code_verifier"),
                 bookkeepingStored ? rig.host.arguments.value("backend_oauth_authorize").value("codeVerifier").toString() : kAbsent);
        QCOMPARE(rig.stored("oauth_current_provider"), bookkeepingStored ? QStringLiteral("dropbox") : kAbsent);
        QCOMPARE(rig.stored("oauth_return_to"), expectedReturnTo);
        QCOMPARE(rig.host.calls.contains("open_url"), browserAsked);
        if (browserAsked)
            QCOMPARE(rig.host.arguments.value("open_url").value("url").toString(),
                     authorizeAnswer.value().toObject().value("authorization_url").toString());
    }

    void connectTellsTheWaitWhichStateToExpect()
    {
        ServiceRig rig;
        QString ending;
        // The listener is in place before connect, so the state that connect passes on applies to
        // this wait.
        rig.hostBridge.listenForOAuthCallback([&ending](const Outcome<OAuthCallbackPayload> &outcome) { ending = outcome.error(); });
        QVERIFY(rig.connect().ok());

        QTest::ignoreMessage(QtWarningMsg, "⚠️ [HostBridge] Ignoring a declined OAuth redirect of another sign-in");
        rig.host.emitOAuthDeclined({"someone-else", "access_denied"});
        // Lets queued events run. Without this turn of the event loop, ending could be empty
        // simply because nothing had been delivered yet.
        QTest::qWait(0);
        QVERIFY(ending.isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "🚫 [HostBridge] OAuth redirect carries an error: access_denied");
        // Has the same error as the decline above and differs in the state alone, so it is the
        // state that decides whether the wait ends.
        rig.host.emitOAuthDeclined({vellumora::fakes::FakeHostApi::kState, "access_denied"});
        QTRY_COMPARE(ending, QStringLiteral("The sign-in was declined in the browser (access_denied)"));
    }

    // The redirect's completion: state check, exchange, tokens.
    void completionChecksStateVerifierAndTokens_data()
    {
        QTest::addColumn<QString>("storedState");
        QTest::addColumn<QString>("givenState");
        QTest::addColumn<bool>("verifierStored");
        QTest::addColumn<HostAnswer>("exchangeAnswer");
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<QString>("expectedNotification");
        QTest::addColumn<QStringList>("expectedEvents");

        const HostAnswer withRefresh = HostAnswer::success(
            QJsonObject{{"access_token", "at"}, {"refresh_token", "rt"}, {"expires_in", 14400}, {"token_type", "bearer"}});
        const HostAnswer withoutRefresh
            = HostAnswer::success(QJsonObject{{"access_token", "at"}, {"expires_in", 14400}, {"token_type", "bearer"}});
        QTest::newRow("state mismatch") << "s1"
                                        << "s2" << true << withRefresh << kCsrf << kSecurityNotice << QStringList();
        // With nothing stored there is nothing to compare with, and that counts as a mismatch,
        // even though a verifier is present.
        QTest::newRow("no stored state") << kAbsent << "s1" << true << withRefresh << kCsrf << kSecurityNotice << QStringList();
        QTest::newRow("empty state is refused, not skipped") << "s1"
                                                             << "" << true << withRefresh << kCsrf << kSecurityNotice << QStringList();
        // The state matches here, so the failure comes from the missing verifier, and the host
        // must not be asked for an exchange.
        QTest::newRow("second completion with the same code: verifier used up")
            << "s1"
            << "s1" << false << withRefresh << "Code verifier not found. Please restart the OAuth flow."
            << "Session expired. Please restart the authentication process." << QStringList();
        // The caller gets the host's text as it is, while the notification shows a general
        // sentence.
        QTest::newRow("exchange fails: the host's text is passed on")
            << "s1"
            << "s1" << true << HostAnswer::failure("Backend returned error: 400 Bad Request - invalid_grant")
            << "Backend returned error: 400 Bad Request - invalid_grant"
            << "Invalid authentication state. Please try again." << QStringList();
        // The host reports success, yet an empty access_token counts as none. Neither hook runs,
        // but the exchange has taken place and the verifier is gone.
        QTest::newRow("token set without access token")
            << "s1"
            << "s1" << true << HostAnswer::success(QJsonObject{{"access_token", ""}, {"token_type", "bearer"}})
            << "No access token received from backend"
            << "Authentication failed. No access token received." << QStringList();
        // The tokens must be saved before they are used; the same two events the other way round
        // would fail the comparison.
        QTest::newRow("success") << "s1"
                                 << "s1" << true << withRefresh << ""
                                 << "Connected to cloud storage successfully" << QStringList{"save at rt", "use at rt"};
        QTest::newRow("success without refresh token") << "s1"
                                                       << "s1" << true << withoutRefresh << ""
                                                       << "Connected to cloud storage successfully" << QStringList{"save at -", "use at -"};
    }

    void completionChecksStateVerifierAndTokens()
    {
        QFETCH(QString, storedState);
        QFETCH(QString, givenState);
        QFETCH(bool, verifierStored);
        QFETCH(HostAnswer, exchangeAnswer);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedNotification);
        QFETCH(QStringList, expectedEvents);
        ServiceRig rig;
        // Leaves the entry out altogether instead of storing the marker text as if it were a
        // state.
        if (storedState != kAbsent)
            rig.local.setItem("dropboxservice_oauth_state", storedState);
        if (verifierStored)
            rig.storeVerifier("dropbox_code_verifier", "the-verifier");
        rig.host.answers["backend_oauth_token_exchange"] = exchangeAnswer;
        if (!expectedError.isEmpty())
            rig.quietFailureLogs();
        if (!exchangeAnswer.ok())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Token exchange failed")));

        const Outcome<void> result = rig.complete("the-code", givenState);

        QCOMPARE(result.ok() ? QString() : result.error(), expectedError);
        QCOMPARE(rig.shownNotification(), expectedNotification);
        QCOMPARE(rig.service.events, expectedEvents);
        // Holds for the refused rows too: a state is good for one attempt, whatever its result.
        QCOMPARE(rig.stored("dropboxservice_oauth_state"), kAbsent);
        // kCsrf is the one error that the state check gives in this table, so a row expecting
        // something else has passed that check.
        const bool stateChecked = expectedError != kCsrf;
        // The exchange needs both conditions. For "state mismatch" this is false && true, so no
        // call; for the used-up verifier it is true && false, again no call; for "success" both
        // hold.
        QCOMPARE(rig.host.calls.contains("backend_oauth_token_exchange"), stateChecked && verifierStored);
        // The verifier is spent by an exchange, and only by one.
        QCOMPARE(rig.storedVerifier("dropbox_code_verifier"), verifierStored && !stateChecked ? QStringLiteral("the-verifier") : kAbsent);
    }

    void aReplayedRedirectIsRefused()
    {
        ServiceRig rig;
        rig.local.setItem("dropboxservice_oauth_state", "s1");
        rig.storeVerifier("dropbox_code_verifier", "the-verifier");
        // No answer is scripted for the exchange, so this relies on the fake host's default being
        // a success.
        QVERIFY(rig.complete("the-code", "s1").ok());

        rig.quietFailureLogs();
        const Outcome<void> replay = rig.complete("the-code", "s1");

        // State and verifier are both used up by now, and the error must be the one about the
        // state, so that check comes before the verifier is looked for.
        QCOMPARE(replay.error(), kCsrf);
        QCOMPARE(rig.host.calls.count("backend_oauth_token_exchange"), 1);
        // The two events are the save and the use of the first completion; the replay must add
        // none.
        QCOMPARE(rig.service.events.size(), 2);
    }
};

// Gives the tests a QCoreApplication, and with it an event loop for the waits, without needing a
// display.
QTEST_GUILESS_MAIN(TestBaseOAuthService)
#include "test_base_oauth_service.moc"
