// libFuzzer target for the functions every script passes through: the sanitiser on the
// decoded text, the renderer on the raw bytes and the reader's blocks the phone remote is
// sent. Built by scripts/fuzz.sh only.

#include "markdown/markdown_renderer.h"
#include "markdown/markdown_sanitizer.h"
#include "markdown/reader_blocks.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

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

// Every block and style is one the phone page knows, and no run is empty.
bool blocksAreWellFormed(const QJsonArray &blocks)
{
    static const QStringList kinds{QStringLiteral("h1"), QStringLiteral("h2"),  QStringLiteral("h3"),
                                   QStringLiteral("h4"), QStringLiteral("h5"),  QStringLiteral("h6"),
                                   QStringLiteral("p"),  QStringLiteral("pre"), QStringLiteral("hr")};
    static const QStringList styles{QStringLiteral("strong"), QStringLiteral("em"),  QStringLiteral("code"), QStringLiteral("del"),
                                    QStringLiteral("mark"),   QStringLiteral("sup"), QStringLiteral("sub")};
    for (const QJsonValue &block : blocks) {
        if (!kinds.contains(block[QLatin1String("kind")].toString()))
            return false;
        for (const QJsonValue &run : block[QLatin1String("runs")].toArray()) {
            if (run[QLatin1String("text")].toString().isEmpty())
                return false;
            for (const QJsonValue &style : run[QLatin1String("styles")].toArray()) {
                if (!styles.contains(style.toString()))
                    return false;
            }
        }
    }
    return true;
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
    const QJsonArray blocks = vellumora::ui::readerBlocks(text, &error);
    if (!error.isEmpty())
        fail("the reader's blocks failed on an input far below the size limit");
    if (!blocksAreWellFormed(blocks))
        fail("a reader's block or style the phone page does not know, or an empty run");
    const QString clean = vellumora::ui::sanitizeMarkdown(text);
    if (containsJavascriptScheme(clean))
        fail("a javascript: address survived the sanitiser");
    if (vellumora::ui::sanitizeMarkdown(clean) != clean)
        fail("sanitising twice changed the text again");
    return 0;
}
