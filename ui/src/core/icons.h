#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace vellumora::ui {

// Material Design Icons by name: Text { font.family: Icons.fontFamily; text: Icons.glyph("close") }.
class Icons : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT FINAL)
public:
    // codePointTable: the icon font's SCSS map of "name": HEX entries.
    Icons(const QString &codePointTable, QString fontFamily, QObject *parent = nullptr);

    static QHash<QString, char32_t> parseCodePoints(const QString &scss);

    QString fontFamily() const { return m_fontFamily; }
    // Empty for an unknown name, so a typo shows as a missing icon, not a wrong one.
    Q_INVOKABLE QString glyph(const QString &name) const;

private:
    QHash<QString, char32_t> m_codePoints;
    QString m_fontFamily;
};

} // namespace vellumora::ui
