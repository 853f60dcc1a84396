/*
 * Resolves a language choice to a locale and answers message keys from JSON catalogues in the
 * application's resources. The stored choice wins over the system's tag, and "auto" or no choice
 * leads to detection. Each catalogue is read on first use, flattened to dotted keys and kept in
 * memory. A lookup tries the current language, then the fallback, and only then reports a miss.
 */
#include "i18n/translator.h"
#include "core/log_categories.h"

#include "storage/local_store.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace vellumora::ui {
namespace {
const QString kAuto = QStringLiteral("auto");

// Walks nested objects depth first: {"gamepad": {"connected": "On"}} becomes "gamepad.connected"
// with the text "On". Arrays, numbers and other values are skipped.
void flatten(const QJsonObject &object, const QString &prefix, QHash<QString, QString> &into)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject())
            flatten(it->toObject(), path, into);
        else if (it->isString())
            into.insert(path, it->toString());
    }
}
} // namespace

Translator::Translator(LocalStore &storage, QString preferredTag, QObject *parent)
      : QTranslator(parent), m_storage(storage), m_preferredTag(std::move(preferredTag))
{
    // storedLanguage may need m_preferredTag for detection, so it runs after the members are set.
    m_current = storedLanguage();
}

QString Translator::detectLanguage(const QString &tag)
{
    // The first matching prefix wins, so pt-BR must stand before pt, or Brazilian tags would
    // become pt-PT. pt-AO gives pt-PT, en-GB gives en-US, and ja matches nothing and gives es-ES.
    static const QList<std::pair<QString, QString>> rules = {
        {QStringLiteral("es"), QStringLiteral("es-ES")},    {QStringLiteral("en"), QStringLiteral("en-US")},
        {QStringLiteral("ca"), QStringLiteral("ca-ES")},    {QStringLiteral("gl"), QStringLiteral("gl-ES")},
        {QStringLiteral("pt-BR"), QStringLiteral("pt-BR")}, {QStringLiteral("pt"), QStringLiteral("pt-PT")},
        {QStringLiteral("fr"), QStringLiteral("fr-FR")},    {QStringLiteral("de"), QStringLiteral("de-DE")},
        {QStringLiteral("it"), QStringLiteral("it-IT")},
    };
    for (const auto &[prefix, locale] : rules) {
        if (tag.startsWith(prefix, Qt::CaseSensitive))
            return locale;
    }
    return QString::fromLatin1(kFallbackLanguage);
}

const QList<LanguageOption> &Translator::availableLanguages()
{
    static const QList<LanguageOption> languages = {
        {QStringLiteral("auto"), QStringLiteral("Auto")},
        {QStringLiteral("es-ES"), QStringLiteral("Español")},
        {QStringLiteral("en-US"), QStringLiteral("English")},
        {QStringLiteral("ca-ES"), QStringLiteral("Català")},
        {QStringLiteral("gl-ES"), QStringLiteral("Galego")},
        {QStringLiteral("pt-BR"), QStringLiteral("Português (Brasil)")},
        {QStringLiteral("pt-PT"), QStringLiteral("Português (Portugal)")},
        {QStringLiteral("fr-FR"), QStringLiteral("Français")},
        {QStringLiteral("de-DE"), QStringLiteral("Deutsch")},
        {QStringLiteral("it-IT"), QStringLiteral("Italiano")},
    };
    return languages;
}

QString Translator::systemPreferredTag()
{
    const QStringList languages = QLocale::system().uiLanguages();
    // With no system language the empty tag matches no rule, and detectLanguage gives the
    // fallback.
    return languages.isEmpty() ? QString() : languages.first();
}

QString Translator::browserLanguage() const
{
    return detectLanguage(m_preferredTag);
}

QString Translator::storedLanguage() const
{
    const std::optional<QString> stored = m_storage.getItem(QString::fromLatin1(kStorageKey));
    if (!stored || stored->isEmpty() || *stored == kAuto)
        return browserLanguage();
    // Returned as stored, without a check against the offered languages; a locale with no
    // catalogue shows the fallback's texts.
    return *stored;
}

void Translator::setLanguage(const QString &locale)
{
    // A failed write is only logged; the language still changes for this run. The raw choice is
    // stored, so "auto" is detected afresh at the next start.
    if (!m_storage.setItem(QString::fromLatin1(kStorageKey), locale))
        qCWarning(lcI18n).noquote() << "The language choice could not be stored";
    const QString next = locale == kAuto ? browserLanguage() : locale;
    // Going from fr-FR to "auto" on a French system stores the new choice but emits nothing, as
    // the texts stay the same.
    if (next == m_current)
        return;
    m_current = next;
    emit languageChanged();
}

// The returned reference points into m_catalogues, and loading another locale may move the
// entries, so finish with it before the next call.
const QHash<QString, QString> &Translator::catalogue(const QString &locale) const
{
    auto found = m_catalogues.find(locale);
    if (found != m_catalogues.end())
        return *found;
    QHash<QString, QString> messages;
    QFile file(QStringLiteral(":/vellumora/locales/%1.json").arg(locale));
    if (file.open(QIODevice::ReadOnly))
        flatten(QJsonDocument::fromJson(file.readAll()).object(), QString(), messages);
    // A file that cannot be opened or parsed is kept as an empty catalogue, so it is not tried
    // again for each key.
    return *m_catalogues.insert(locale, std::move(messages));
}

std::optional<QString> Translator::lookup(const QString &key) const
{
    const auto &current = catalogue(m_current);
    if (auto found = current.constFind(key); found != current.constEnd())
        return *found;
    // Loaded only after the search in current is over, because this call may insert into
    // m_catalogues.
    const auto &fallback = catalogue(QString::fromLatin1(kFallbackLanguage));
    if (auto found = fallback.constFind(key); found != fallback.constEnd())
        return *found;
    return std::nullopt;
}

QString Translator::fillPlaceholders(QString text, const QVariantMap &placeholders)
{
    // "{count} pads" with count 2 becomes "2 pads"; a placeholder with no entry stays as written.
    // Keys are taken in sorted order over the text filled so far, so a value that contains a later
    // placeholder is filled too.
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return text;
}

QString Translator::t(const QString &key, const QVariantMap &placeholders) const
{
    // A key found in neither catalogue is shown itself, with its placeholders filled.
    return fillPlaceholders(lookup(key).value_or(key), placeholders);
}

// Only the source text counts: context, disambiguation and the plural number are ignored, so equal
// keys in different views share one message.
QString Translator::translate(const char *, const char *sourceText, const char *, int) const
{
    // An empty answer makes Qt show the source text, which is the key path itself.
    return lookup(QString::fromUtf8(sourceText)).value_or(QString());
}

} // namespace vellumora::ui
