#include "ui/store_fixture.h"

class TestTeleprompterStore : public QObject
{
    Q_OBJECT
private slots:
    void setContentRendersSavesAndKeepsTheOffset()
    {
        Fixture f;
        bool saved = false;
        f.teleprompter->setContent(QStringLiteral("# Title\n\nHello"), [&saved] { saved = true; });
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("teleprompter-padding-top")));
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("Hello")));
        QTRY_VERIFY(saved);
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"# Title\\n\\nHello\""));
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QVERIFY(!f.teleprompter->isPlaying());
    }

    void anotherScriptStartsAtItsBeginningAnEditKeepsThePlace_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::addColumn<double>("newHeight");
        QTest::addColumn<double>("offset"); // once the new script is measured
        QTest::newRow("imported") << true << 8000.0 << 0.0;
        QTest::newRow("edited, longer") << false << 8000.0 << 3000.0;
        QTest::newRow("edited, shorter") << false << 2500.0 << 1500.0;
    }

    void anotherScriptStartsAtItsBeginningAnEditKeepsThePlace()
    {
        QFETCH(bool, imported);
        QFETCH(double, newHeight);
        QFETCH(double, offset);
        Fixture f;
        f.teleprompter->setViewportHeight(1000);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->updateScrollOffset(3000);
        f.teleprompter->play();
        imported ? f.teleprompter->importContent(QStringLiteral("Another script")) : f.teleprompter->setContent(QStringLiteral("Edited"));
        QCOMPARE(f.teleprompter->isPlaying(), !imported);
        f.teleprompter->pause();
        f.teleprompter->setContentHeight(newHeight);
        QCOMPARE(f.teleprompter->scrollOffset(), offset);
        if (imported)
            QTRY_COMPARE(f.stored(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("0"));
        // Later sizes, a window resized for one, still leave the offset alone.
        f.teleprompter->setContentHeight(1200);
        QCOMPARE(f.teleprompter->scrollOffset(), offset);
    }

    void playingStoresThePlaceNowAndThen()
    {
        Fixture f;
        f.teleprompter->setViewportHeight(1000);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->play();
        f.teleprompter->updateScrollOffset(1234);
        QTRY_COMPARE_WITH_TIMEOUT(f.stored(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("1234"),
                                  TeleprompterStore::kPlayingPositionSaveMs * 2);
        // Paused, the place is stored where the pause happened and no more by the clock.
        f.teleprompter->pause();
        f.teleprompter->updateScrollOffset(300);
        QTest::qWait(TeleprompterStore::kPlayingPositionSaveMs + 500);
        QCOMPARE(f.stored(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("1234"));
    }

    void theLaterOfTwoQuickSavesWins()
    {
        Fixture f;
        int saves = 0;
        f.teleprompter->setContent(QStringLiteral("first"), [&saves] { ++saves; });
        f.teleprompter->setContent(QStringLiteral("second"), [&saves] { ++saves; });
        QCOMPARE(f.teleprompter->contentRaw(), QStringLiteral("second"));
        QTRY_COMPARE(saves, 2);
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"second\""));
    }

    // A script of megabytes renders in the background while the one shown stays; of two
    // quick changes only the later shows, even when the earlier takes longer to render.
    void aLongScriptRendersInTheBackground()
    {
        Fixture f;
        f.teleprompter->setContent(QStringLiteral("short"));
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("short")));
        QStringList shown;
        connect(f.teleprompter.get(), &TeleprompterStore::contentHtmlChanged, this,
                [&] { shown.append(f.teleprompter->contentHtml().mid(0, 200)); });
        const QString slow = QStringLiteral("slow *a ").repeated(TeleprompterStore::kBackgroundRenderChars / 4);
        f.teleprompter->setContent(slow);
        QVERIFY(f.teleprompter->contentHtml().contains(QLatin1String("short")));
        const QString later = QStringLiteral("later words ").repeated(TeleprompterStore::kBackgroundRenderChars / 10);
        f.teleprompter->setContent(later);
        QTRY_VERIFY(f.teleprompter->contentHtml().contains(QLatin1String("later words")));
        QTest::qWait(200);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!shown.first().contains(QLatin1String("slow")));
        QCOMPARE(f.stored(QStringLiteral("vellumora:content")), std::optional<QByteArray>(JsonNode::string(later).toJson()));
    }

    void initializeRestoresScriptAndClampedPosition()
    {
        Fixture f;
        f.store(QStringLiteral("vellumora:content"), "\"Saved script\"");
        f.store(QStringLiteral("vellumora:scrollPosition"), "250");
        f.teleprompter->setViewportHeight(600);
        f.teleprompter->setContentHeight(800);
        bool done = false;
        f.teleprompter->initialize([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.teleprompter->contentRaw(), QStringLiteral("Saved script"));
        QCOMPARE(f.teleprompter->scrollOffset(), 200.0);
        QCOMPARE(f.teleprompter->scrollProgress(), 100.0);
        QVERIFY(f.teleprompter->canScrollUp());
        QVERIFY(!f.teleprompter->canScrollDown());
    }

    void theSampleAppearsOnlyWithoutAScript_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("startsWith");
        QTest::newRow("nothing, Spanish") << QByteArray() << "es-ES" << "# Guión de Ejemplo para el Teleprompter";
        QTest::newRow("nothing, English") << QByteArray() << "en-US" << "# Sample Teleprompter Script";
        QTest::newRow("nothing, German") << QByteArray() << "de-DE" << "# Sample Teleprompter Script";
        QTest::newRow("empty text counts as none") << QByteArray("\"\"") << "en-US" << "# Sample Teleprompter Script";
        QTest::newRow("saved script wins") << QByteArray("\"Mine\"") << "es-ES" << "Mine";
    }

    void theSampleAppearsOnlyWithoutAScript()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, language);
        QFETCH(QString, startsWith);
        Fixture f;
        if (!stored.isEmpty())
            f.store(QStringLiteral("vellumora:content"), stored);
        bool done = false;
        f.teleprompter->initialize([&] { f.teleprompter->showSampleWhenEmpty(language, QStringLiteral("welcome"), [&done] { done = true; }); });
        QTRY_VERIFY(done);
        QVERIFY2(f.teleprompter->contentRaw().startsWith(startsWith), qPrintable(f.teleprompter->contentRaw().left(60)));
        const QByteArray saved = *f.stored(QStringLiteral("vellumora:content"));
        QVERIFY(JsonNode::parse(saved)->toString().startsWith(startsWith));
    }

    void lineHeightIsMeasuredFromTheComputedStyle_data()
    {
        QTest::addColumn<QString>("lineHeight");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("expected");
        QTest::newRow("normal") << "normal" << 40.0 << 48.0;
        QTest::newRow("pixels") << "67.2px" << 48.0 << 67.2;
        QTest::newRow("factor") << "1.5" << 30.0 << 45.0;
        QTest::newRow("garbage keeps the last") << "tall" << 30.0 << 24.0;
    }

    void lineHeightIsMeasuredFromTheComputedStyle()
    {
        QFETCH(QString, lineHeight);
        QFETCH(double, fontSize);
        QFETCH(double, expected);
        Fixture f;
        f.teleprompter->measureLineHeight(lineHeight, fontSize);
        QCOMPARE(f.teleprompter->lineHeightPx(), expected);
    }

    void sizesDoNotMoveTheOffset()
    {
        Fixture f;
        QCOMPARE(f.teleprompter->maxOffset(), 0.0);
        QCOMPARE(f.teleprompter->scrollProgress(), 0.0);
        f.teleprompter->setContentHeight(5000);
        f.teleprompter->setViewportHeight(1000);
        QCOMPARE(f.teleprompter->maxOffset(), 4000.0);
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
        QVERIFY(f.teleprompter->canScrollDown());
        QVERIFY(!f.teleprompter->canScrollUp());
    }
};

QTEST_GUILESS_MAIN(TestTeleprompterStore)
#include "test_teleprompter_store.moc"
