#include "markdown/markdown_sanitizer.h"

#include <QStringView>

namespace vellumora::ui {
namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

// Letter case is ignored for ASCII letters only: a non-ASCII letter whose upper case is
// ASCII (the Kelvin sign, the long s) must not complete a tag.
bool matchesAt(QStringView text, qsizetype at, QStringView lowerNeedle)
{
    if (at + lowerNeedle.size() > text.size())
        return false;
    for (qsizetype k = 0; k < lowerNeedle.size(); ++k) {
        if (asciiLower(text[at + k].unicode()) != lowerNeedle[k].unicode())
            return false;
    }
    return true;
}

qsizetype findFrom(QStringView text, qsizetype from, QStringView lowerNeedle)
{
    for (qsizetype at = from; at + lowerNeedle.size() <= text.size(); ++at) {
        if (matchesAt(text, at, lowerNeedle))
            return at;
    }
    return -1;
}

// Removes every shortest stretch that starts with `open` and ends with `close` on the
// same line, scanning left to right without looking back into what was removed.
QString removeOneLineElements(const QString &text, QStringView open, QStringView close)
{
    QString result;
    qsizetype copied = 0;
    qsizetype searchFrom = 0;
    for (;;) {
        const qsizetype start = findFrom(text, searchFrom, open);
        if (start < 0)
            break;
        qsizetype end = -1;
        qsizetype at = start + open.size();
        for (; at < text.size() && !isLineBreak(text[at]); ++at) {
            if (matchesAt(text, at, close)) {
                end = at + close.size();
                break;
            }
        }
        if (end < 0) {
            // No end tag on the rest of this line, so no later start on it can have one.
            searchFrom = at;
            continue;
        }
        result += QStringView(text).sliced(copied, start - copied);
        copied = end;
        searchFrom = end;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

QString removeAll(const QString &text, QStringView lowerNeedle)
{
    QString result;
    qsizetype copied = 0;
    for (qsizetype at = findFrom(text, 0, lowerNeedle); at >= 0;
         at = findFrom(text, at + lowerNeedle.size(), lowerNeedle)) {
        result += QStringView(text).sliced(copied, at - copied);
        copied = at + lowerNeedle.size();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

} // namespace

QString sanitizeMarkdown(const QString &text)
{
    QString result = removeOneLineElements(text, u"<script", u"</script>");
    result = removeOneLineElements(result, u"<iframe", u"</iframe>");
    return removeAll(result, u"javascript:");
}

} // namespace vellumora::ui
