/*
 * Checks the sign-in client that reaches the backend through the host: authorize, code exchange,
 * refresh and revocation. Each test scripts the fake host's answer under a command name, runs one
 * client call to its end with awaitOutcome, then compares the outcome with the arguments the host
 * recorded. Several also look at the local store, because the code verifier has to outlive
 * authorize, serve a single exchange and then be gone. Data functions pair successful answers with
 * failures so that both paths meet the same checks.
 */
#include "cloud/backend/backend_oauth_client.h"
#include "ui/oauth_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace vellumora::ui;
using vellumora::fakes::HostAnswer;

// Lets QFETCH and addColumn carry the type in test tables. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(vellumora::fakes::HostAnswer)

namespace {
// The provider name also shows up in the store: the tests find this configuration's verifier under
// dropbox_code_verifier. The default host ends in .invalid, a reserved domain that never resolves,
// so a request that slipped past the fake host could not reach a real server.
BackendOAuthConfig dropboxConfig(const QString &backendUrl = QStringLiteral("https://backend.invalid"))
{
    return {backendUrl, QStringLiteral("dropbox"), QStringLiteral("http://localhost:8080/oauth/callback")};
}
} // namespace

class TestBackendOAuthClient : public QObject
{
    Q_OBJECT
private slots:
    void theVerifierIs43UrlSafeCharactersAndNeverRepeats()
    {
        // PKCE accepts verifiers of 43 to 128 characters, so 43 is the shortest allowed. The
        // pattern's characters can stand in a URL without escaping.
        const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString verifier = BackendOAuthClient::generateCodeVerifier();
            QVERIFY2(shape.match(verifier).hasMatch(), qPrintable(verifier));
            seen.insert(verifier);
        }
        // The set merges duplicates, so a single repeat among the 200 draws would leave it at 199.
        QCOMPARE(seen.size(), 200);
    }

    void authorizeStoresTheVerifierItSentOnlyOnSuccess_data()
    {
        QTest::addColumn<HostAnswer>("answer");
        QTest::addColumn<bool>("stored");
        // The host answers in snake_case, while the arguments sent to it are in camelCase; the
        // test body checks both spellings.
        QTest::newRow("success") << HostAnswer::success(QJsonObject{{"authorization_url", "https://a"}, {"state", "s"}}) << true;
        QTest::newRow("backend refuses") << HostAnswer::failure("Backend returned error: 403 Forbidden - no certificate") << false;
    }

    void authorizeStoresTheVerifierItSentOnlyOnSuccess()
    {
        QFETCH(HostAnswer, answer);
        QFETCH(bool, stored);
        OAuthRig rig;
        rig.host.answers["backend_oauth_authorize"] = answer;
        BackendOAuthClient client(dropboxConfig(), rig.host, rig.local, rig.secrets);
        // Registered before the call, since QTest matches messages as they arrive and fails the
        // test if an expected one never comes. The pattern also requires the backend's address in
        // the log line.
        if (!stored)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("Authorization failed.*backend: https://backend.invalid")));

        const auto result = awaitOutcome<AuthorizeResponse>([&](auto done) { client.authorize(done); });

        // Checked in both rows: a refused request must have carried the same arguments as an
        // accepted one.
        const QJsonObject sent = rig.host.arguments.value("backend_oauth_authorize");
        QCOMPARE(sent.value("provider").toString(), QStringLiteral("dropbox"));
        QCOMPARE(sent.value("redirectUri").toString(), QStringLiteral("http://localhost:8080/oauth/callback"));
        QCOMPARE(sent.value("codeVerifier").toString().size(), 43);
        QCOMPARE(result.ok(), stored);
        if (stored) {
            QCOMPARE(result.value().authorizationUrl, QStringLiteral("https://a"));
            QCOMPARE(result.value().state, QStringLiteral("s"));
            // Compared with the verifier the host received, because the exchange works only if the
            // stored one is the same.
            QCOMPARE(rig.storedVerifier("dropbox_code_verifier"), sent.value("codeVerifier").toString());
            QCOMPARE(rig.stored("oauth_current_provider"), QStringLiteral("dropbox"));
        } else {
            QCOMPARE(result.error(), answer.error());
            // A refused authorize leaves neither the verifier nor the current provider behind, so
            // no later callback can pick up a sign-in that never began.
            QCOMPARE(rig.storedVerifier("dropbox_code_verifier"), QStringLiteral("<absent>"));
            QCOMPARE(rig.stored("oauth_current_provider"), QStringLiteral("<absent>"));
        }
    }

    void theExchangeUsesTheVerifierOnce_data()
    {
        QTest::addColumn<HostAnswer>("answer");
        QTest::newRow("success") << HostAnswer::success(QJsonObject{{"access_token", "a"}, {"token_type", "bearer"}});
        QTest::newRow("failure") << HostAnswer::failure("Backend returned error: 400 Bad Request - invalid_grant");
    }

    void theExchangeUsesTheVerifierOnce()
    {
        QFETCH(HostAnswer, answer);
        OAuthRig rig;
        rig.host.answers["backend_oauth_token_exchange"] = answer;
        // Stands in for an earlier authorize, so the exchange can be tested alone and with a known
        // verifier.
        rig.storeVerifier("dropbox_code_verifier", "the-verifier");
        BackendOAuthClient client(dropboxConfig(), rig.host, rig.local, rig.secrets);
        if (!answer.ok())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Token exchange failed")));

        const auto first = awaitOutcome<OAuthTokens>([&](auto done) { client.handleCallback("code", "state", done); });
        QCOMPARE(first.ok(), answer.ok());
        // Whole objects are compared, so an additional argument fails the test as surely as a
        // wrong one.
        QCOMPARE(rig.host.arguments.value("backend_oauth_token_exchange"),
                 (QJsonObject{{"provider", "dropbox"}, {"code", "code"}, {"codeVerifier", "the-verifier"}, {"state", "state"}}));
        // Gone after a failed exchange too, so a retry has to begin with a new authorize.
        QCOMPARE(rig.storedVerifier("dropbox_code_verifier"), QStringLiteral("<absent>"));

        const auto second = awaitOutcome<OAuthTokens>([&](auto done) { client.handleCallback("code", "state", done); });
        QCOMPARE(second.error(), QStringLiteral("Code verifier not found. Please restart the OAuth flow."));
        // Still one call after two callbacks: the second is turned down before the host is asked.
        QCOMPARE(rig.host.calls.count("backend_oauth_token_exchange"), 1);
    }

    // The verifier never reaches the disk in the clear: sealed to its key, as tokens are;
    // without a storage key it stays in memory. Either way it goes when the sign-in ends.
    void theVerifierIsKeptSealedAndGoesWithTheSignIn_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::newRow("sealed on disk") << true;
        QTest::newRow("no storage key: in memory") << false;
    }

    void theVerifierIsKeptSealedAndGoesWithTheSignIn()
    {
        QFETCH(bool, withKey);
        OAuthRig rig;
        // Only the client goes without the key. The rig keeps its own, so storedVerifier() can
        // still try to open whatever is on disk.
        BackendOAuthClient client(dropboxConfig(), rig.host, rig.local, withKey ? rig.secrets : nullptr);
        if (!withKey)
            QTest::ignoreMessage(QtWarningMsg, "⚠️ [BackendOAuth] No storage key: the sign-in's verifier is kept in memory only");
        QVERIFY(awaitOutcome<AuthorizeResponse>([&](auto done) { client.authorize(done); }).ok());
        const QString verifier = rig.host.arguments.value("backend_oauth_authorize").value("codeVerifier").toString();
        const QString raw = rig.stored("dropbox_code_verifier");
        // Without a key, raw is "<absent>" and this passes trivially; the sealed row is where it
        // counts.
        QVERIFY2(!raw.contains(verifier), qPrintable(raw));
        QCOMPARE(raw.startsWith(QStringLiteral("vsealed:")), withKey);
        QCOMPARE(rig.storedVerifier("dropbox_code_verifier"), withKey ? verifier : QStringLiteral("<absent>"));
        // Sealed for this key only: moved under another it does not open.
        if (withKey)
            QVERIFY(!rig.secrets->unseal(raw, QStringLiteral("googledrive_code_verifier")));

        client.forgetVerifier();
        QCOMPARE(rig.stored("dropbox_code_verifier"), QStringLiteral("<absent>"));
        // For the in-memory row this is the real proof of forgetting, since the store held nothing
        // even before forgetVerifier().
        const auto exchanged = awaitOutcome<OAuthTokens>([&](auto done) { client.handleCallback("code", "state", done); });
        QCOMPARE(exchanged.error(), QStringLiteral("Code verifier not found. Please restart the OAuth flow."));
        QVERIFY(!rig.host.calls.contains("backend_oauth_token_exchange"));
    }

    // One left in the clear by an earlier version is not taken for a sealed one.
    void aVerifierInTheClearIsNotUsed()
    {
        OAuthRig rig;
        // The value is 45 characters from the URL-safe alphabet, so its form would pass for a PKCE
        // verifier; what sets it apart is that it is not sealed.
        rig.local.setItem("dropbox_code_verifier", "left-in-the-clear-by-an-older-version-0123456");
        BackendOAuthClient client(dropboxConfig(), rig.host, rig.local, rig.secrets);
        const auto exchanged = awaitOutcome<OAuthTokens>([&](auto done) { client.handleCallback("code", "state", done); });
        QCOMPARE(exchanged.error(), QStringLiteral("Code verifier not found. Please restart the OAuth flow."));
        QVERIFY(!rig.host.calls.contains("backend_oauth_token_exchange"));
    }

    void revocationGoesThroughTheHostAndSaysWhetherItWorked_data()
    {
        // The expected column holds the error text, or "revoked" for success, so one comparison
        // covers both outcomes. The logged column holds just the start of the log line.
        QTest::addColumn<HostAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logged");
        QTest::newRow("revoked") << HostAnswer::success() << "revoked"
                                 << "✅ [BackendOAuth] Token revoked";
        QTest::newRow("provider refused") << HostAnswer::failure(
            "Backend returned error: 502 Bad Gateway - the provider refused the revocation (status 400)")
                                          << "Backend returned error: 502 Bad Gateway - the provider refused the revocation (status 400)"
                                          << "⚠️ Token revocation failed: Backend returned error: 502";
        QTest::newRow("backend unreachable") << HostAnswer::failure("HTTP request failed: Connection refused")
                                             << "HTTP request failed: Connection refused"
                                             << "⚠️ Token revocation failed: HTTP request failed";
    }

    void revocationGoesThroughTheHostAndSaysWhetherItWorked()
    {
        QFETCH(HostAnswer, answer);
        QFETCH(QString, expected);
        QFETCH(QString, logged);
        OAuthRig rig;
        rig.host.answers["backend_oauth_revoke"] = answer;
        BackendOAuthClient client(dropboxConfig(), rig.host, rig.local, rig.secrets);
        // Escaped because the texts contain dots and brackets that a pattern would interpret, and
        // anchored at the start only, so the rest of the line may vary. Success is logged as info,
        // failure as a warning.
        QTest::ignoreMessage(answer.ok() ? QtInfoMsg : QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(logged)));

        const auto result = awaitOutcome<void>([&](auto done) { client.revokeToken("secret-token", done); });

        // If no answer came in time, awaitOutcome gives the error "no answer", which matches no
        // row.
        QCOMPARE(result.ok() ? QStringLiteral("revoked") : result.error(), expected);
        QCOMPARE(rig.host.arguments.value("backend_oauth_revoke"), (QJsonObject{{"provider", "dropbox"}, {"token", "secret-token"}}));
    }

    void refreshFailuresSayTheyCameFromTheRefresh_data()
    {
        QTest::addColumn<HostAnswer>("answer");
        // Holds the new access token for the renewed row and the error otherwise. A host error
        // such as "Failed to load certificate: not enrolled" must arrive whole behind the prefix
        // "Token refresh failed: ".
        QTest::addColumn<QString>("expected");
        QTest::newRow("renewed") << HostAnswer::success(QJsonObject{{"access_token", "new"}, {"token_type", "bearer"}}) << "new";
        QTest::newRow("backend error") << HostAnswer::failure("Backend returned error: 502 Bad Gateway - upstream")
                                       << "Token refresh failed: Backend returned error: 502 Bad Gateway - upstream";
        QTest::newRow("no certificate") << HostAnswer::failure("Failed to load certificate: not enrolled")
                                        << "Token refresh failed: Failed to load certificate: not enrolled";
    }

    void refreshFailuresSayTheyCameFromTheRefresh()
    {
        QFETCH(HostAnswer, answer);
        QFETCH(QString, expected);
        OAuthRig rig;
        rig.host.answers["backend_oauth_refresh"] = answer;
        BackendOAuthClient client(dropboxConfig(), rig.host, rig.local, rig.secrets);

        const auto result = awaitOutcome<OAuthTokens>([&](auto done) { client.refreshToken("refresh-1", done); });

        QCOMPARE(result.ok() ? result.value().accessToken : result.error(), expected);
        QCOMPARE(rig.host.arguments.value("backend_oauth_refresh"), (QJsonObject{{"provider", "dropbox"}, {"refreshToken", "refresh-1"}}));
    }
};

// Runs without a GUI but with a core application, whose event loop the waits in awaitOutcome
// depend on. The moc include below is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestBackendOAuthClient)
#include "test_backend_oauth_client.moc"
