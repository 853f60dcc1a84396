#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QTranslator>
#include <QVariantMap>

namespace vellumora::ui {

class LocalStore;

struct LanguageOption
{
    QString value;
    QString label;
};

// The message catalogue in nine languages. Installed as the application's translator, so
// qsTr("section.key") in a view is a catalogue lookup and every view follows a language
// change at once.
class Translator : public QTranslator
{
    Q_OBJECT
public:
    static constexpr auto kStorageKey = "vellumora-language";
    static constexpr auto kFallbackLanguage = "es-ES";

    // preferredTag: the system's preferred language as a BCP 47 tag.
    Translator(LocalStore &storage, QString preferredTag, QObject *parent = nullptr);

    static QString detectLanguage(const QString &preferredTag);
    static const QList<LanguageOption> &availableLanguages();
    static QString systemPreferredTag();

    QString browserLanguage() const;
    QString storedLanguage() const;
    void setLanguage(const QString &locale);
    QString currentLanguage() const { return m_current; }

    QString t(const QString &key, const QVariantMap &placeholders = {}) const;
    static QString fillPlaceholders(QString text, const QVariantMap &placeholders);

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override;
    bool isEmpty() const override { return false; }

signals:
    void languageChanged();

private:
    const QHash<QString, QString> &catalogue(const QString &locale) const;
    std::optional<QString> lookup(const QString &key) const;

    LocalStore &m_storage;
    QString m_preferredTag;
    QString m_current;
    mutable QHash<QString, QHash<QString, QString>> m_catalogues;
};

} // namespace vellumora::ui
