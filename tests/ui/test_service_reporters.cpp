/*
 * Checks how failures and successes of the cloud and file services become messages for the user.
 * ServiceErrorHandler picks a translation key from the error's text, or failing that from the
 * operation, and puts the translated message into a Notification; ServiceSuccessHandler does the
 * same for successes, from the operation alone. The tests share one English Translator, made once
 * in initTestCase(), while those that show messages build their own Notification on a
 * ManualScheduler, so entries do not carry over from one row to the next.
 */
#include "fakes/manual_scheduler.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "core/notification.h"
#include "cloud/service_reporters.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

class TestServiceReporters : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order: first the translator built on this store, then the
    // store, and last the directory that holds its database file. Keep the declarations in this
    // order.
    std::unique_ptr<LocalStore> m_storage;
    std::unique_ptr<Translator> m_translator;

private slots:
    // QTest runs this once, before the first test.
    void initTestCase()
    {
        m_storage = std::make_unique<LocalStore>(m_dir.filePath(QStringLiteral("local.db")));
        // The language is written before the translator is built on the same store, so the choice
        // is already there for it. The English texts expected below depend on it.
        m_storage->setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        m_translator = std::make_unique<Translator>(*m_storage, QString());
    }

    void oauthErrorsPickTheFirstMatchingRule_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("type");
        // The column "type" is what the handler reports in the context next to the message; it is
        // empty where no rule matches.
        QTest::newRow("state") << "Invalid OAuth state returned"
                               << "Security error detected. Connection aborted."
                               << "csrf";
        // This text fits two rules, the one for CSRF and the one for a missing token. The security
        // rule comes first and has to win, or a refused state would be shown as a mere missing
        // token.
        QTest::newRow("csrf and token") << "CSRF check failed: No access token"
                                        << "Security error detected. Connection aborted."
                                        << "csrf";
        QTest::newRow("token") << "No access token in response"
                               << "Authentication failed. No access token received."
                               << "no_token";
        QTest::newRow("verifier") << "Code verifier not found"
                                  << "Session expired. Please restart the authentication process."
                                  << "code_verifier";
        // Matching heeds case: "csrf" in small letters falls through to the general message, just
        // as "timeout" does.
        QTest::newRow("lowercase is not a match") << "csrf"
                                                  << "Invalid authentication state. Please try again."
                                                  << "";
        QTest::newRow("other") << "timeout"
                               << "Invalid authentication state. Please try again."
                               << "";
    }

    void oauthErrorsPickTheFirstMatchingRule()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QFETCH(QString, type);
        // The scheduler is declared before the notification built on it and is therefore destroyed
        // after it.
        ManualScheduler clock;
        Notification notification(clock);
        ServiceErrorHandler handler(*m_translator, notification);
        // Has to be set before the call that logs. It also works as a check, since QTest fails the
        // test if the announced message does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Service error:")));
        handler.handleOAuthError(error);
        QCOMPARE(notification.current()->message, shown);
        QCOMPARE(notification.current()->type, QStringLiteral("error"));
        // Errors stay for 7000 milliseconds, longer than the 4000 that successes get below.
        QCOMPARE(notification.current()->timeout, 7000);
        QVariantMap context;
        // Called again directly, because the notification does not show the context. Only the map
        // filled through the pointer matters here; the returned key is left aside.
        ServiceErrorHandler::oauthErrorKey(error, &context);
        // A missing entry reads as an invalid QVariant, whose text is empty, so rows without a
        // type need no case of their own.
        QCOMPARE(context.value(QStringLiteral("type")).toString(), type);
    }

    void cloudErrorsPreferTheTextOverTheOperation_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        // By its operation this would be uploadFailed. The text names the real cause, so it
        // decides first.
        QTest::newRow("not connected upload") << "Not connected to Dropbox"
                                              << "upload"
                                              << "errors.services.cloud.notConnected";
        QTest::newRow("no content") << "No file content"
                                    << "download"
                                    << "errors.services.cloud.noContent";
        // "boom" fits no rule for texts, so in this row and those after it the operation alone
        // chooses the key.
        QTest::newRow("connect") << "boom"
                                 << "connect"
                                 << "errors.services.cloud.connectionFailed";
        QTest::newRow("disconnect") << "boom"
                                    << "disconnect"
                                    << "errors.services.cloud.disconnectionFailed";
        QTest::newRow("list") << "boom"
                              << "list"
                              << "errors.services.cloud.listFilesFailed";
        QTest::newRow("download") << "boom"
                                  << "download"
                                  << "errors.services.cloud.downloadFailed";
        QTest::newRow("upload") << "boom"
                                << "upload"
                                << "errors.services.cloud.uploadFailed";
        QTest::newRow("delete") << "boom"
                                << "delete"
                                << "errors.services.cloud.deleteFailed";
    }

    void cloudErrorsPreferTheTextOverTheOperation()
    {
        QFETCH(QString, error);
        QFETCH(QString, operation);
        QFETCH(QString, key);
        // The choice of key is checked by itself first, so a wrong rule can be told apart from a
        // wrong translation or display.
        QCOMPARE(ServiceErrorHandler::cloudErrorKey(error, operation), key);
        ManualScheduler clock;
        Notification notification(clock);
        // The pattern also asks for the word "operation" after the prefix, so the log line has to
        // carry the context and not just the error.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Service error:.*operation")));
        // The handler is a temporary that is gone after this line; the message lives on in the
        // notification.
        ServiceErrorHandler(*m_translator, notification).handleCloudError(error, operation);
        // Compared with the translation of the same key instead of a fixed text, so a change of
        // wording does not break the test.
        QCOMPARE(notification.current()->message, m_translator->t(key));
    }

    void fileErrorsByTextThenOperation_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        // Two different texts lead to invalidType, this one and "only .md files" in the next row,
        // whether the file was read or written.
        QTest::newRow("type") << "Invalid file type"
                              << "read"
                              << "errors.services.file.invalidType";
        QTest::newRow("only md") << "only .md files"
                                 << "write"
                                 << "errors.services.file.invalidType";
        // Without the rule for its text this row would end as writeFailed, the key of its
        // operation.
        QTest::newRow("handle") << "No file handle"
                                << "write"
                                << "errors.services.file.noFileHandle";
        // The rule for denied access likewise has two texts, "access denied" here and "Permission"
        // in the next row, and both give accessDenied.
        QTest::newRow("denied") << "access denied by system"
                                << "read"
                                << "errors.services.file.accessDenied";
        QTest::newRow("permission") << "Permission error"
                                    << "write"
                                    << "errors.services.file.accessDenied";
        // "disk gone" fits none of the texts, so the last two rows differ only through their
        // operation.
        QTest::newRow("read") << "disk gone"
                              << "read"
                              << "errors.services.file.readFailed";
        QTest::newRow("write") << "disk gone"
                               << "write"
                               << "errors.services.file.writeFailed";
    }

    void fileErrorsByTextThenOperation()
    {
        QFETCH(QString, error);
        QFETCH(QString, operation);
        QFETCH(QString, key);
        QCOMPARE(ServiceErrorHandler::fileErrorKey(error, operation), key);
    }

    // Showing a message takes two things at once, the severity User and a message key. The three
    // steps give the first alone, the second alone, and then both.
    void handleShowsOnlyForUsersWithAMessage()
    {
        ManualScheduler clock;
        Notification notification(clock);
        ServiceErrorHandler handler(*m_translator, notification);
        ServiceErrorOptions noKey;
        noKey.severity = ServiceErrorOptions::Severity::User;
        // Given as a plain string, so the whole line has to match. The error is logged even though
        // nothing is shown for it.
        QTest::ignoreMessage(QtCriticalMsg, "Service error: quiet");
        handler.handle(QStringLiteral("quiet"), noKey);
        QVERIFY(notification.entries().isEmpty());

        ServiceErrorOptions silent;
        // The severity keeps its default here, which is not enough to show a message even with a
        // key.
        silent.messageKey = QStringLiteral("errors.unknownError");
        silent.logToConsole = false;
        handler.handle(QStringLiteral("hidden"), silent);
        QVERIFY(notification.entries().isEmpty());

        // Copied from the options before it, so the severity is the only thing that changes, and
        // it alone makes the message appear. Logging stays off, so no log line is announced.
        ServiceErrorOptions user = silent;
        user.severity = ServiceErrorOptions::Severity::User;
        handler.handle(QStringLiteral("shown"), user);
        // The message is the translation of the key; the raw error "shown" does not reach the
        // user.
        QCOMPARE(notification.current()->message, QStringLiteral("Unknown error"));
    }

    void successesAreTranslatedAndLastFourSeconds_data()
    {
        // Chooses the method under test: true for showCloudSuccess(), false for showFileSuccess().
        // The two know different operations, so the flag has to fit the name beside it.
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("connect") << true << "connect"
                                 << "Connected to cloud storage successfully";
        QTest::newRow("disconnect") << true << "disconnect"
                                    << "Disconnected from cloud storage";
        QTest::newRow("upload") << true << "upload"
                                << "File uploaded successfully";
        QTest::newRow("download") << true << "download"
                                  << "File downloaded successfully";
        QTest::newRow("delete") << true << "delete"
                                << "File deleted successfully";
        QTest::newRow("load") << false << "load"
                              << "File loaded successfully";
        QTest::newRow("save") << false << "save"
                              << "File saved successfully";
    }

    void successesAreTranslatedAndLastFourSeconds()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, operation);
        QFETCH(QString, text);
        ManualScheduler clock;
        Notification notification(clock);
        ServiceSuccessHandler handler(*m_translator, notification);
        // Both calls return nothing, so the conditional only picks which one runs.
        cloud ? handler.showCloudSuccess(operation) : handler.showFileSuccess(operation);
        QCOMPARE(notification.current()->message, text);
        QCOMPARE(notification.current()->type, QStringLiteral("success"));
        QCOMPARE(notification.current()->timeout, 4000);
    }
};

// Nothing here draws, so a core application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestServiceReporters)
#include "test_service_reporters.moc"
