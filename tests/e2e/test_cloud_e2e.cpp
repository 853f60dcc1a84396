// A user connects Dropbox on the Cloud tab and signs in in the browser: the built program
// in a real X window, our service backend and a fake provider on loopback, the real
// callback server, and a browser played by a script that follows the redirects.
#include "e2e/cloud_rig.h"
#include "e2e/x11_driver.h"

#include <QGuiApplication>
#include <QTest>

#include <utility>

using namespace vellumora;
using e2e::differingPixels;

namespace {
// The Cloud tab in an 800×600 window, with one provider card after the other.
const QPoint kDropboxPrimaryButton(400, 367);
const QRect kDropboxCard(75, 268, 650, 138);
const QPoint kActiveCardDisconnect(500, 277);
const QPoint kDropboxRevoke(400, 429); // with no provider active
const QString kRoute = QStringLiteral("/#/options/cloud");

// Pixels that differ in the Dropbox card; the list may sit a few pixels higher or lower.
int dropboxCardDifference(const QImage &a, const QImage &b)
{
    const QRect origin(QPoint(0, 0), kDropboxCard.size());
    int fewest = origin.width() * origin.height();
    for (int dy = -4; dy <= 4; ++dy)
        fewest = std::min(fewest, differingPixels(a.copy(kDropboxCard), b.copy(kDropboxCard.translated(0, dy)), origin));
    return fewest;
}
} // namespace

class TestCloudEndToEnd : public QObject
{
    Q_OBJECT
    e2e::CloudRig m_rig;

    int accountReadsWith(const QString &token) const
    {
        return int(m_rig.apis.calls().count(QStringLiteral("/2/users/get_current_account ") + token));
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
        m_rig.movePointerAway();
        // The look to come back to after revoking: taken once the dialog has settled.
        QImage before = m_rig.shot(QStringLiteral("cloud-tab"));
        const auto settled = [&] {
            const QImage again = m_rig.shot(QStringLiteral("cloud-tab"));
            return std::exchange(before, again) == again;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        m_rig.click(kDropboxPrimaryButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.browserVisits(), 1, 30000);

        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.storedToken().isEmpty(), 30000);
        const QString token = m_rig.storedToken();
        QVERIFY2(m_rig.provider().issuedSecrets().count(token), "the stored token is not the one the provider issued");
        QVERIFY2(m_rig.nowhereInTheClear(token), "the access token is stored in the clear");
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.activeProvider().value_or(QString()), QStringLiteral("dropbox"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(accountReadsWith(token) >= 1, 10000);
        QTest::qWait(1000);
        const QImage connected = m_rig.shot(QStringLiteral("cloud-connected"));
        QVERIFY2(differingPixels(before, connected, kDropboxCard) > 500, "the Dropbox card did not change after the sign-in");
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
        QTest::qWait(1000);
        m_rig.shot(QStringLiteral("cloud-restored"));
    }

    void disconnectThenSetAsActiveThenRevoke()
    {
        const QString token = m_rig.storedToken();
        m_rig.click(kActiveCardDisconnect);
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.activeProvider().has_value(), 10000);
        QCOMPARE(m_rig.storedToken(), token); // deactivating keeps the sign-in
        m_rig.shot(QStringLiteral("cloud-deactivated"));

        m_rig.click(kDropboxPrimaryButton); // "Set as active" now
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.activeProvider().value_or(QString()), QStringLiteral("dropbox"), 10000);
        QCOMPARE(m_rig.browserVisits(), 1);

        m_rig.click(kActiveCardDisconnect);
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.activeProvider().has_value(), 10000);
        QTest::qWait(500);
        m_rig.shot(QStringLiteral("cloud-connected-inactive"));
        m_rig.click(kDropboxRevoke);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.provider().isRevoked(token), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.storedToken().isEmpty(), 10000);
        // The pointer rests where Revoke was: a button under it may show its hover or not.
        m_rig.movePointerAway();
        const QImage notConnected = QImage(m_rig.workPath(QStringLiteral("cloud-tab.png"))).convertToFormat(QImage::Format_RGB32);
        QTRY_VERIFY2_WITH_TIMEOUT(dropboxCardDifference(notConnected, m_rig.shot(QStringLiteral("cloud-revoked"))) < 200,
                                  "after revoking, the Dropbox card does not look as before the sign-in", 10000);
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
