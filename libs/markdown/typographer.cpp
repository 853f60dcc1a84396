#include "markdown/typographer.h"

namespace vellumora::ui::markdown {
namespace {

constexpr std::string_view kCopyright = "\u00a9";
constexpr std::string_view kRegistered = "\u00ae";
constexpr std::string_view kTrademark = "\u2122";
constexpr std::string_view kPlusMinus = "\u00b1";
constexpr std::string_view kEllipsis = "\u2026";

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

class Rewriter
{
public:
    Rewriter(std::string_view text, std::string &out) : m_text(text), m_out(out) {}

    void replace(size_t from, size_t to, std::string_view replacement)
    {
        if (!m_changed) {
            m_out.clear();
            m_out.reserve(m_text.size());
            m_changed = true;
        }
        m_out.append(m_text.substr(m_copied, from - m_copied));
        m_out.append(replacement);
        m_copied = to;
    }

    bool finish()
    {
        if (m_changed)
            m_out.append(m_text.substr(m_copied));
        return m_changed;
    }

private:
    std::string_view m_text;
    std::string &m_out;
    size_t m_copied = 0;
    bool m_changed = false;
};

// Length of "(c)", "(r)" or "(tm)" at `i` and its symbol, or 0.
size_t symbolAt(std::string_view text, size_t i, std::string_view &symbol)
{
    if (i + 2 < text.size() && text[i + 2] == ')') {
        switch (asciiLower(text[i + 1])) {
        case 'c':
            symbol = kCopyright;
            return 3;
        case 'r':
            symbol = kRegistered;
            return 3;
        default:
            break;
        }
    }
    if (i + 3 < text.size() && text[i + 3] == ')' && asciiLower(text[i + 1]) == 't' && asciiLower(text[i + 2]) == 'm') {
        symbol = kTrademark;
        return 4;
    }
    return 0;
}

} // namespace

bool applyTypography(std::string_view text, std::string &out)
{
    Rewriter rewriter(text, out);
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        switch (text[i]) {
        case '(': {
            std::string_view symbol;
            if (const size_t length = symbolAt(text, i, symbol)) {
                rewriter.replace(i, i + length, symbol);
                i += length;
                continue;
            }
            break;
        }
        case '+':
            if (i + 1 < size && text[i + 1] == '-') {
                rewriter.replace(i, i + 2, kPlusMinus);
                i += 2;
                continue;
            }
            break;
        case '?':
        case '!': {
            size_t end = i;
            while (end < size && (text[end] == '?' || text[end] == '!'))
                ++end;
            // Dots after the marks: plain ones and the ellipses cmark already made.
            size_t dotsEnd = end;
            size_t dots = 0;
            for (;;) {
                if (dotsEnd < size && text[dotsEnd] == '.') {
                    ++dots;
                    ++dotsEnd;
                } else if (text.substr(dotsEnd, kEllipsis.size()) == kEllipsis) {
                    dots += 3;
                    dotsEnd += kEllipsis.size();
                } else {
                    break;
                }
            }
            const std::string_view dotsText = text.substr(end, dotsEnd - end);
            const bool collapseMarks = end - i >= 4;
            const bool collapseDots = dots >= 2 && dotsText != "..";
            if (collapseMarks || collapseDots) {
                std::string replacement = collapseMarks ? std::string(3, text[end - 1]) : std::string(text.substr(i, end - i));
                replacement += dots >= 2 ? std::string_view("..") : dotsText;
                rewriter.replace(i, dotsEnd, replacement);
            }
            i = dotsEnd;
            continue;
        }
        case ',': {
            size_t end = i + 1;
            while (end < size && text[end] == ',')
                ++end;
            if (end - i >= 2)
                rewriter.replace(i, end, ",");
            i = end;
            continue;
        }
        default:
            break;
        }
        ++i;
    }
    return rewriter.finish();
}

} // namespace vellumora::ui::markdown
