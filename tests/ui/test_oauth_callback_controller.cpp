#include "cloud/oauth_callback_controller.h"
#include "ui/oauth_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace vellumora::ui;
using Status = OAuthCallbackController::Status;

// The page's logic with a scripted completion in place of the cloud store.
struct PageRig : OAuthRig
{
    PageRig()
          : controller(local, router, scheduler, translator,
                       [this](const QString &code, const QString &state, const QString &provider, Callback<void> done) {
                           // Empty parts keep their separators, so a request with neither state
                           // nor provider is recorded as "c1||".
                           completions.append(QStringList{code, state, provider}.join('|'));
                           // Answering later instead of inside the call lets a test see Processing
                           // and call leave() in between. completionError is read when the answer
                           // is delivered, not when the request is made.
                           deliverLater(&router, [this, done] {
                               done(completionError ? Outcome<void>::failure(*completionError) : Outcome<void>::success());
                           });
                       })
    {
        router.navigate(QStringLiteral("/oauth-callback"));
    }

    // Navigation comes first because start() is given the query the router has parsed. The zero
    // wait gives queued work a turn; tests that depend on the answer still poll for the status.
    void open(const QString &query)
    {
        router.navigate("/oauth-callback?" + query);
        controller.start(router.currentQuery());
        QTest::qWait(0);
    }

    // Unset means success. An empty string is still a failure, one that carries no text.
    std::optional<QString> completionError;
    QStringList completions;
    // Declared last so that it is destroyed first, while the members its callback writes to and
    // reads still exist.
    OAuthCallbackController controller;
};

class TestOAuthCallbackController : public QObject
{
    Q_OBJECT
private slots:
    // An empty completions list means that the redirect was turned down before any request was
    // made.
    void thePageShowsHowTheRedirectEnded_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("storedProvider");
        QTest::addColumn<QString>("completionError"); // "-": the completion succeeds
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QStringList>("completions");

