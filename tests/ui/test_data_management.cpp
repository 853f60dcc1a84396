/*
 * Checks how DataManagement wipes or resets state that is spread over several stores. Both tests
 * hand one DataManagement the stores of a Fixture, a language store, a file store, a router and a
 * signed-in cloud, change some state, and then compare live objects as well as persisted entries.
 * Clearing ends with a signal that the test waits for, while a settings reset is checked right
 * after the call and must leave the cloud alone.
 */
#include "core/router.h"
#include "app/data_management.h"
#include "cloud/cloud_store.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "ui/fake_cloud_service.h"
#include "ui/store_fixture.h"

#include <QSignalSpy>

namespace {
// Both providers signed in, Dropbox the active one.
struct SignedInCloud
{
    // Runs the event loop for up to 5 seconds until the activation is answered. A timeout or a
    // failed activation leaves `ready` false, so a test has to check it before relying on the
    // cloud.
    explicit SignedInCloud(const QString &dir) : local(dir + QStringLiteral("/cloud-local.db"))
    {
        dropbox.connected = googledrive.connected = true;
        std::optional<Outcome<void>> activated;
        store.setActiveProvider(QStringLiteral("dropbox"), [&activated](const Outcome<void> &outcome) { activated = outcome; });
        // The wait comes first in the condition, so `activated` is dereferenced only once it holds
        // an outcome.
        ready = QTest::qWaitFor([&activated] { return activated.has_value(); }, 5000) && activated->ok();
    }

    // The providers and `local` are declared before `store` because its initializer uses them;
    // they are also destroyed after it.
    FakeCloudService dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
    FakeCloudService googledrive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
    LocalStore local;
    CloudStore store{{&dropbox, &googledrive}, local, {}};
    bool ready = false;
};
} // namespace

class TestDataManagement : public QObject
{
    Q_OBJECT
private slots:
    void clearingEmptiesBothCopiesSignsTheCloudOutAndKeepsTheLanguage()
    {
        Fixture f;
        // The language choice shares the backup file with the storage layer's copies.
        LocalStore mirror(f.dir.filePath(StorageBackend::mirrorFileName()));
        // Written through a second store on the same file, so the final check can tell removing
        // single entries from wiping the whole file.
        mirror.setItem(QStringLiteral("vellumora-language"), QStringLiteral("de-DE"));
        I18nStore i18n(*f.translator, false);
        FileStore files(nullptr);
        Router router(Router::routeTable());
        SignedInCloud cloud(f.dir.path());
        QVERIFY(cloud.ready);
        QCOMPARE(cloud.store.activeProviderId(), QStringLiteral("dropbox"));
        DataManagement data({*f.storage, cloud.store, *f.prefs, i18n, *f.teleprompter, files, router});

        f.teleprompter->setContent(QStringLiteral("# Mine"));
        // Differs from the 24 expected after clearing, so that check cannot pass on an untouched
        // value.
        f.prefs->setFontSizePx(80);
        f.prefs->save();
        files.setFileHandle(QString(), QStringLiteral("talk.md"));
        // Content of 5000 in a viewport of 600 gives the frames below something to scroll;
        // otherwise the later check for offset 0 would prove nothing.
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->play();
        for (int i = 0; i < 30; ++i)
            f.frames.frame();
        QVERIFY(f.teleprompter->scrollOffset() > 0);

        QSignalSpy reload(&router, &Router::reloadRequested);
        QSignalSpy cleared(&data, &DataManagement::dataCleared);
        data.clearAllData();
        // By the time the end of clearing is seen, exactly one reload must have been requested.
        QVERIFY(QTest::qWaitFor([&] { return cleared.count() == 1; }, 5000));
        QCOMPARE(reload.count(), 1);

        for (const QString &key :
             {QStringLiteral("preferences"), QStringLiteral("vellumora:content"), QStringLiteral("vellumora:scrollPosition")}) {
            QVERIFY2(!f.stored(key).has_value(), qPrintable(key));
            QVERIFY2(!mirror.getItem(key).has_value(), qPrintable(key));
        }
        QCOMPARE(mirror.getItem(QStringLiteral("vellumora-language")), std::optional<QString>(QStringLiteral("de-DE")));
        QVERIFY(!f.teleprompter->isPlaying());
        QVERIFY(f.teleprompter->contentRaw().isEmpty());
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QCOMPARE(f.prefs->fontSizePx(), 24.0);
        QVERIFY(!files.hasCurrentFile());
        // Every provider signed out, not only the active one, and nothing stays in use.
        QCOMPARE(cloud.dropbox.calls.count(QStringLiteral("disconnect")), 1);
        QCOMPARE(cloud.googledrive.calls.count(QStringLiteral("disconnect")), 1);
        QVERIFY(!cloud.dropbox.connected && !cloud.googledrive.connected);
        QVERIFY(cloud.store.activeProviderId().isEmpty());
        QVERIFY(!cloud.local.getItem(QStringLiteral("cloud_active_provider")).has_value());
        // With no provider left, listing files must still answer its callback, with an error.
        std::optional<Outcome<void>> listed;
        cloud.store.loadFiles(QString(), std::nullopt, [&listed](const Outcome<void> &outcome) { listed = outcome; });
        QTRY_VERIFY(listed.has_value());
        QCOMPARE(listed->error(), QStringLiteral("No active cloud provider"));
    }

    void resettingSettingsSavesTheDefaultsAtOnce()
    {
        Fixture f;
        I18nStore i18n(*f.translator, false);
        FileStore files(nullptr);
        Router router(Router::routeTable());
        SignedInCloud cloud(f.dir.path());
        QVERIFY(cloud.ready);
        DataManagement data({*f.storage, cloud.store, *f.prefs, i18n, *f.teleprompter, files, router});
        f.prefs->setMirrorH(true);
        f.prefs->save();
        QSignalSpy reload(&router, &Router::reloadRequested);
        data.resetSettings();
        QVERIFY(!f.prefs->mirrorH());
        QVERIFY(i18n.isAutoDetect());
        // The test itself saved only the value true, so a stored false must come from
        // resetSettings().
        QVERIFY(f.stored(QStringLiteral("preferences"))->contains(json("'mirrorH':false")));
        // Unlike clearing, a reset requests no reload.
        QCOMPARE(reload.count(), 0);
        QVERIFY(cloud.dropbox.connected && cloud.googledrive.connected); // the cloud sign-ins are no settings
    }
};

QTEST_GUILESS_MAIN(TestDataManagement)
#include "test_data_management.moc"
