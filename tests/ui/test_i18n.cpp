/*
 * Checks how a language is chosen, stored and turned into texts. Translator takes a stored choice
 * or else detects one from a preferred language tag, and looks texts up by dotted keys; I18nStore
 * sits on top of it and changes the choice. Both meet in LocalStore under the key
 * "vellumora-language", so tests that start from a stored choice write it before they build the
 * Translator. Expected texts are mostly read straight from the JSON catalogues in the Qt
 * resources, which are also compared with one another.
 */
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "i18n/i18n_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// The catalogue tests loop over this list, so a new language has to be added here or its catalogue
// goes unchecked.
const QStringList kLocales = {"es-ES", "en-US", "ca-ES", "gl-ES", "pt-BR", "pt-PT", "fr-FR", "de-DE", "it-IT"};

// Flattens nested objects into dotted paths: {"common": {"cancel": "x"}} gives "common.cancel".
// QJsonObject iterates in key order, so two catalogues with the same keys give equal lists however
// their files are arranged.
QStringList leafPaths(const QJsonObject &object, const QString &prefix = {})
{
    QStringList paths;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + '.' + it.key();
        // Only objects are descended into; an array counts as one leaf, and an empty object adds
        // nothing.
        if (it->isObject())
            paths += leafPaths(it->toObject(), path);
        else
            paths.append(path);
    }
    return paths;
}

// Returns an empty object both for a resource that cannot be opened and for invalid JSON. Lookups
// in it yield empty strings instead of failing, so callers that loop over locales check for
// emptiness themselves.
QJsonObject readCatalogue(const QString &locale)
{
    QFile file(QStringLiteral(":/vellumora/locales/%1.json").arg(locale));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The member order matters: the store's path is built from dir, and on destruction the store goes
// first, so the database is let go before its folder is removed.
struct Storage
{
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store = std::make_unique<LocalStore>(dir.filePath(QStringLiteral("local.db")));
    void reopen()
    {
        // The old store has to go before the new one is built. With the assignment alone,
        // make_unique would open the file while the first store still had it.
        store.reset();
        store = std::make_unique<LocalStore>(dir.filePath(QStringLiteral("local.db")));
    }
};
} // namespace

