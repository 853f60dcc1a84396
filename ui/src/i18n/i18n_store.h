/*
 * Declares the object through which views read and change the language. One changed signal serves
 * all the properties that can vary, so a binding to any of them is evaluated again after each
 * choice.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace vellumora::ui {

class Translator;

// The language state views observe, and the user's language choice.
class I18nStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage NOTIFY changed FINAL)
    Q_PROPERTY(bool isAutoDetect READ isAutoDetect NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList availableLanguages READ availableLanguages CONSTANT FINAL)
    Q_PROPERTY(QString currentLanguageLabel READ currentLanguageLabel NOTIFY changed FINAL)
public:
    I18nStore(Translator &translator, bool storedChoiceIsAuto, QObject *parent = nullptr);

    QString currentLanguage() const { return m_currentLanguage; }
    bool isAutoDetect() const { return m_isAutoDetect; }
    QVariantList availableLanguages() const;
    QString currentLanguageLabel() const;

    // Takes "auto" or a locale such as "gl-ES"; the value is not checked against
    // availableLanguages.
    Q_INVOKABLE void changeLanguage(const QString &locale);
    Q_INVOKABLE void toggleLanguage();
    Q_INVOKABLE void detectBrowserLanguage();
    // Views translate with qsTr("section.key"); this fills a text's {placeholders}:
    // fill(qsTr("gamepad.connected"), {count: 2}).
    Q_INVOKABLE static QString fill(const QString &text, const QVariantMap &placeholders);

signals:
    // Emitted on each changeLanguage call, even when the language stays the same, because
    // isAutoDetect may still have changed.
    void changed();

private:
    // Not owned; it must outlive the store.
    Translator &m_translator;
    QString m_currentLanguage;
    // Kept apart because the resolved locale alone cannot tell a detected language from a chosen
    // one.
    bool m_isAutoDetect;
};

} // namespace vellumora::ui
