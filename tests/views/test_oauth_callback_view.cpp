/*
 * Opens the "/oauth-callback" address through the router in a real window and checks what the card
 * shows while it works and after it fails. Both tests share one UI, and each announces the warning
 * it expects before it navigates, since that warning is logged on the way to the error state.
 */
#include "core/router.h"
#include "storage/local_store.h"
#include "views/ui_harness.h"

#include <QQmlExtensionPlugin>
#include <QRegularExpression>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

// The "/oauth-callback" route in the whole UI layer. No cloud store completes redirects
// yet, so a code can only end in the error state.
class TestOAuthCallbackView : public QObject
{
    Q_OBJECT
    UiHarness m_ui;

    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    // The marker for a missing item makes a failed comparison tell "not there" from "there, but
    // empty".
    QString textOf(const char *name) const { return item(name) ? item(name)->property("text").toString() : QStringLiteral("<missing>"); }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

private slots:
    void initTestCase() { QVERIFY(m_ui.open(900, 700)); }

    // The two rows fail in different ways: the first address carries an error of the provider, the
    // second a code but no provider that could complete it.
    void theRouteShowsTheCardWithTheProvidersError_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("declined") << "/oauth-callback?error=access_denied&state=s1"
                                  << "OAuth error: access_denied";
        QTest::newRow("no provider to complete") << "/oauth-callback?code=c1&state=s1"
                                                 << "No provider specified for OAuth callback";
    }

    void theRouteShowsTheCardWithTheProvidersError()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        // Has to come before navigate(). The text must match exactly, and Qt Test fails the test
        // if the announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("❌ [OAuthCallback] " + message));

        m_ui.root->router()->navigate(address);

        QTRY_VERIFY(item("oauthCallbackPage"));
        QTRY_COMPARE(textOf("oauthMessage"), message);
        QCOMPARE(textOf("oauthHeading"), QStringLiteral("Connection error"));
        QVERIFY(item("oauthRetryButton")->isVisible());
        QVERIFY(item("oauthBackButton")->isVisible());
        QVERIFY(!item("oauthContinueButton")->isVisible());
        QVERIFY(item("oauthCallbackCard")->width() <= 500);
        keepPicture(m_ui.window, QStringLiteral("oauth-callback-error"));

        click(item("oauthBackButton"));
        QTRY_COMPARE(m_ui.root->router()->currentPath(), QStringLiteral("/"));
        // The page has to be gone before the next row, which would otherwise find the old card and
        // its old message.
        QTRY_VERIFY(!item("oauthCallbackPage"));
    }

    void theProcessingStateShowsTheSpinnerUntilTheAnswer()
    {
        m_ui.root->router()->navigate(QStringLiteral("/edit"));
        QTest::ignoreMessage(QtWarningMsg, "❌ [OAuthCallback] No provider specified for OAuth callback");
        m_ui.root->router()->navigate(QStringLiteral("/oauth-callback?code=c1"));
        QTRY_VERIFY(item("oauthCallbackPage"));
        // The answer comes on a later turn of the event loop, after the page is built.
        QCOMPARE(textOf("oauthHeading"), QStringLiteral("Connecting to your account..."));
        // Read without waiting: another turn of the event loop could bring the answer and hide the
        // spinner.
        QVERIFY(item("oauthProcessingSpinner")->isVisible());
        QTRY_COMPARE(textOf("oauthHeading"), QStringLiteral("Connection error"));
        QVERIFY(!item("oauthProcessingSpinner")->isVisible());
    }

    void cleanupTestCase()
    {
        // Releases the root and then the bridge at the end of the run, before the remaining
        // members of the test object are destroyed.
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestOAuthCallbackView)
#include "test_oauth_callback_view.moc"