class TestI18n : public QObject
{
    Q_OBJECT
private slots:
    void detectionFollowsTheOrderedRules_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en-GB") << "en-GB"
                               << "en-US";
        QTest::newRow("en") << "en"
                            << "en-US";
        // Portuguese is split in two: only pt-BR leads to the Brazilian catalogue, while the bare
        // "pt" and other regions such as pt-AO lead to pt-PT.
        QTest::newRow("pt") << "pt"
                            << "pt-PT";
        QTest::newRow("pt-AO") << "pt-AO"
                               << "pt-PT";
        QTest::newRow("pt-PT") << "pt-PT"
                               << "pt-PT";
        QTest::newRow("pt-BR") << "pt-BR"
                               << "pt-BR";
        QTest::newRow("es-MX") << "es-MX"
                               << "es-ES";
        QTest::newRow("ca-ES") << "ca-ES"
                               << "ca-ES";
        QTest::newRow("gl") << "gl"
                            << "gl-ES";
        QTest::newRow("fr-CA") << "fr-CA"
                               << "fr-FR";
        QTest::newRow("de-AT") << "de-AT"
                               << "de-DE";
        QTest::newRow("it-CH") << "it-CH"
                               << "it-IT";
        // A language without a catalogue falls back to Spanish, not English. The next rows show
        // that "EN-us" is not recognised as English, since case counts, and that an empty tag
        // takes the same fallback.
        QTest::newRow("ja-JP") << "ja-JP"
                               << "es-ES";
        QTest::newRow("case-sensitive") << "EN-us"
                                        << "es-ES";
        QTest::newRow("empty") << ""
                               << "es-ES";
    }

    void detectionFollowsTheOrderedRules()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(Translator::detectLanguage(tag), expected);
    }

    void aStoredChoiceWinsOverThePreferredLanguage()
    {
        Storage storage;
        storage.store->setItem(QStringLiteral("vellumora-language"), QStringLiteral("fr-FR"));
        Translator translator(*storage.store, QStringLiteral("en-GB"));
        QCOMPARE(translator.currentLanguage(), QStringLiteral("fr-FR"));
        // Comparing a text as well shows that the French catalogue is really in use and not just
        // the reported code.
        QCOMPARE(translator.t(QStringLiteral("common.cancel")), readCatalogue("fr-FR")["common"].toObject()["cancel"].toString());
    }

    void autoIsStoredAsAutoAndDetectsAgainAtTheNextStart()
    {
        Storage storage;
        {
            // The block ends the life of both objects before reopen() destroys the LocalStore that
            // the Translator was built on.
            Translator translator(*storage.store, QStringLiteral("de-CH"));
            I18nStore store(translator, true);
            store.changeLanguage(QStringLiteral("it-IT"));
            QCOMPARE(store.currentLanguage(), QStringLiteral("it-IT"));
            QVERIFY(!store.isAutoDetect());
            QCOMPARE(store.currentLanguageLabel(), QStringLiteral("Italiano"));

            store.detectBrowserLanguage();
            // "auto" is stored, not the detected "de-DE". A stored "de-DE" would count as a choice
            // and win at every later start.
            QCOMPARE(storage.store->getItem(QStringLiteral("vellumora-language")), std::optional<QString>(QStringLiteral("auto")));
            // The earlier choice of Italian is dropped and the tag given at construction is used
            // again: de-CH leads to de-DE.
            QCOMPARE(store.currentLanguage(), QStringLiteral("de-DE"));
            QVERIFY(store.isAutoDetect());
            QCOMPARE(store.currentLanguageLabel(), QStringLiteral("Auto"));
        }
        storage.reopen();
        // The stored "auto" sends the new Translator to its own preferred tag, so a changed system
        // language takes effect at the next start.
        Translator nextRun(*storage.store, QStringLiteral("pt-BR"));
        QCOMPARE(nextRun.currentLanguage(), QStringLiteral("pt-BR"));
    }

    void toggleAlternatesBetweenSpanishAndEnglish_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("es-ES") << "es-ES"
                               << "en-US";
        QTest::newRow("en-US") << "en-US"
                               << "es-ES";
        // From any language other than Spanish the toggle goes to Spanish, so a German user does
        // not get back to German by toggling twice.
        QTest::newRow("de-DE") << "de-DE"
                               << "es-ES";
    }

    void toggleAlternatesBetweenSpanishAndEnglish()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        Storage storage;
        Translator translator(*storage.store, QStringLiteral("en-US"));
        I18nStore store(translator, true);
        store.changeLanguage(from);
        store.toggleLanguage();
        QCOMPARE(store.currentLanguage(), to);
        // Toggling is an explicit choice: it ends automatic detection and stores the language code
        // itself.
        QVERIFY(!store.isAutoDetect());
        QCOMPARE(storage.store->getItem(QStringLiteral("vellumora-language")), std::optional<QString>(to));
    }

    void anUnknownStoredCodeFallsBackToSpanishTexts()
    {
        Storage storage;
        storage.store->setItem(QStringLiteral("vellumora-language"), QStringLiteral("xx-XX"));
        Translator translator(*storage.store, QStringLiteral("en-US"));
        I18nStore store(translator, false);
        // The unknown code is kept as the current language and not replaced by the detected en-US;
        // only the label and the texts fall back.
        QCOMPARE(store.currentLanguage(), QStringLiteral("xx-XX"));
        QCOMPARE(store.currentLanguageLabel(), QStringLiteral("Unknown"));
        QCOMPARE(translator.t(QStringLiteral("common.cancel")), readCatalogue("es-ES")["common"].toObject()["cancel"].toString());
        // A key that is found nowhere comes back as its own text, so a missing translation shows
        // up on screen instead of leaving a blank.
        QCOMPARE(translator.t(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    }

    void unreadableStorageDetectsTheLanguage()
    {
        QTemporaryDir dir;
        // The parent folder does not exist, so the database cannot be created and the store stays
        // closed.
        LocalStore broken(dir.filePath(QStringLiteral("missing-folder/local.db")));
        QVERIFY(!broken.isOpen());
        Translator translator(broken, QStringLiteral("gl-ES"));
        QCOMPARE(translator.currentLanguage(), QStringLiteral("gl-ES"));
        I18nStore store(translator, true);
        // With nowhere to store it, the change must still hold for the running program.
        store.changeLanguage(QStringLiteral("en-US"));
        QCOMPARE(store.currentLanguage(), QStringLiteral("en-US"));
    }

    void placeholdersAndTheInstalledTranslator()
    {
        Storage storage;
        storage.store->setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        Translator translator(*storage.store, QStringLiteral("en-US"));
        // Values may be numbers or strings; the 2 is put into the text in place of its
        // placeholder.
        QCOMPARE(translator.t(QStringLiteral("gamepad.connected"), {{QStringLiteral("count"), 2}}),
                 QStringLiteral("2 gamepad(s) connected and ready to use."));
        QCOMPARE(translator.t(QStringLiteral("cloud.files.deleteConfirm"), {{QStringLiteral("name"), QStringLiteral("talk.md")}}),
                 QStringLiteral("Are you sure you want to delete 'talk.md'?"));

        // Installed this way, the Translator also serves Qt's own translate(), with the dotted key
        // as source text. The context "AnyView" is made up, so the lookup cannot depend on it.
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(QCoreApplication::translate("AnyView", "settings.version"), QStringLiteral("Version"));
        QCOMPARE(QCoreApplication::translate("AnyView", "missing.key"), QStringLiteral("missing.key"));
        // A language change reaches the installed object at once; it does not have to be installed
        // again.
        translator.setLanguage(QStringLiteral("es-ES"));
        QCOMPARE(QCoreApplication::translate("AnyView", "settings.version"),
                 readCatalogue("es-ES")["settings"].toObject()["version"].toString());
        QCoreApplication::removeTranslator(&translator);
    }

    void everyCatalogueHasTheSameKeys()
    {
        const QStringList reference = leafPaths(readCatalogue(QStringLiteral("en-US")));
        // The fixed count catches a key that vanishes from all catalogues together, which
        // comparing them with one another would miss. Adding or removing a text means changing
        // this number too.
        QCOMPARE(reference.size(), 586);
        for (const QString &locale : kLocales) {
            const QJsonObject catalogue = readCatalogue(locale);
            // A catalogue that is missing or cannot be parsed is reported here by its locale,
            // before the long lists are compared.
            QVERIFY2(!catalogue.isEmpty(), qPrintable(locale));
            QCOMPARE(leafPaths(catalogue), reference);
            QCOMPARE(catalogue.keys().size(), 16);
        }
    }

    // The program is not a web page: its data stays on the computer, not "in the browser".
    void theStorageNoteNamesNoBrowser()
    {
        for (const QString &locale : kLocales) {
            const QString note = readCatalogue(locale)["settings"].toObject()["localStorageNote"].toString();
            // A missing note reads as an empty string, which contains no forbidden word and would
            // pass the search below unnoticed.
            QVERIFY2(!note.isEmpty(), qPrintable(locale));
            // Three words cover the nine locales: "browser" for English, German and Italian,
            // "navegador" for Spanish, Catalan, Galician and Portuguese, "navigateur" for French.
            for (const char *browser : {"browser", "navegador", "navigateur"})
                QVERIFY2(!note.contains(QLatin1String(browser), Qt::CaseInsensitive), qPrintable(locale + QLatin1String(": ") + note));
        }
    }

    // These texts are pinned word for word, so rewording one in the English catalogue has to be
    // matched here.
    void englishTextsThatOtherViewsRelyOn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << "errors.unknownError"
                                 << "Unknown error";
        QTest::newRow("csrf") << "errors.services.oauth.csrfDetected"
                              << "Security error detected. Connection aborted.";
        QTest::newRow("read") << "errors.services.file.readFailed"
                              << "Could not read the file.";
        QTest::newRow("type") << "errors.services.file.invalidType"
                              << "Invalid file type. Only .md and .txt files are supported.";
        QTest::newRow("loaded") << "messages.services.file.loaded"
                                << "File loaded successfully";
        QTest::newRow("welcome") << "messages.welcomeContent"
                                 << "# Welcome to Vellumora\n\nStart by importing your script or using the editor to create new content.";
        QTest::newRow("default") << "editor.defaultContent"
                                 << "# My Script\n\nWrite your content here...";
        QTest::newRow("subtitle") << "settings.subtitle"
                                  << "Professional Teleprompter";
        QTest::newRow("continue") << "cloud.oauth.continueButton"
                                  << "Continue to Vellumora";
    }

    void englishTextsThatOtherViewsRelyOn()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        Storage storage;
        storage.store->setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        // The preferred tag is left empty, which alone would lead to Spanish, so English can only
        // come from the stored choice.
        Translator translator(*storage.store, QString());
        QCOMPARE(translator.t(key), text);
    }
};

QTEST_GUILESS_MAIN(TestI18n)
#include "test_i18n.moc"
