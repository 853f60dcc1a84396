#include "fakes/manual_scheduler.h"
#include "services/notification.h"
#include "services/service_reporters.h"
#include "utils/i18n/translator.h"
#include "utils/persistence/local_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
int currentId(const Notification &service)
{
    const NotificationEntry *entry = service.current();
    return entry ? entry->id : 0;
}
} // namespace

class TestNotification : public QObject
{
    Q_OBJECT
private slots:
    void typedShortcutsUseTheirDefaults_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("timeout");
        QTest::newRow("error") << 0 << "error" << 7000;
        QTest::newRow("success") << 1 << "success" << 4000;
        QTest::newRow("warning") << 2 << "warning" << 5000;
        QTest::newRow("info") << 3 << "info" << 5000;
        QTest::newRow("show") << 4 << "info" << 5000;
    }

    void typedShortcutsUseTheirDefaults()
    {
        QFETCH(int, which);
        QFETCH(QString, type);
        QFETCH(int, timeout);
        ManualScheduler clock;
        Notification service(clock);
        const QString text = QStringLiteral("hello");
        const int id = which == 0   ? service.showError(text)
                       : which == 1 ? service.showSuccess(text)
                       : which == 2 ? service.showWarning(text)
                       : which == 3 ? service.showInfo(text)
                                    : service.show(text);
        QCOMPARE(service.current()->id, id);
        QCOMPARE(service.current()->type, type);
        QCOMPARE(service.current()->timeout, timeout);
        clock.advance(timeout - 1);
        QCOMPARE(currentId(service), id);
        clock.advance(1);
        QCOMPARE(currentId(service), 0);
        clock.advance(Notification::kRemovalDelayMs);
        QVERIFY(service.entries().isEmpty());
    }

    void idsGrowAndAreNeverReused()
    {
        ManualScheduler clock;
        int last = 0;
        for (int round = 0; round < 2; ++round) {
            Notification service(clock);
            for (int i = 0; i < 3; ++i) {
                const int id = service.showInfo(QStringLiteral("n"));
                QVERIFY(id > last);
                last = id;
            }
            service.clearAll();
        }
    }

    void aDisplacedEntryReturnsForWhatRemainsOfItsTime()
    {
        ManualScheduler clock;
        Notification service(clock);
        QSignalSpy changes(&service, &Notification::changed);
        const int first = service.show(QStringLiteral("first"), {{"timeout", 5000}});
        clock.advance(1000);
        const int second = service.showSuccess(QStringLiteral("second"));
        QCOMPARE(currentId(service), second);
        QCOMPARE(service.entries().size(), 2);

        clock.advance(1000);
        service.hideCurrent();
        QCOMPARE(currentId(service), 0);
        clock.advance(Notification::kRemovalDelayMs);
        QCOMPARE(currentId(service), first);
        QCOMPARE(service.entries().size(), 1);
        QVERIFY(changes.count() >= 4);

        clock.advance(5000 - clock.now() - 1);
        QCOMPARE(currentId(service), first);
        clock.advance(1);
        QCOMPARE(currentId(service), 0);
    }

    void aDisplacedEntryThatExpiresNeverReturns()
    {
        ManualScheduler clock;
        Notification service(clock);
        service.show(QStringLiteral("short"), {{"timeout", 1000}});
        const int sticky = service.show(QStringLiteral("sticky"), {{"timeout", 0}});
        clock.advance(1000 + Notification::kRemovalDelayMs);
        QCOMPARE(service.entries().size(), 1);
        QCOMPARE(currentId(service), sticky);

        clock.advance(60'000);
        QCOMPARE(currentId(service), sticky);
        service.hideCurrent();
        clock.advance(Notification::kRemovalDelayMs);
        QVERIFY(service.entries().isEmpty());
        QCOMPARE(currentId(service), 0);
    }

    void hidingTwiceIsHarmless()
    {
        ManualScheduler clock;
        Notification service(clock);
        const int below = service.show(QStringLiteral("below"), {{"timeout", 0}});
        const int top = service.showInfo(QStringLiteral("top"));
        service.hideNotification(top);
        service.hideNotification(top);
        clock.advance(Notification::kRemovalDelayMs);
        QCOMPARE(currentId(service), below);
        clock.advance(10'000);
        QCOMPARE(currentId(service), below);
        QCOMPARE(service.entries().size(), 1);
        service.hideNotification(12345);
        QCOMPARE(currentId(service), below);
    }

    void clearAllLeavesPendingTimersNothingToDo()
    {
        ManualScheduler clock;
        Notification service(clock);
        service.showError(QStringLiteral("a"));
        service.showInfo(QStringLiteral("b"));
        service.clearAll();
        QVERIFY(service.entries().isEmpty());
        const int after = service.show(QStringLiteral("after"), {{"timeout", 0}});
        clock.advance(20'000);
        QCOMPARE(currentId(service), after);
        QCOMPARE(service.entries().size(), 1);
    }

    void theBannerStateIsPublished()
    {
        ManualScheduler clock;
        Notification service(clock);
        QVERIFY(service.currentNotification().isNull());
        service.showWarning(QStringLiteral("careful"));
        const QVariantMap current = service.currentNotification().toMap();
        QCOMPARE(current.value("message").toString(), QStringLiteral("careful"));
        QCOMPARE(current.value("type").toString(), QStringLiteral("warning"));
        QCOMPARE(current.value("visible").toBool(), true);
        QCOMPARE(service.notifications().size(), 1);
        QCOMPARE(Notification::getColor(QStringLiteral("success")), QStringLiteral("success"));
    }
};

class TestServiceReporters : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_storage;
    std::unique_ptr<Translator> m_translator;

private slots:
    void initTestCase()
    {
        m_storage = std::make_unique<LocalStore>(m_dir.filePath(QStringLiteral("local.db")));
        m_storage->setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        m_translator = std::make_unique<Translator>(*m_storage, QString());
    }

    void oauthErrorsPickTheFirstMatchingRule_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("type");
        QTest::newRow("state") << "Invalid OAuth state returned" << "Security error detected. Connection aborted." << "csrf";
        QTest::newRow("csrf and token") << "CSRF check failed: No access token" << "Security error detected. Connection aborted." << "csrf";
        QTest::newRow("token") << "No access token in response" << "Authentication failed. No access token received." << "no_token";
        QTest::newRow("verifier") << "Code verifier not found" << "Session expired. Please restart the authentication process."
                                  << "code_verifier";
        QTest::newRow("lowercase is not a match") << "csrf" << "Invalid authentication state. Please try again." << "";
        QTest::newRow("other") << "timeout" << "Invalid authentication state. Please try again." << "";
    }

    void oauthErrorsPickTheFirstMatchingRule()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QFETCH(QString, type);
        ManualScheduler clock;
        Notification notification(clock);
        ServiceErrorHandler handler(*m_translator, notification);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Service error:")));
        handler.handleOAuthError(error);
        QCOMPARE(notification.current()->message, shown);
        QCOMPARE(notification.current()->type, QStringLiteral("error"));
        QCOMPARE(notification.current()->timeout, 7000);
        QVariantMap context;
        ServiceErrorHandler::oauthErrorKey(error, &context);
        QCOMPARE(context.value(QStringLiteral("type")).toString(), type);
    }

    void cloudErrorsPreferTheTextOverTheOperation_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        QTest::newRow("not connected upload") << "Not connected to Dropbox" << "upload" << "errors.services.cloud.notConnected";
        QTest::newRow("no content") << "No file content" << "download" << "errors.services.cloud.noContent";
        QTest::newRow("connect") << "boom" << "connect" << "errors.services.cloud.connectionFailed";
        QTest::newRow("disconnect") << "boom" << "disconnect" << "errors.services.cloud.disconnectionFailed";
        QTest::newRow("list") << "boom" << "list" << "errors.services.cloud.listFilesFailed";
        QTest::newRow("download") << "boom" << "download" << "errors.services.cloud.downloadFailed";
        QTest::newRow("upload") << "boom" << "upload" << "errors.services.cloud.uploadFailed";
        QTest::newRow("delete") << "boom" << "delete" << "errors.services.cloud.deleteFailed";
    }

    void cloudErrorsPreferTheTextOverTheOperation()
    {
        QFETCH(QString, error);
        QFETCH(QString, operation);
        QFETCH(QString, key);
        QCOMPARE(ServiceErrorHandler::cloudErrorKey(error, operation), key);
        ManualScheduler clock;
        Notification notification(clock);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Service error:.*operation")));
        ServiceErrorHandler(*m_translator, notification).handleCloudError(error, operation);
        QCOMPARE(notification.current()->message, m_translator->t(key));
    }

    void fileErrorsByTextThenOperation_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        QTest::newRow("type") << "Invalid file type" << "read" << "errors.services.file.invalidType";
        QTest::newRow("only md") << "only .md files" << "write" << "errors.services.file.invalidType";
        QTest::newRow("handle") << "No file handle" << "write" << "errors.services.file.noFileHandle";
        QTest::newRow("denied") << "access denied by system" << "read" << "errors.services.file.accessDenied";
        QTest::newRow("permission") << "Permission error" << "write" << "errors.services.file.accessDenied";
        QTest::newRow("read") << "disk gone" << "read" << "errors.services.file.readFailed";
        QTest::newRow("write") << "disk gone" << "write" << "errors.services.file.writeFailed";
    }

    void fileErrorsByTextThenOperation()
    {
        QFETCH(QString, error);
        QFETCH(QString, operation);
        QFETCH(QString, key);
        QCOMPARE(ServiceErrorHandler::fileErrorKey(error, operation), key);
    }

    void handleShowsOnlyForUsersWithAMessage()
    {
        ManualScheduler clock;
        Notification notification(clock);
        ServiceErrorHandler handler(*m_translator, notification);
        ServiceErrorOptions noKey;
        noKey.severity = ServiceErrorOptions::Severity::User;
        QTest::ignoreMessage(QtCriticalMsg, "Service error: quiet");
        handler.handle(QStringLiteral("quiet"), noKey);
        QVERIFY(notification.entries().isEmpty());

        ServiceErrorOptions silent;
        silent.messageKey = QStringLiteral("errors.unknownError");
        silent.logToConsole = false;
        handler.handle(QStringLiteral("hidden"), silent);
        QVERIFY(notification.entries().isEmpty());

        ServiceErrorOptions user = silent;
        user.severity = ServiceErrorOptions::Severity::User;
        handler.handle(QStringLiteral("shown"), user);
        QCOMPARE(notification.current()->message, QStringLiteral("Unknown error"));
    }

    void successesAreTranslatedAndLastFourSeconds_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("connect") << true << "connect" << "Connected to cloud storage successfully";
        QTest::newRow("disconnect") << true << "disconnect" << "Disconnected from cloud storage";
        QTest::newRow("upload") << true << "upload" << "File uploaded successfully";
        QTest::newRow("download") << true << "download" << "File downloaded successfully";
        QTest::newRow("delete") << true << "delete" << "File deleted successfully";
        QTest::newRow("load") << false << "load" << "File loaded successfully";
        QTest::newRow("save") << false << "save" << "File saved successfully";
    }

    void successesAreTranslatedAndLastFourSeconds()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, operation);
        QFETCH(QString, text);
        ManualScheduler clock;
        Notification notification(clock);
        ServiceSuccessHandler handler(*m_translator, notification);
        cloud ? handler.showCloudSuccess(operation) : handler.showFileSuccess(operation);
        QCOMPARE(notification.current()->message, text);
        QCOMPARE(notification.current()->type, QStringLiteral("success"));
        QCOMPARE(notification.current()->timeout, 4000);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestNotification notification;
        status |= QTest::qExec(&notification, argc, argv);
    }
    {
        TestServiceReporters reporters;
        status |= QTest::qExec(&reporters, argc, argv);
    }
    return status;
}

#include "test_notification.moc"
