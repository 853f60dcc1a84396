// A user connects Dropbox on the Cloud tab and signs in in the browser: the built program
// in a real X window, our service backend and a fake provider on loopback, the real
// callback server, and a browser played by a script that follows the redirects.
#include "e2e/x11_driver.h"
#include "fakes/backend_deployment.h"
#include "fakes/fake_oauth_provider.h"
#include "fakes/fake_provider_apis.h"
#include "persistence/local_store.h"
#include "persistence/storage_backend.h"
#include "secrets/secret_box.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vellumora;
using e2e::differingPixels;
using e2e::run;

namespace {
// The Cloud tab in an 800×600 window, with one provider card after the other.
const QPoint kDropboxPrimaryButton(400, 367);
const QRect kDropboxCard(75, 268, 650, 138);
const QPoint kActiveCardDisconnect(500, 277);
const QPoint kDropboxRevoke(400, 429); // with no provider active
const QString kRoute = QStringLiteral("/#/options/cloud");
} // namespace

class TestCloudEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_work;
    std::unique_ptr<testing::FakeOAuthProvider> m_provider;
    testing::BackendDeployment m_backend;
    testing::FakeProviderApis m_apis;
    QProcess m_program;
    QString m_windowId;
    QByteArray m_log; // everything the program printed, to look for secrets in

    QString dataDir() const { return m_work.filePath(QStringLiteral("data")); }
    QString browserLog() const { return m_work.filePath(QStringLiteral("browser.log")); }

    int browserVisits() const
    {
        QFile log(browserLog());
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    }

    // A browser that goes where it is sent and follows every redirect, as a user who
    // consents at once would.
    bool writeBrowser() const
    {
        const QString path = m_work.filePath(QStringLiteral("browser.sh"));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write("#!/bin/sh\necho \"$1\" >> '" + browserLog().toUtf8() + "'\nexec curl -sSL --max-time 20 -o /dev/null \"$1\"\n");
        script.close();
        return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment settings() const
    {
        QProcessEnvironment env;
        env.insert("VELLUMORA_BACKEND_URL", m_backend.baseUrl());
        env.insert("VELLUMORA_BACKEND_CA_FILE", m_backend.caFile());
        env.insert("VELLUMORA_BACKEND_API_KEY", m_backend.apiKey());
        env.insert("VELLUMORA_DROPBOX_API_URL", m_apis.baseUrl());
        env.insert("VELLUMORA_DROPBOX_CONTENT_URL", m_apis.baseUrl());
        env.insert("VELLUMORA_GOOGLE_API_URL", m_apis.baseUrl());
        env.insert("BROWSER", m_work.filePath(QStringLiteral("browser.sh")));
        return env;
    }

    bool start()
    {
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), dataDir(), settings(), {"--route", kRoute},
                                          QProcess::MergedChannels);
        if (m_windowId.isEmpty())
            return false;
        run("xdotool", {"windowsize", "--sync", m_windowId, "800", "600"});
        QTest::qWait(2500);
        return true;
    }

    void stop()
    {
        m_program.terminate();
        if (!m_program.waitForFinished(10000))
            m_program.kill();
        m_program.waitForFinished();
        m_log += m_program.readAll();
    }

    void click(QPoint at)
    {
        run("xdotool", {"mousemove", "--window", m_windowId, QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QTest::qWait(600);
    }

    // Kept in VELLUMORA_VIEW_SHOTS as well when it names a folder, to be looked at.
    QImage shot(const QString &name)
    {
        const QImage image = e2e::grabWindow(m_windowId, m_work.filePath(name + QStringLiteral(".png")));
        if (const QString folder = qEnvironmentVariable("VELLUMORA_VIEW_SHOTS"); !folder.isEmpty())
            image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        return image;
    }

    // The stored access token, opened with the program's own storage key.
    QString storedToken() const
    {
        const std::shared_ptr<const ui::SecretBox> secrets = ui::SecretBox::open(dataDir(), ui::SecretBox::KeySource::FileOnly);
        const std::optional<QByteArray> json = ui::StorageBackend(dataDir(), secrets.get()).get(QStringLiteral("vellumora:dropbox_token"));
        return json && json->size() > 2 ? QString::fromUtf8(json->mid(1, json->size() - 2)) : QString();
    }

    std::optional<QString> activeProvider() const
    {
        return ui::LocalStore(QDir(dataDir()).filePath(QStringLiteral("local-storage.db"))).getItem(QStringLiteral("cloud_active_provider"));
    }

    int accountReadsWith(const QString &token) const
    {
        return int(m_apis.calls().count(QStringLiteral("/2/users/get_current_account ") + token));
    }

    // Pixels that differ in the Dropbox card; the list may sit a few pixels higher or lower.
    static int dropboxCardDifference(const QImage &a, const QImage &b)
    {
        const QRect origin(QPoint(0, 0), kDropboxCard.size());
        int fewest = origin.width() * origin.height();
        for (int dy = -4; dy <= 4; ++dy)
            fewest = std::min(fewest, differingPixels(a.copy(kDropboxCard), b.copy(kDropboxCard.translated(0, dy)), origin));
        return fewest;
    }

    // True when no file of the data folder holds the text as it is.
    bool nowhereInTheClear(const QString &secret) const
    {
        QDirIterator files(dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (run("which", {"xdotool"}).isEmpty() || run("which", {"import"}).isEmpty() || run("which", {"curl"}).isEmpty())
            QFAIL("xdotool, ImageMagick's import and curl are needed (scripts/setup.sh installs them)");
        m_provider = std::make_unique<testing::FakeOAuthProvider>(testing::BackendDeployment::kClientId,
                                                                   testing::BackendDeployment::kClientSecret);
        const QString problem = m_backend.start(m_work.filePath(QStringLiteral("backend")), m_provider.get());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        testing::FakeOAuthProvider *provider = m_provider.get();
        m_apis.acceptsToken = [provider](const QString &token) {
            return provider->issuedSecrets().count(token) > 0 && !provider->isRevoked(token);
        };
        QVERIFY(writeBrowser());
    }

    void connectSignsInThroughTheBrowser()
    {
        QVERIFY2(start(), "the main window never appeared");
        const QImage before = shot(QStringLiteral("cloud-tab"));
        click(kDropboxPrimaryButton);
        QTRY_COMPARE_WITH_TIMEOUT(browserVisits(), 1, 30000);

        QTRY_VERIFY_WITH_TIMEOUT(!storedToken().isEmpty(), 30000);
        const QString token = storedToken();
        QVERIFY2(m_provider->issuedSecrets().count(token), "the stored token is not the one the provider issued");
        QVERIFY2(nowhereInTheClear(token), "the access token is stored in the clear");
        QTRY_COMPARE_WITH_TIMEOUT(activeProvider().value_or(QString()), QStringLiteral("dropbox"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(accountReadsWith(token) >= 1, 10000);
        QTest::qWait(1000);
        const QImage connected = shot(QStringLiteral("cloud-connected"));
        QVERIFY2(differingPixels(before, connected, kDropboxCard) > 500, "the Dropbox card did not change after the sign-in");
    }

    void aRestartRestoresTheActiveProviderWithItsAccount()
    {
        const QString token = storedToken();
        QVERIFY(!token.isEmpty());
        stop();
        const int readsBefore = accountReadsWith(token);
        QVERIFY2(start(), "the main window did not come back");
        // The stored token is checked against the provider once the program is up.
        QTRY_VERIFY_WITH_TIMEOUT(accountReadsWith(token) > readsBefore, 15000);
        QCOMPARE(activeProvider().value_or(QString()), QStringLiteral("dropbox"));
        QCOMPARE(browserVisits(), 1);
        QTest::qWait(1000);
        shot(QStringLiteral("cloud-restored"));
    }

    void disconnectThenSetAsActiveThenRevoke()
    {
        const QString token = storedToken();
        click(kActiveCardDisconnect);
        QTRY_VERIFY_WITH_TIMEOUT(!activeProvider().has_value(), 10000);
        QCOMPARE(storedToken(), token); // deactivating keeps the sign-in
        shot(QStringLiteral("cloud-deactivated"));

        click(kDropboxPrimaryButton); // "Set as active" now
        QTRY_COMPARE_WITH_TIMEOUT(activeProvider().value_or(QString()), QStringLiteral("dropbox"), 10000);
        QCOMPARE(browserVisits(), 1);

        click(kActiveCardDisconnect);
        QTRY_VERIFY_WITH_TIMEOUT(!activeProvider().has_value(), 10000);
        QTest::qWait(500);
        shot(QStringLiteral("cloud-connected-inactive"));
        click(kDropboxRevoke);
        QTRY_VERIFY_WITH_TIMEOUT(m_provider->isRevoked(token), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(storedToken().isEmpty(), 10000);
        const QImage notConnected = QImage(m_work.filePath(QStringLiteral("cloud-tab.png"))).convertToFormat(QImage::Format_RGB32);
        QTRY_VERIFY2_WITH_TIMEOUT(dropboxCardDifference(notConnected, shot(QStringLiteral("cloud-revoked"))) < 200,
                                  "after revoking, the Dropbox card does not look as before the sign-in", 10000);
    }

    void cleanupTestCase()
    {
        stop();
        m_backend.stop();
        QVERIFY(m_log.contains("Browser opened successfully"));
        for (const QString &secret : m_provider->issuedSecrets())
            QVERIFY2(!m_log.contains(secret.toUtf8()), "the program printed a token or code");
        QVERIFY2(!m_log.contains(m_backend.apiKey().toUtf8()), "the program printed the backend's API key");
    }
};

QTEST_MAIN(TestCloudEndToEnd)
#include "test_cloud_e2e.moc"
