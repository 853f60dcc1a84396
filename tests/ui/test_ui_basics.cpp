/*
 * Checks the router, the icon table, the local key-value store, the JSON reader and writer, and
 * the version record. The tests share no state: each builds its own objects, and the stores live
 * in temporary directories. Where a slot has a partner ending in _data, Qt Test runs that one
 * first and then calls the slot once per row. The icon table and the licence are the real ones, so
 * these tests also fail when those files and the code drift apart.
 */
#include "core/router.h"
#include "config/version_info.h"
#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "core/icons.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

class TestUiBasics : public QObject
{
    Q_OBJECT
private slots:
    void routerShowsRootForUnknownPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        QTest::newRow("root") << "/"
                              << "/"
                              << "teleprompter";
        // Only the part before # or ? picks the route, and currentPath() gives the route's path
        // without the rest.
        QTest::newRow("known with fragment") << "/edit#options/"
                                             << "/edit"
                                             << "editor";
        QTest::newRow("known with query") << "/edit?x=1"
                                          << "/edit"
                                          << "editor";
        QTest::newRow("unknown") << "/nowhere"
                                 << "/"
                                 << "teleprompter";
        QTest::newRow("empty") << ""
                               << "/"
                               << "teleprompter";
        QTest::newRow("root fragment") << "/#options/about"
                                       << "/"
                                       << "teleprompter";
    }

    void routerShowsRootForUnknownPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        Router router({{"/", "teleprompter", QUrl()}, {"/edit", "editor", QUrl("qrc:/Editor.qml")}});
        // Starts from the editor, so that ending on / shows a real move and not just the state the
        // router began in.
        router.navigate(QStringLiteral("/edit"));
        QCOMPARE(router.navigate(path), shown);
        QCOMPARE(router.currentPath(), shown);
        QCOMPARE(router.currentName(), name);
    }

    void routerSignalsOnlyRealChanges()
    {
        Router router(Router::routeTable());
        QSignalSpy spy(&router, &Router::currentRouteChanged);
        router.navigate(QStringLiteral("/"));
        // The router already shows /, and an unknown path resolves to / as well, so neither call
        // changes the route and the signal must stay silent.
        router.navigate(QStringLiteral("/unknown"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(router.currentName(), QStringLiteral("teleprompter"));
    }

    void iconNamesMapToCodePoints()
    {
        const QString scss = QStringLiteral("$mdi-icons: (\n  \"ab-testing\": F01C9,\n  \"close\": F0156,\n  \"alert\": F0026\n);\n");
        Icons icons(scss, QStringLiteral("Material Design Icons"));
        // The code point lies above U+FFFF and takes two UTF-16 units in a QString, so the glyph
        // is compared by code point, not as a single QChar.
        QCOMPARE(icons.glyph(QStringLiteral("close")), QString::fromUcs4(U"\U000F0156", 1));
        QCOMPARE(icons.glyph(QStringLiteral("ab-testing")).toUcs4().first(), 0xF01C9u);
        QVERIFY(icons.glyph(QStringLiteral("missing")).isEmpty());
    }

    void thePackagedIconTableHasTheIconsTheViewsUse()
    {
        QFile table(QStringLiteral(":/vellumora/fonts/mdi-codepoints.scss"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        const auto codes = Icons::parseCodePoints(QString::fromUtf8(table.readAll()));
        // An unknown name gives an empty glyph rather than an error, so an icon dropped from the
        // table would just vanish from a view; add names here when views use new ones.
        for (const char *name : {"alert-circle", "check-circle", "alert", "information", "close", "flip-horizontal", "flip-vertical",
                                 "file-plus", "folder-open"})
            QVERIFY2(codes.contains(QString::fromLatin1(name)), name);
    }

    void localStoreKeepsValuesAcrossReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local.db"));
        {
            // The scope closes this store before a second one opens the same file, so the values
            // read below must come from disk.
            LocalStore store(path);
            QVERIFY(store.isOpen());
            QVERIFY(store.setItem(QStringLiteral("a"), QStringLiteral("1")));
            QVERIFY(store.setItem(QStringLiteral("b"), QStringLiteral("two\nlines ✓")));
            QVERIFY(store.setItem(QStringLiteral("a"), QStringLiteral("3")));
            // The key must be stored as plain data, quote and all. Its empty value must come back
            // as a value, distinct from the nullopt of a missing key.
            QVERIFY(store.setItem(QStringLiteral("quote'; DROP TABLE local_storage;--"), QString()));
        }
        LocalStore store(path);
        QCOMPARE(store.getItem(QStringLiteral("a")), std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(store.getItem(QStringLiteral("b")), std::optional<QString>(QStringLiteral("two\nlines ✓")));
        QCOMPARE(store.getItem(QStringLiteral("quote'; DROP TABLE local_storage;--")), std::optional<QString>(QString()));
        // Four writes leave three keys, since the second write to "a" replaced the first.
        QCOMPARE(store.keys().size(), 3);
        QVERIFY(store.removeItem(QStringLiteral("a")));
        QCOMPARE(store.getItem(QStringLiteral("a")), std::nullopt);
        QVERIFY(store.clear());
        QVERIFY(store.keys().isEmpty());
    }

    void anUnusableLocalStoreFailsQuietly()
    {
        QTemporaryDir dir;
        // The parent directories do not exist, so the file cannot be created. The store must then
        // report failure through its return values, reading as empty and refusing writes.
        LocalStore store(dir.filePath(QStringLiteral("no/such/dir/local.db")));
        QVERIFY(!store.isOpen());
        QVERIFY(!store.setItem(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(store.getItem(QStringLiteral("k")), std::nullopt);
        QVERIFY(store.keys().isEmpty());
    }

    void jsonKeepsMemberOrderAndRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("order kept") << QByteArray(R"({"z":1,"a":{"y":true,"b":null}})") << QByteArray(R"({"z":1,"a":{"y":true,"b":null}})");
        // Numbers are written from their value, not their source text: -3e2 comes out as -300.
        QTest::newRow("spaces dropped") << QByteArray(" [ 1 , 2.5 , -3e2 ] ") << QByteArray("[1,2.5,-300]");
        // 1.4 and 0.3 have no exact binary form; the writer must give the short decimal that reads
        // back the same, not a long tail of digits.
        QTest::newRow("short decimals") << QByteArray("[1.4,0.3,24]") << QByteArray("[1.4,0.3,24]");
        QTest::newRow("escapes") << QByteArray("[\"a\\\"b\\\\c\\n\\t\\u0001\"]") << QByteArray("[\"a\\\"b\\\\c\\n\\t\\u0001\"]");
        // The two escapes after é are a surrogate pair that joins into one character, U+1F600, and
        // is written as plain UTF-8.
        QTest::newRow("unicode escapes") << QByteArray("[\"\\u00e9\\ud83d\\ude00\"]") << QByteArray("[\"é😀\"]");
        QTest::newRow("utf8 kept") << QByteArray("\"¿Qué?\"") << QByteArray("\"¿Qué?\"");
        // The later value wins but the member keeps its place: a becomes 3 and still stands before
        // b.
        QTest::newRow("duplicate key keeps first place") << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
    }

    void jsonKeepsMemberOrderAndRoundTrips()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        QString error;
        const std::optional<JsonNode> node = JsonNode::parse(text, &error);
        QVERIFY2(node.has_value(), qPrintable(error));
        QCOMPARE(node->toJson(), written);
        // Parsing the written text must give an equal tree, so nothing is lost even where the text
        // itself changed.
        QVERIFY(JsonNode::parse(node->toJson()) == node);
    }

    void jsonRejectsMalformedText_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Among these, the string with a tab holds a raw control character, which JSON allows only
        // as an escape, and 1e999 is well formed but too large for a double.
        for (const char *bad : {"", "{", "[1,]", "{\"a\" 1}", "{a:1}", "\"open", "01x", "tru", "[1] 2", "\"tab\there\"", "1e999"})
            QTest::newRow(bad) << QByteArray(bad);
        QTest::newRow("too deep") << QByteArray(300, '[');
    }

    void jsonRejectsMalformedText()
    {
        QFETCH(QByteArray, text);
        QString error;
        QVERIFY(!JsonNode::parse(text, &error).has_value());
        QVERIFY(!error.isEmpty());
    }

    void versionRecord()
    {
        const VersionInfo info = getVersionInfo();
        QCOMPARE(info.name, QStringLiteral("Vellumora"));
        // The project's version as CMake gives it: three numbers, whatever the release.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(info.version).hasMatch(), qPrintable(info.version));
        QVERIFY(info.repository.startsWith(QLatin1String("https://")));
        // The notice says what LICENSE says: its holder and year, and its licence by name.
        QFile license(QStringLiteral(VELLUMORA_LICENSE_FILE));
        QVERIFY(license.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString terms = QString::fromUtf8(license.readAll());
        const QString title = terms.section(QLatin1Char('\n'), 0, 0);
        const QRegularExpressionMatch holder
            = QRegularExpression(QStringLiteral("^Copyright \\(c\\) (.+)$"), QRegularExpression::MultilineOption).match(terms);
        QVERIFY(holder.hasMatch());
        QCOMPARE(title, QStringLiteral("MIT License"));
        // The notice uses the © sign where the licence file has (c), so only the captured part is
        // compared, with the sign put before it.
        QVERIFY2(info.notice.contains(QStringLiteral("© ") + holder.captured(1)), qPrintable(info.notice));
        QVERIFY2(info.notice.contains(title), qPrintable(info.notice));
        QVERIFY2(info.notice.startsWith(info.copyright), qPrintable(info.copyright));
        QVERIFY2(info.copyright.endsWith(holder.captured(1)), qPrintable(info.copyright));
    }
};

// No GUI application is needed: glyphs are compared as text and never drawn.
QTEST_GUILESS_MAIN(TestUiBasics)
#include "test_ui_basics.moc"
