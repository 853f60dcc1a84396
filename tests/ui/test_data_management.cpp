#include "core/router.h"
#include "app/data_management.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "ui/store_fixture.h"

#include <QSignalSpy>

class TestDataManagement : public QObject
{
    Q_OBJECT
private slots:
    void clearingEmptiesBothCopiesAndKeepsTheLanguage()
    {
        Fixture f;
        // The language choice shares the backup file with the storage layer's copies.
        LocalStore mirror(f.dir.filePath(StorageBackend::mirrorFileName()));
        mirror.setItem(QStringLiteral("vellumora-language"), QStringLiteral("de-DE"));
        I18nStore i18n(*f.translator, false);
        FileStore files(nullptr);
        Router router(Router::routeTable());
        DataManagement data({*f.storage, *f.prefs, i18n, *f.teleprompter, files, router});

        f.teleprompter->setContent(QStringLiteral("# Mine"));
        f.prefs->setFontSizePx(80);
        f.prefs->save();
        files.setFileHandle(QString(), QStringLiteral("talk.md"));
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->play();
        for (int i = 0; i < 30; ++i)
            f.frames.frame();
        QVERIFY(f.teleprompter->scrollOffset() > 0);

        QSignalSpy reload(&router, &Router::reloadRequested);
        QSignalSpy cleared(&data, &DataManagement::dataCleared);
        data.clearAllData();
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
    }

    void resettingSettingsSavesTheDefaultsAtOnce()
    {
        Fixture f;
        I18nStore i18n(*f.translator, false);
        FileStore files(nullptr);
        Router router(Router::routeTable());
        DataManagement data({*f.storage, *f.prefs, i18n, *f.teleprompter, files, router});
        f.prefs->setMirrorH(true);
        f.prefs->save();
        QSignalSpy reload(&router, &Router::reloadRequested);
        data.resetSettings();
        QVERIFY(!f.prefs->mirrorH());
        QVERIFY(i18n.isAutoDetect());
        QVERIFY(f.stored(QStringLiteral("preferences"))->contains(json("'mirrorH':false")));
        QCOMPARE(reload.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDataManagement)
#include "test_data_management.moc"
