#include "markdown/markdown_sanitizer.h"

#include <QStringView>

#include <initializer_list>

namespace vellumora::ui {
namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Letter case is ignored for ASCII letters only: a non-ASCII letter whose upper case is
// ASCII (the Kelvin sign, the long s) must not complete a tag.
bool matchesAt(QStringView text, qsizetype at, QStringView lowerNeedle)
{
    if (at < 0 || at + lowerNeedle.size() > text.size())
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

// Takes out every needle in one pass, those that taking out others brings together too:
// each goes as soon as its last character is copied.
QString removeAllJoined(const QString &text, std::initializer_list<QStringView> lowerNeedles)
{
    QString result;
    result.reserve(text.size());
    bool removed = false;
    for (const QChar c : text) {
        result.append(c);
        for (const QStringView needle : lowerNeedles) {
            if (asciiLower(c.unicode()) == needle.back().unicode() && matchesAt(result, result.size() - needle.size(), needle)) {
                result.chop(needle.size());
                removed = true;
                break;
            }
        }
    }
    return removed ? result : text;
}

} // namespace

QString sanitizeMarkdown(const QString &text)
{
    // What one pass takes out can bring a new match together ("javajavascript:script:",
    // "<scr<script>x</script>ipt>"): passes repeat until nothing changes.
    constexpr int kPasses = 32;
    QString result = text;
    for (int pass = 0; pass < kPasses; ++pass) {
        QString next = removeOneLineElements(result, u"<script", u"</script>");
        next = removeOneLineElements(next, u"<iframe", u"</iframe>");
        next = removeAllJoined(next, {u"javascript:"});
        if (next == result)
            return result;
        result = std::move(next);
    }
    // Nested deeper than any real script: the element starts go as well, so none can form.
    return removeAllJoined(result, {u"javascript:", u"<script", u"<iframe"});
}

} // namespace vellumora::ui
