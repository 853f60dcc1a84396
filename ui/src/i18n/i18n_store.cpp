/*
 * Holds the language state that views bind to and passes choices on to the Translator. Both the
 * toggle and detection go through changeLanguage, the one place that refreshes the copies kept
 * here. A language set directly on the Translator would not show up in them.
 */
#include "i18n/i18n_store.h"

#include "i18n/translator.h"

namespace vellumora::ui {

I18nStore::I18nStore(Translator &translator, bool storedChoiceIsAuto, QObject *parent)
      : QObject(parent), m_translator(translator), m_currentLanguage(translator.currentLanguage()), m_isAutoDetect(storedChoiceIsAuto)
{}

QVariantList I18nStore::availableLanguages() const
{
    QVariantList list;
    for (const LanguageOption &option : Translator::availableLanguages())
        list.append(QVariantMap{{QStringLiteral("value"), option.value}, {QStringLiteral("label"), option.label}});
    return list;
}

QString I18nStore::currentLanguageLabel() const
{
    // Checked first, because m_currentLanguage holds the detected locale and would give that
    // language's own label.
    if (m_isAutoDetect)
        return QStringLiteral("Auto");
    for (const LanguageOption &option : Translator::availableLanguages()) {
        if (option.value == m_currentLanguage)
            return option.label;
    }
    return QStringLiteral("Unknown");
}

void I18nStore::changeLanguage(const QString &locale)
{
    m_translator.setLanguage(locale);
    // Read back after the change, since "auto" has by then become a real locale such as fr-FR.
    m_currentLanguage = m_translator.currentLanguage();
    m_isAutoDetect = locale == QLatin1String("auto");
    emit changed();
}

void I18nStore::toggleLanguage()
{
    // Any language but Spanish goes to Spanish first: fr-FR, then es-ES, then en-US. The toggle
    // also ends automatic detection.
    changeLanguage(m_currentLanguage == QLatin1String("es-ES") ? QStringLiteral("en-US") : QStringLiteral("es-ES"));
}

void I18nStore::detectBrowserLanguage()
{
    changeLanguage(QStringLiteral("auto"));
}

QString I18nStore::fill(const QString &text, const QVariantMap &placeholders)
{
    return Translator::fillPlaceholders(text, placeholders);
}

} // namespace vellumora::ui
