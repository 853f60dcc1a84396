// libFuzzer target for the two functions every script passes through: the sanitiser on
// the decoded text and the renderer on the raw bytes. Built by scripts/fuzz.sh only.

#include "markdown/markdown_renderer.h"
#include "markdown/markdown_sanitizer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_markdown: %s\n", what);
    std::abort();
}

// The sanitiser ignores letter case for ASCII letters only, so this check must too.
bool containsJavascriptScheme(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower.contains(QLatin1String("javascript:"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    const QByteArray html = vellumora::ui::compileMarkdownUtf8(bytes, &error);
    if (!error.isEmpty())
        fail("rendering failed on an input far below the size limit");
    if (!html.startsWith("<div class=\"teleprompter-padding-top\"") || !html.endsWith("</div>\n"))
        fail("the display markup lost its frame");

    const QString text = QString::fromUtf8(bytes);
    const QString clean = vellumora::ui::sanitizeMarkdown(text);
    if (containsJavascriptScheme(clean))
        fail("a javascript: address survived the sanitiser");
    if (vellumora::ui::sanitizeMarkdown(clean) != clean)
        fail("sanitising twice changed the text again");
    return 0;
}