        QTest::newRow("provider declined") << "error=access_denied&state=s1"
                                           << "dropbox"
                                           << "-" << Status::Error << "OAuth error: access_denied" << QStringList();
        QTest::newRow("no code") << "state=s1"
                                 << "dropbox"
                                 << "-" << Status::Error << "No authorization code received" << QStringList();
        // A code that is present but empty counts as missing and gives the same error.
        QTest::newRow("empty code") << "code=&state=s1"
                                    << "dropbox"
                                    << "-" << Status::Error << "No authorization code received" << QStringList();
        QTest::newRow("completion fails") << "code=c1&state=s1"
                                          << "dropbox"
                                          << "Invalid OAuth state. Possible CSRF attack." << Status::Error
                                          << "Invalid OAuth state. Possible CSRF attack." << QStringList{"c1|s1|dropbox"};
        // The page needs something to show, so an empty failure text becomes "Unknown error".
        QTest::newRow("a failure without text") << "code=c1&state=s1"
                                                << "dropbox"
                                                << "" << Status::Error << "Unknown error" << QStringList{"c1|s1|dropbox"};
        QTest::newRow("success, provider from the bookkeeping") << "code=c1&state=s1"
                                                                << "googledrive"
                                                                << "-" << Status::Success << "" << QStringList{"c1|s1|googledrive"};
        // The stored provider is only a fallback, so dropbox from the query beats googledrive, and
        // "c%2F1" reaches the request as "c/1".
        QTest::newRow("the query's provider wins, decoded") << "code=c%2F1&state=s1&provider=dropbox"
                                                            << "googledrive"
                                                            << "-" << Status::Success << "" << QStringList{"c/1|s1|dropbox"};
        // The sign-in still succeeds here, but the provider is passed on empty, and so is the
        // state that the query lacks.
        QTest::newRow("an unknown stored provider is not passed on") << "code=c1"
                                                                     << "onedrive"
                                                                     << "-" << Status::Success << "" << QStringList{"c1||"};
    }

    void thePageShowsHowTheRedirectEnded()
    {
        QFETCH(QString, query);
        QFETCH(QString, storedProvider);
        QFETCH(QString, completionError);
        QFETCH(Status, status);
        QFETCH(QString, errorText);
        QFETCH(QStringList, completions);
        PageRig rig;
        rig.local.setItem("oauth_current_provider", storedProvider);
        if (completionError != QLatin1String("-"))
            rig.completionError = completionError;
        // Must be registered before open(), which triggers the warning. An announced message that
        // never comes fails the test, so this also checks that each error is logged.
        if (status == Status::Error)
            QTest::ignoreMessage(QtWarningMsg, qPrintable("❌ [OAuthCallback] " + errorText));

        rig.open(query);

        QTRY_COMPARE(rig.controller.status(), status);
        QCOMPARE(rig.controller.errorText(), errorText);
        QCOMPARE(rig.completions, completions);
        // The stored provider is cleared on each outcome, errors included, so it cannot leak into
        // a later sign-in.
        QCOMPARE(rig.stored("oauth_current_provider"), QStringLiteral("<absent>"));
    }

    void successReturnsToWhereTheSignInBeganAfterOneSecond_data()
    {
        QTest::addColumn<QString>("returnTo");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("the editor") << "/edit"
                                    << "/edit";
        QTest::newRow("no return path") << "<absent>"
                                        << "/";
    }

    void successReturnsToWhereTheSignInBeganAfterOneSecond()
    {
        QFETCH(QString, returnTo);
        QFETCH(QString, expectedPath);
        PageRig rig;
        // The marker leaves the key unset, and the return then falls back to "/".
        if (returnTo != QLatin1String("<absent>"))
            rig.local.setItem("oauth_return_to", returnTo);
        rig.open("code=c1&state=s1");
        QTRY_COMPARE(rig.controller.status(), Status::Success);

        // One millisecond before the delay ends the page is still shown; the next one triggers the
        // navigation.
        rig.scheduler.advance(OAuthCallbackController::kReturnDelayMs - 1);
        QCOMPARE(rig.router.currentPath(), QStringLiteral("/oauth-callback"));
        rig.scheduler.advance(1);
        QCOMPARE(rig.router.currentPath(), expectedPath);
        QCOMPARE(rig.stored("oauth_return_to"), QStringLiteral("<absent>"));
    }

    void leavingThePageDropsThePendingReturnAndLateAnswers()
    {
        PageRig rig;
        rig.local.setItem("oauth_return_to", "/edit");
        rig.open("code=c1&state=s1");
        QTRY_COMPARE(rig.controller.status(), Status::Success);
        rig.controller.leave();
        rig.scheduler.advance(OAuthCallbackController::kReturnDelayMs);
        QCOMPARE(rig.router.currentPath(), QStringLiteral("/oauth-callback"));
        // The return path is used up only by the return itself, so a cancelled return leaves it
        // stored.
        QCOMPARE(rig.stored("oauth_return_to"), QStringLiteral("/edit"));

        rig.router.navigate("/oauth-callback?code=c2");
        rig.controller.start(rig.router.currentQuery());
        QCOMPARE(rig.controller.status(), Status::Processing);
        // Leaves before the completion has answered. The late success must neither change the
        // status nor schedule a return.
        rig.controller.leave();
        QTest::qWait(0);
        QCOMPARE(rig.controller.status(), Status::Processing);
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
    }

    void retryResetsThePageAndGoesHome()
    {
        PageRig rig;
        QTest::ignoreMessage(QtWarningMsg, "❌ [OAuthCallback] OAuth error: access_denied");
        rig.open("error=access_denied");
        QCOMPARE(rig.controller.status(), Status::Error);
        // Created after open(), so it counts only what retry() emits: one signal for the status
        // and error text together.
        QSignalSpy changed(&rig.controller, &OAuthCallbackController::changed);

        rig.controller.retry();

        QCOMPARE(rig.controller.status(), Status::Processing);
        QCOMPARE(rig.controller.errorText(), QString());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.router.currentPath(), QStringLiteral("/"));
        // The redirect had no code, and retry() goes home without requesting a completion.
        QVERIFY(rig.completions.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallbackController)
#include "test_oauth_callback_controller.moc"
