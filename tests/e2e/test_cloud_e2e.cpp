// A user connects Dropbox on the Cloud tab and signs in in the browser: the built program
// in a real X window, our service backend and a fake provider on loopback, the real
// callback server, and a browser played by a script that follows the redirects.
#include "e2e/cloud_rig.h"
#include "e2e/x11_driver.h"

#include <QGuiApplication>
#include <QTest>

using namespace vellumora;

namespace {
// The Cloud tab in an 800×600 window, with one provider card after the other.
const QPoint kDropboxPrimaryButton(400, 367);
const QPoint kActiveCardDisconnect(500, 277);
const QPoint kDropboxRevoke(400, 429); // with no provider active
const QString kRoute = QStringLiteral("/#/options/cloud");

const QString kCardState = QStringLiteral("providerCard_dropbox/connectionState");
const QString kCardButton = QStringLiteral("providerCard_dropbox/providerMainButton");
const QString kCardRevoke = QStringLiteral("providerCard_dropbox/revokeButton");
} // namespace

class TestCloudEndToEnd : public QObject
{
    Q_OBJECT
    e2e::CloudRig m_rig;

    int accountReadsWith(const QString &token) const
    {
        return int(m_rig.apis.calls().count(QStringLiteral("/2/users/get_current_account ") + token));
    }

    // What the Dropbox card says, read from the running program's views.
    QString cardSays() const
    {
        return e2e::viewText(kCardState) + QStringLiteral(" / ") + e2e::viewText(kCardButton)
               + (e2e::viewState(kCardRevoke).value(QStringLiteral("visible")).toBool() ? QStringLiteral(" / revoke") : QString());
    }

    // Revoking asks first: the dialog opens with Cancel focused, and Tab and Space confirm.
    void confirmRevoke(const QString &shot)
    {
        QTRY_VERIFY_WITH_TIMEOUT(e2e::viewState(QStringLiteral("revokeDialogConfirm")).value(QStringLiteral("visible")).toBool(), 10000);
        if (!shot.isEmpty())
            m_rig.shot(shot);
        m_rig.key(QStringLiteral("Tab"));
        m_rig.key(QStringLiteral("space"));
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_rig.prepare();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void connectSignsInThroughTheBrowser()
    {
        QVERIFY2(m_rig.launch(kRoute), "the main window never appeared");
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Not connected / Connect"), 10000);
        m_rig.movePointerAway();
        m_rig.shot(QStringLiteral("cloud-tab"));
        m_rig.click(kDropboxPrimaryButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.browserVisits(), 1, e2e::kStartTimeoutMs);

        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.storedToken().isEmpty(), e2e::kStartTimeoutMs);
        const QString token = m_rig.storedToken();
        QVERIFY2(m_rig.provider().issuedSecrets().count(token), "the stored token is not the one the provider issued");
        QVERIFY2(m_rig.nowhereInTheClear(token), "the access token is stored in the clear");
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.activeProvider().value_or(QString()), QStringLiteral("dropbox"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(accountReadsWith(token) >= 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Connected / Active provider"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::viewState(QStringLiteral("activeProviderCard")).value(QStringLiteral("visible")).toBool(), 10000);
        m_rig.shot(QStringLiteral("cloud-connected"));
    }

    void aRestartRestoresTheActiveProviderWithItsAccount()
    {
        const QString token = m_rig.storedToken();
        QVERIFY(!token.isEmpty());
        m_rig.quit();
        const int readsBefore = accountReadsWith(token);
        QVERIFY2(m_rig.launch(kRoute), "the main window did not come back");
        // The stored token is checked against the provider once the program is up.
        QTRY_VERIFY_WITH_TIMEOUT(accountReadsWith(token) > readsBefore, 15000);
        QCOMPARE(m_rig.activeProvider().value_or(QString()), QStringLiteral("dropbox"));
        QCOMPARE(m_rig.browserVisits(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Connected / Active provider"), 10000);
        m_rig.shot(QStringLiteral("cloud-restored"));
    }

    void disconnectThenSetAsActiveThenRevoke()
    {
        const QString token = m_rig.storedToken();
        m_rig.click(kActiveCardDisconnect);
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.activeProvider().has_value(), 10000);
        QCOMPARE(m_rig.storedToken(), token); // deactivating keeps the sign-in
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Connected / Set as active / revoke"), 10000);
        m_rig.shot(QStringLiteral("cloud-deactivated"));

        m_rig.click(kDropboxPrimaryButton); // "Set as active" now
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.activeProvider().value_or(QString()), QStringLiteral("dropbox"), 10000);
        QCOMPARE(m_rig.browserVisits(), 1);

        m_rig.click(kActiveCardDisconnect);
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.activeProvider().has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Connected / Set as active / revoke"), 10000);
        m_rig.shot(QStringLiteral("cloud-connected-inactive"));
        m_rig.click(kDropboxRevoke);
        confirmRevoke(QStringLiteral("cloud-revoke-confirm"));
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.provider().isRevoked(token), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.storedToken().isEmpty(), 10000);
        // After revoking, the card is as it was before the sign-in.
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Not connected / Connect"), 10000);
        QVERIFY(!e2e::viewState(QStringLiteral("activeProviderCard")).value(QStringLiteral("visible")).toBool());
        m_rig.movePointerAway();
        m_rig.shot(QStringLiteral("cloud-revoked"));
    }

    // A provider that cannot be told: the sign-out goes on, and the window says what to do.
    void aRevocationThatFailsStillSignsOutAndSaysSo()
    {
        m_rig.click(kDropboxPrimaryButton); // "Connect" again
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.browserVisits(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Connected / Active provider"), 30000);
        const QString token = m_rig.storedToken();
        QVERIFY(!token.isEmpty());
        m_rig.click(kActiveCardDisconnect);
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Connected / Set as active / revoke"), 10000);

        m_rig.provider().setMode(testing::FakeOAuthProvider::Mode::ServerError);
        m_rig.click(kDropboxRevoke);
        confirmRevoke({});
        const QString notTold = QStringLiteral("Signed out on this computer, but the provider could not be told to revoke "
                                               "Vellumora's access. To end it there too, remove Vellumora from the connected "
                                               "apps in your account's settings.");
        QTRY_COMPARE_WITH_TIMEOUT(e2e::viewText(QStringLiteral("notificationMessage")), notTold, 20000);
        // The open dialog shows it too, in the Cloud tab's alert.
        QTRY_COMPARE_WITH_TIMEOUT(e2e::viewText(QStringLiteral("cloudErrorText")), notTold, 10000);
        m_rig.provider().setMode(testing::FakeOAuthProvider::Mode::Normal);
        QVERIFY(!m_rig.provider().isRevoked(token));
        QVERIFY(m_rig.storedToken().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(cardSays(), QStringLiteral("Not connected / Connect"), 10000);
        m_rig.movePointerAway();
        m_rig.shot(QStringLiteral("cloud-revoke-not-told"));
    }

    void cleanupTestCase()
    {
        m_rig.finish();
        QVERIFY(m_rig.log().contains("Browser opened successfully"));
        for (const QString &secret : m_rig.provider().issuedSecrets())
            QVERIFY2(!m_rig.log().contains(secret.toUtf8()), "the program printed a token or code");
        QVERIFY2(!m_rig.log().contains(m_rig.backend.apiKey().toUtf8()), "the program printed the backend's API key");
    }
};

QTEST_MAIN(TestCloudEndToEnd)
#include "test_cloud_e2e.moc"
