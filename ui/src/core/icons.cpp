/*
 * Parses the icon table once, at construction, into a hash from name to code point; glyph then
 * only looks names up.
 */
#include "core/icons.h"

#include <QRegularExpression>

namespace vellumora::ui {

Icons::Icons(const QString &codePointTable, QString fontFamily, QObject *parent)
      : QObject(parent), m_codePoints(parseCodePoints(codePointTable)), m_fontFamily(std::move(fontFamily))
{}

QHash<QString, char32_t> Icons::parseCodePoints(const QString &scss)
{
    // Expects one entry per line: "close": F0156, gives 0xF0156. Other lines are skipped, and a
    // repeated name keeps its last code.
    static const QRegularExpression entry(QStringLiteral("^\\s*\"([a-z0-9-]+)\":\\s*([0-9A-Fa-f]{4,6}),?\\s*$"),
                                          QRegularExpression::MultilineOption);
    QHash<QString, char32_t> table;
    for (auto it = entry.globalMatch(scss); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const uint code = match.captured(2).toUInt(&ok, 16);
        if (ok)
            table.insert(match.captured(1), char32_t(code));
    }
    return table;
}

QString Icons::glyph(const QString &name) const
{
    const auto found = m_codePoints.constFind(name);
    if (found == m_codePoints.constEnd())
        return {};
    const char32_t code = *found;
    // Code points above U+FFFF, such as 0xF0156, take two QChars, hence the conversion from UCS-4.
    return QString::fromUcs4(&code, 1);
}

} // namespace vellumora::ui
