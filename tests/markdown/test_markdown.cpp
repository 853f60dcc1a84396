/*
 * Checks the Markdown code against exact expected strings: the display markup of compileMarkdown
 * and compileMarkdownUtf8, the JSON blocks of readerBlocks and the cleaned text of
 * sanitizeMarkdown. Rows in the _data slots pair an input with its result, and the slot of the
 * same name compares them. Long documents with footnotes are checked by fragments that must appear
 * in order instead. The remaining slots cover what a row cannot show: broken or oversized input,
 * state left over between calls, threads and deep nesting.
 */
#include "markdown/markdown_renderer.h"
#include "markdown/markdown_sanitizer.h"
#include "markdown/reader_blocks.h"

#include <QtTest>

#include <thread>
#include <vector>

using vellumora::ui::compileMarkdown;
using vellumora::ui::compileMarkdownUtf8;
using vellumora::ui::readerBlocks;
using vellumora::ui::sanitizeMarkdown;

namespace {

// The frame is compared character by character, so a change of these divs in the renderer has to
// be repeated here, down to the final line break.
const QString kTopSpacer = QStringLiteral("<div class=\"teleprompter-padding-top\" style=\"height: 50vh; min-height: 300px;\"></div>\n");
const QString kBottomSpacer
    = QStringLiteral("<div class=\"teleprompter-padding-bottom\" style=\"height: 50vh; min-height: 300px;\"></div>\n");

QString framed(const QString &body)
{
    return kTopSpacer + body + kBottomSpacer;
}

// The markup between the spacers; fails the test when the frame is wrong.
QString bodyOf(const QString &html)
{
    // A wrong frame is not reported here but marked: the added prefix cannot match an expected
    // body, so the caller's comparison fails and prints the whole markup.
    if (!html.startsWith(kTopSpacer) || !html.endsWith(kBottomSpacer))
        return QStringLiteral("<missing spacers>") + html;
    return html.mid(kTopSpacer.size(), html.size() - kTopSpacer.size() - kBottomSpacer.size());
}

// The second column is centred by its delimiter row and the first has no alignment, so the align
// attribute is expected on one th and one td. The cells also show that spans work inside a table.
const char *kTable = "| a | b |\n|---|:-:|\n| H~2~O | ==x== |";
const char *kTableHtml = "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n</tr>\n</thead>\n"
                         "<tbody>\n<tr>\n<td>H<sub>2</sub>O</td>\n<td align=\"center\"><mark>x</mark></td>\n</tr>\n"
                         "</tbody>\n</table>\n";

// One script with most features at once, used for the fragment test and, repeated, for the thread
// test. It ends with a line break so that repeated copies do not run into each other.
const char *kMixedScript = "# Guión de ejemplo\n\nGood *evening* and ==welcome==, \"friends\" -- E=mc^2^ and H~2~O.\n"
                           "Second line (c) with www.example.com and a note[^1].\n\n## Intro\n## Intro\n\n"
                           "| a | b |\n|---|---|\n| ~~old~~ | ^new^ |\n\n```\nkept (c) -- \"as is\"\n```\n\n"
                           "[^1]: The note, cited once[^1].\n";

} // namespace

class TestMarkdown : public QObject
{
    Q_OBJECT

private slots:
    void rendersDisplayMarkup_data();
    void rendersDisplayMarkup();
    void makesRawHtmlInert_data();
    void makesRawHtmlInert();
    void rendersDocumentFragmentsInOrder_data();
    void rendersDocumentFragmentsInOrder();
    void replacesInvalidUtf8InsteadOfFailing();
    void refusesScriptsTooLargeToRender();
    void headingIdsStartAfreshForEveryRendering();
    void concurrentRenderingsAgree();
    void readsAsTheReaderSees_data();
    void readsAsTheReaderSees();
    void sanitizes_data();
    void sanitizes();
    void deeplyNestedInjectionsEndWithoutAny();
};

void TestMarkdown::rendersDisplayMarkup_data()
{
    // QtTest stores a plain string literal in a row as a QString, decoded from UTF-8, which is why
    // the columns have that type and non-ASCII results can be written directly.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("body");

    // Frame and line breaks
    QTest::newRow("empty script") << ""
                                  << "";
    // A script without content still gets both spacers; only the part between them is empty.
    QTest::newRow("white space only") << "  \n\n\t\n"
                                      << "";
    QTest::newRow("paragraph") << "Hello world"
                               << "<p>Hello world</p>\n";
    // A single line break is kept as a visible break, where plain Markdown would let the two lines
    // flow together. Scripts rely on their line ends being shown.
    QTest::newRow("two lines, one paragraph") << "first line\nsecond line"
                                              << "<p>first line<br />\nsecond line</p>\n";
    QTest::newRow("blank line, two paragraphs") << "one\n\ntwo"
                                                << "<p>one</p>\n<p>two</p>\n";

    // Spans
    QTest::newRow("emphasis and strong") << "*a* **b**"
                                         << "<p><em>a</em> <strong>b</strong></p>\n";
    QTest::newRow("mark") << "==key=="
                          << "<p><mark>key</mark></p>\n";
    QTest::newRow("mark with spaces") << "a ==key point== b"
                                      << "<p>a <mark>key point</mark> b</p>\n";
    QTest::newRow("mark inside emphasis") << "*a ==b== c*"
                                          << "<p><em>a <mark>b</mark> c</em></p>\n";
    QTest::newRow("emphasis inside mark") << "==a *b* c=="
                                          << "<p><mark>a <em>b</em> c</mark></p>\n";
    // Under the usual Markdown rule a star between a letter and a punctuation sign cannot open
    // emphasis, and "=" is punctuation. The row expects the star to open here, so the signs of a
    // mark must not count against it.
    QTest::newRow("emphasis hugging mark inside a word") << "x*==b==*y"
                                                         << "<p>x<em><mark>b</mark></em>y</p>\n";
    QTest::newRow("mark hugging strong") << "==**b**=="
                                         << "<p><mark><strong>b</strong></mark></p>\n";
    // The emphasis closes first, and the "==" opened inside it has lost its partner by then. Both
    // pairs of signs stay as text; turning them into tags would give elements that overlap instead
    // of nesting.
    QTest::newRow("crossed mark and emphasis stay balanced") << "*a ==b* c=="
                                                             << "<p><em>a ==b</em> c==</p>\n";
    QTest::newRow("superscript") << "E=mc^2^"
                                 << "<p>E=mc<sup>2</sup></p>\n";
    QTest::newRow("subscript") << "H~2~O"
                               << "<p>H<sub>2</sub>O</p>\n";
    QTest::newRow("strikethrough") << "~~gone~~"
                                   << "<p><del>gone</del></p>\n";
    QTest::newRow("subscript next to strikethrough") << "H~2~O and ~~old~~"
                                                     << "<p>H<sub>2</sub>O and <del>old</del></p>\n";
    // The length of a run decides its meaning: two tildes strike out and one tilde sets a
    // subscript, so the single tildes inside do not close the outer pair.
    QTest::newRow("subscript inside strikethrough") << "~~H~2~O~~"
                                                    << "<p><del>H<sub>2</sub>O</del></p>\n";
    QTest::newRow("spans inside a link") << "[==a== H~2~O](https://x.org)"
                                         << "<p><a href=\"https://x.org\"><mark>a</mark> H<sub>2</sub>O</a></p>\n";
    QTest::newRow("spans in alt text give plain text") << "![H~2~O ==x== (c)](w.png)"
                                                       << "<p><img src=\"w.png\" alt=\"H2O x ©\" /></p>\n";
    QTest::newRow("unclosed delimiters stay literal") << "==open ^up ~down ~~strike"
                                                      << "<p>==open ^up ~down ~~strike</p>\n";
    QTest::newRow("escaped space inside sub- and superscript") << "x^a\\ b^ and ~a\\ b~ ~a\\ b\\ c~"
                                                               << "<p>x<sup>a b</sup> and <sub>a b</sub> <sub>a b c</sub></p>\n";
    // In the first part the script holds two backslashes, an escaped backslash, so the space after
    // it is an ordinary one and ends the attempt; one backslash is shown. In the second part the
    // first space is escaped but the next one is not.
    QTest::newRow("escaped backslash or second space still ends them") << "x^a\\\\ b^ ~a\\  b~"
                                                                       << "<p>x^a\\ b^ ~a\\  b~</p>\n";
    QTest::newRow("white space ends sub- and superscript") << "~a b~ and ^c d^"
                                                           << "<p>~a b~ and ^c d^</p>\n";
    // The second tilde cannot close the span, because there is a space between it and the first.
    // It is not used up by that: it opens a new span, which the third tilde closes around "c".
    QTest::newRow("a rejected tilde can still open") << "~a b~c~"
                                                     << "<p>~a b<sub>c</sub></p>\n";
    // A mark takes exactly two signs, a superscript one, and tildes one or two. Longer runs are
    // not split into shorter ones.
    QTest::newRow("other run lengths stay literal") << "a ===x=== ^^y^^ ~~~z~~~"
                                                    << "<p>a ===x=== ^^y^^ ~~~z~~~</p>\n";
    QTest::newRow("spaced delimiters stay literal") << "a == b ^ c ~ d"
                                                    << "<p>a == b ^ c ~ d</p>\n";

    // Typography
    QTest::newRow("symbols") << "(c) (C) (r) (R) (tm) (TM) +-"
                             << "<p>© © ® ® ™ ™ ±</p>\n";
    // Runs are shortened by different rules. Four exclamation marks become three, and so does a
    // mix of "?" and "!"; two commas become one. Three dots after a word give an ellipsis, but
    // dots after a question mark give two plain dots.
    QTest::newRow("collapsed punctuation") << "Wait?.... Stop!!!! Huh?!?! Yes,, no... ok?.."
                                           << "<p>Wait?.. Stop!!! Huh!!! Yes, no… ok?..</p>\n";
    QTest::newRow("quotes, dashes, ellipsis") << "\"Hi\" it's -- done --- wait..."
                                              << "<p>“Hi” it’s – done — wait…</p>\n";
    // Two or three hyphens are replaced when they have a space or the end of the text on both
    // sides, or letters on both sides. In "a-- b" and "--x" the sides differ, so they stay, as do
    // runs of four and five.
    QTest::newRow("dashes only where they stand alone") << "four ---- and five ----- two -- three --- x---y a--b a-- b --x ---"
                                                        << "<p>four ---- and five ----- two – three — x—y a–b a-- b --x —</p>\n";
    // Single quotes pair like brackets. The one after "dogs" closes the one before "tis", and the
    // pair around the second "90s" lies inside. That leaves the first '90s without a partner, so
    // it stays straight. An apostrophe between letters, as in "it's", is curled without a partner.
    QTest::newRow("quotes without a partner stay as typed")
        << "the '90s and 'tis, the '90s' and dogs' bones, it's \"Hi\" \"open"
        << "<p>the '90s and ‘tis, the ‘90s’ and dogs’ bones, it’s “Hi” &quot;open</p>\n";
    // Both quotes of a pair must be at the same level of markup. The first one here is inside the
    // emphasis and its possible partner outside, so they stay straight. In the next example the
    // emphasis lies between two quotes of the paragraph, and these are curled.
    QTest::newRow("quotes pair across markup at one level")
        << "*\"a*\"b\" \"*a*\" '*b*' \"x `y` z\" 1\"\" he said \"hi\"\nthere \"a\" b"
        << "<p><em>&quot;a</em>&quot;b&quot; “<em>a</em>” ‘<em>b</em>’ “x <code>y</code> z” 1&quot;&quot; he said “hi”<br />\n"
           "there “a” b</p>\n";
    // A line break does not end the search for a partner, so the double quotes pair across it. The
    // single quote finds none and stays.
    QTest::newRow("quotes pair across a line break") << "\"one\ntwo\" 'x\ny"
                                                     << "<p>“one<br />\ntwo” 'x<br />\ny</p>\n";
    // An escape or an entity asks for the straight character. Where the backslash itself is
    // escaped, the quote after it is an ordinary one and curls again. An escaped quote inside a
    // pair stays straight without disturbing the pair around it.
    QTest::newRow("escaped quotes and entities stay straight")
        << "\\\"esc\\\" &quot;ent&quot; &#39;n&#39; it\\'s \\\\\"x\" \"a\\\"b\" \"q\""
        << "<p>&quot;esc&quot; &quot;ent&quot; 'n' it's \\“x” “a&quot;b” “q”</p>\n";
    // Repeats the escapes where the text passes through other blocks first, a quotation and a
    // table cell; the mark that a quote was escaped must survive that.
    QTest::newRow("escaped quotes in a quotation and a table")
        << "> in \\\"q\\\" and \"r\"\n\n| h |\n|---|\n| \\\"c\\\" \"d\" |"
        << "<blockquote>\n<p>in &quot;q&quot; and “r”</p>\n</blockquote>\n<table>\n<thead>\n<tr>\n<th>h</th>\n</tr>\n</thead>\n"
           "<tbody>\n<tr>\n<td>&quot;c&quot; “d”</td>\n</tr>\n</tbody>\n</table>\n";
    // The three characters of the symbol are in three pieces of text here, divided by the
    // emphasis. Replacement works within one piece, so nothing changes.
    QTest::newRow("symbol split by markup is left alone") << "(*c*)"
                                                          << "<p>(<em>c</em>)</p>\n";
    QTest::newRow("code span untouched") << "`(c) \"q\" -- ...` (c)"
                                         << "<p><code>(c) &quot;q&quot; -- ...</code> ©</p>\n";
    QTest::newRow("fenced code untouched") << "```\n(c) \"q\" -- ... +-\n```"
                                           << "<pre><code>(c) &quot;q&quot; -- ... +-\n</code></pre>\n";
    // Inside a paragraph the text between two raw tags is still Markdown text and is replaced,
    // while the attributes are not. The next row differs: a raw block is copied whole, its text
    // included.
    QTest::newRow("raw inline HTML untouched, text between replaced") << "<span title=\"(c) -- x\">(tm)</span>"
                                                                      << "<p><span title=\"(c) -- x\">™</span></p>\n";
    QTest::newRow("raw HTML block untouched") << "<div title=\"(c)\">(c) \"q\"</div>"
                                              << "<div title=\"(c)\">(c) \"q\"</div>\n";

    // Raw HTML
    QTest::newRow("raw HTML passes through") << "a <b>word</b> b"
                                             << "<p>a <b>word</b> b</p>\n";

    // Headings
    QTest::newRow("heading id") << "# Hello World"
                                << "<h1 id=\"hello-world\">Hello World</h1>\n";
    // Letters outside ASCII are kept in the id, so a heading in another language still gets a
    // readable one.
    QTest::newRow("Spanish heading id") << "## Guión de ejemplo"
                                        << "<h2 id=\"guión-de-ejemplo\">Guión de ejemplo</h2>\n";
    // The counter runs over the whole document and not per heading level, so three headings of
    // different levels with one text get "intro", "intro-1" and "intro-2".
    QTest::newRow("duplicate headings") << "# Intro\n## Intro\n### Intro"
                                        << "<h1 id=\"intro\">Intro</h1>\n<h2 id=\"intro-1\">Intro</h2>\n<h3 id=\"intro-2\">Intro</h3>\n";
    // A made-up suffix can collide with a real heading. The second "A" has taken "a-1", so the
    // heading "A-1", whose own id would be the same, gets another suffix and becomes "a-1-1".
    QTest::newRow("suffix already taken") << "# A\n# A\n# A-1"
                                          << "<h1 id=\"a\">A</h1>\n<h1 id=\"a-1\">A</h1>\n<h1 id=\"a-1-1\">A-1</h1>\n";
    // The id is lower case, drops punctuation and turns two spaces into one hyphen. The visible
    // heading keeps its spaces and gets the curled apostrophe, which does not reach the id.
    QTest::newRow("punctuation dropped") << "### What's new,  friends?!"
                                         << "<h3 id=\"whats-new-friends\">What’s new,  friends?!</h3>\n";
    // A heading whose characters are all dropped falls back to "section", and the fallback is
    // numbered like any other duplicate.
    QTest::newRow("no usable text") << "# !!!\n\n# ?"
                                    << "<h1 id=\"section\">!!!</h1>\n<h1 id=\"section-1\">?</h1>\n";
    // An empty heading differs from one with unusable text: it gets no id attribute at all, so it
    // does not use up the fallback name either.
    QTest::newRow("no text, no id") << "#\n#   \n# x\n#"
                                    << "<h1></h1>\n<h1></h1>\n<h1 id=\"x\">x</h1>\n<h1></h1>\n";
    // The id is built from the text inside the spans, without their signs or tags, so H~2~O counts
    // as "h2o".
    QTest::newRow("id from formatted text") << "# *Water* H~2~O `Code`"
                                            << "<h1 id=\"water-h2o-code\"><em>Water</em> H<sub>2</sub>O <code>Code</code></h1>\n";
    QTest::newRow("setext heading") << "Title\n====="
                                    << "<h1 id=\"title\">Title</h1>\n";
    QTest::newRow("heading in a list item") << "- ## In list"
                                            << "<ul>\n<li>\n<h2 id=\"in-list\">In list</h2>\n</li>\n</ul>\n";
    // The raw heading is not given an id and does not reserve one, so the Markdown heading with
    // the same text gets "raw" without a suffix.
    QTest::newRow("raw HTML heading left as written") << "<h2>Raw</h2>\n\n## Raw"
                                                      << "<h2>Raw</h2>\n<h2 id=\"raw\">Raw</h2>\n";

    // Links
    QTest::newRow("bare www address") << "see www.example.com now"
                                      << "<p>see <a href=\"http://www.example.com\">www.example.com</a> now</p>\n";
    QTest::newRow("https address") << "at https://example.org/path?q=1 ok"
                                   << "<p>at <a href=\"https://example.org/path?q=1\">https://example.org/path?q=1</a> ok</p>\n";
    // Replacing "+-" or "(c)" inside an address would show the reader an address other than the
    // one typed, so typography has to skip linked addresses.
    QTest::newRow("address text keeps its characters")
        << "https://example.org/a+-b(c)"
        << "<p><a href=\"https://example.org/a+-b(c)\">https://example.org/a+-b(c)</a></p>\n";

    // Addresses with a scheme
    QTest::newRow("ftp address") << "ftp://files.example.org/a.txt"
                                 << "<p><a href=\"ftp://files.example.org/a.txt\">ftp://files.example.org/a.txt</a></p>\n";
    QTest::newRow("scheme in any letter case") << "HTTP://EXAMPLE.COM/Path"
                                               << "<p><a href=\"HTTP://EXAMPLE.COM/Path\">HTTP://EXAMPLE.COM/Path</a></p>\n";
    QTest::newRow("host without a dot") << "http://a"
                                        << "<p><a href=\"http://a\">http://a</a></p>\n";
    // The href holds the UTF-8 bytes in percent form, two for "ü" as %C3%BC, while the visible
    // text stays as typed.
    QTest::newRow("non-ASCII address") << "https://münchen.de/straße"
                                       << "<p><a href=\"https://m%C3%BCnchen.de/stra%C3%9Fe\">https://münchen.de/straße</a></p>\n";
    QTest::newRow("commas inside an address") << "http://x.com,http://y.com"
                                              << "<p><a href=\"http://x.com,http://y.com\">http://x.com,http://y.com</a></p>\n";
    // Punctuation at the very end belongs to the sentence and stays outside the link. The same
    // signs inside an address are kept, as in the row with commas above.
    QTest::newRow("trailing punctuation left out")
        << "see https://a.org/x. https://b.org/y, https://c.org/z!? https://d.org/w: https://e.org/v; https://f.org/u*"
        << "<p>see <a href=\"https://a.org/x\">https://a.org/x</a>. <a href=\"https://b.org/y\">https://b.org/y</a>, <a "
           "href=\"https://c.org/z\">https://c.org/z</a>!? <a href=\"https://d.org/w\">https://d.org/w</a>: <a "
           "href=\"https://e.org/v\">https://e.org/v</a>; <a href=\"https://f.org/u\">https://f.org/u</a>*</p>\n";
    // A closing parenthesis at the end is kept while the address itself holds enough opening ones.
    // Foo_(bar) has one of each and keeps it; in the first address the opening one stands before
    // the address, so the closing one falls outside.
    QTest::newRow("balanced parentheses kept")
        << "(https://example.org/a) https://en.wikipedia.org/wiki/Foo_(bar) https://example.org/((a))"
        << "<p>(<a href=\"https://example.org/a\">https://example.org/a</a>) <a "
           "href=\"https://en.wikipedia.org/wiki/Foo_(bar)\">https://en.wikipedia.org/wiki/Foo_(bar)</a> <a "
           "href=\"https://example.org/((a))\">https://example.org/((a))</a></p>\n";
    // Neither address holds an opening parenthesis, so each closing one at the end is left out,
    // two in the first address and one in the second.
    QTest::newRow("unbalanced closing parentheses left out")
        << "https://example.org/a)) https://x.com/ä)"
        << "<p><a href=\"https://example.org/a\">https://example.org/a</a>)) <a href=\"https://x.com/%C3%A4\">https://x.com/ä</a>)</p>\n";
    // What looks like an entity at the end is cut off whole, not just its semicolon. The first is
    // a known one and then shows as an ellipsis; "&b;" is not, and is shown as typed with its
    // ampersand escaped.
    QTest::newRow("trailing entity left out") << "https://example.org/a&hellip; https://example.org/a&b;"
                                              << "<p><a href=\"https://example.org/a\">https://example.org/a</a>… <a "
                                                 "href=\"https://example.org/a\">https://example.org/a</a>&amp;b;</p>\n";
    QTest::newRow("'<' ends an address") << "https://example.org/<b>x</b>"
                                         << "<p><a href=\"https://example.org/\">https://example.org/</a><b>x</b></p>\n";
    QTest::newRow("quoted address") << "\"https://example.org/q\""
                                    << "<p>“<a href=\"https://example.org/q\">https://example.org/q</a>”</p>\n";
    // The first star is inside the address and so cannot open emphasis, which leaves the later
    // star without a partner. In the second address the hyphens, dots and apostrophe keep their
    // typed form, and the href writes the apostrophe as an entity.
    QTest::newRow("Markdown inside an address is kept as typed")
        << "http://example.com/*not emphasis* https://example.org/it's--b...c"
        << "<p><a href=\"http://example.com/*not\">http://example.com/*not</a> emphasis* <a "
           "href=\"https://example.org/it&#x27;s--b...c\">https://example.org/it's--b...c</a></p>\n";
    // The closing sign of a span touches the address, yet it must end the span and not become part
    // of the link.
    QTest::newRow("spans around an address")
        << "*http://example.com* ~~http://example.com~~ ~http://x.com~"
        << "<p><em><a href=\"http://example.com\">http://example.com</a></em> <del><a "
           "href=\"http://example.com\">http://example.com</a></del> <sub><a href=\"http://x.com\">http://x.com</a></sub></p>\n";
    // An underscore in one of the last two labels of the host rules the link out. In a_b.c it is
    // in the second to last; in x._y.z.com it is in the third from the end, which is allowed.
    QTest::newRow("'_' in the last two host labels") << "http://a_b.c http://x._y.z.com"
                                                     << "<p>http://a_b.c <a href=\"http://x._y.z.com\">http://x._y.z.com</a></p>\n";
    // In order: a letter before the scheme, a scheme that is not linked, a host that starts with a
    // hyphen, one slash instead of two, and no host at all.
    QTest::newRow("not scheme addresses") << "xhttps://a.org file:///b https://-x.org http:/x.com https://"
                                          << "<p>xhttps://a.org file:///b https://-x.org http:/x.com https://</p>\n";

    // Addresses without a scheme
    QTest::newRow("protocol-relative address") << "//example.com/x and see //example.com too"
                                               << "<p><a href=\"//example.com/x\">//example.com/x</a> and see <a "
                                                  "href=\"//example.com\">//example.com</a> too</p>\n";
    // These may follow a space, a parenthesis or an emphasis sign. A host such as localhost is
    // linked without a dot, and a final dot or comma is left out as with other addresses.
    QTest::newRow("protocol-relative address after punctuation")
        << "(//example.com/a) *//b.com* //localhost/x //x.y. //x.y/a,"
        << "<p>(<a href=\"//example.com/a\">//example.com/a</a>) <em><a href=\"//b.com\">//b.com</a></em> <a "
           "href=\"//localhost/x\">//localhost/x</a> <a href=\"//x.y\">//x.y</a>. <a href=\"//x.y/a\">//x.y/a</a>,</p>\n";
    // Two slashes are common in plain text, so this form is stricter: a letter, an underscore or a
    // colon before them rules it out, and so does a space or a host like "a" after them. Within an
    // http address they are simply part of it.
    QTest::newRow("not protocol-relative addresses")
        << "a//example.com x_//b.com //a/b // comment and/or file:///b ://x.com http://a.com//b.com"
        << "<p>a//example.com x_//b.com //a/b // comment and/or file:///b ://x.com <a "
           "href=\"http://a.com//b.com\">http://a.com//b.com</a></p>\n";

    // www. addresses
    QTest::newRow("www address in brackets and spans")
        << "(www.example.com) *www.example.com* Go to www.example.com, then"
        << "<p>(<a href=\"http://www.example.com\">www.example.com</a>) <em><a href=\"http://www.example.com\">www.example.com</a></em> Go "
           "to <a href=\"http://www.example.com\">www.example.com</a>, then</p>\n";
    QTest::newRow("www address in emphasis mid-paragraph")
        << "_www.example.com_ and more"
        << "<p><em><a href=\"http://www.example.com\">www.example.com</a></em> and more</p>\n";
    // The tag ends the address and is then passed through as markup.
    QTest::newRow("www address ended by raw HTML") << "www.example.com<br>"
                                                   << "<p><a href=\"http://www.example.com\">www.example.com</a><br></p>\n";
    QTest::newRow("'_' in the last two www labels")
        << "www.exa_mple.com www._x.example.com"
        << "<p>www.exa_mple.com <a href=\"http://www._x.example.com\">www._x.example.com</a></p>\n";
    // The prefix must be in lower case, must start a word, so not after a letter or a dot, and
    // must be followed by something.
    QTest::newRow("not www addresses") << "xwww.example.com wwww.example.com WWW.EXAMPLE.COM a.www.example.com www."
                                       << "<p>xwww.example.com wwww.example.com WWW.EXAMPLE.COM a.www.example.com www.</p>\n";
    // Since this is no address, it stays ordinary text and typography applies: the two dots become
    // an ellipsis.
    QTest::newRow("nothing after www. but dots") << "www.."
                                                 << "<p>www…</p>\n";
    QTest::newRow("www address text keeps its characters")
        << "www.example.com/(c)+- (c)"
        << "<p><a href=\"http://www.example.com/(c)+-\">www.example.com/(c)+-</a> ©</p>\n";
    QTest::newRow("quoted www address stays text") << "\"www.example.com\""
                                                   << "<p>“www.example.com”</p>\n";

    // E-mail addresses
    QTest::newRow("e-mail address") << "mail me@example.com now."
                                    << "<p>mail <a href=\"mailto:me@example.com\">me@example.com</a> now.</p>\n";
    QTest::newRow("e-mail addresses with dots, plus, hyphens")
        << "first.last+tag@sub.example.co.uk and first-last@my-site.com"
        << "<p><a href=\"mailto:first.last+tag@sub.example.co.uk\">first.last+tag@sub.example.co.uk</a> and <a "
           "href=\"mailto:first-last@my-site.com\">first-last@my-site.com</a></p>\n";
    QTest::newRow("e-mail address ends before what cannot end it") << "me@example.com/path o'brien@example.com"
                                                                   << "<p><a href=\"mailto:me@example.com\">me@example.com</a>/path o’<a "
                                                                      "href=\"mailto:brien@example.com\">brien@example.com</a></p>\n";
    // In order: no dot after the "@", a digit at the end, nothing before the "@", two of them in a
    // row, a hyphen or an underscore at the end, a host outside ASCII, and a second "@" later on.
    QTest::newRow("not e-mail addresses")
        << "a@b a@b.c1 @example.com a@@b.com me@example.com- foo@bar.com_ me@münchen.de user@example.com@x"
        << "<p>a@b a@b.c1 @example.com a@@b.com me@example.com- foo@bar.com_ me@münchen.de user@example.com@x</p>\n";
    // With the xmpp scheme the part after the slash belongs to the address, whereas a bare e-mail
    // address ends before it.
    QTest::newRow("e-mail addresses with their scheme") << "mailto:me@example.com xmpp:me@example.com/home"
                                                        << "<p><a href=\"mailto:me@example.com\">mailto:me@example.com</a> <a "
                                                           "href=\"xmpp:me@example.com/home\">xmpp:me@example.com/home</a></p>\n";
    // The scheme may start in the middle of a word, provided what stands before it is a dot as
    // here; the link then starts at the scheme.
    QTest::newRow("mailto: after other text") << "x.mailto:me@y.com"
                                              << "<p>x.<a href=\"mailto:me@y.com\">mailto:me@y.com</a></p>\n";
    // The text after the strong element begins with the colon, so a search backwards for a scheme
    // has nothing to look at there. It must stop at the start of the text and link nothing.
    QTest::newRow("colon before '@' after markup") << "**b**:@x.com"
                                                   << "<p><strong>b</strong>:@x.com</p>\n";
    // The id comes from the visible text of the link, with the dots dropped as punctuation, and
    // not from the href.
    QTest::newRow("heading with an address")
        << "# See www.example.com"
        << "<h1 id=\"see-wwwexamplecom\">See <a href=\"http://www.example.com\">www.example.com</a></h1>\n";

    // Where nothing is linked
    QTest::newRow("nothing linked in link text")
        << "[see http://example.com] [http://example.com](http://other.org) [a@b.com](http://x) ![http://x.com](i.png)"
        << "<p>[see http://example.com] <a href=\"http://other.org\">http://example.com</a> <a href=\"http://x\">a@b.com</a> <img "
           "src=\"i.png\" alt=\"http://x.com\" /></p>\n";
    // The last address contains an "@", but it is already linked as an http address, so no e-mail
    // link may be put inside it.
    QTest::newRow("nothing linked in code or autolinks")
        << "`http://example.com` `a@b.com` <http://example.com> <a@b.com> http://user@example.com"
        << "<p><code>http://example.com</code> <code>a@b.com</code> <a href=\"http://example.com\">http://example.com</a> <a "
           "href=\"mailto:a@b.com\">a@b.com</a> <a href=\"http://user@example.com\">http://user@example.com</a></p>\n";
    QTest::newRow("nothing linked inside a raw <a>")
        << "<a href=\"https://x.com\">https://x.com</a> <a href=\"mailto:a@b.co\">a@b.co</a>"
        << "<p><a href=\"https://x.com\">https://x.com</a> <a href=\"mailto:a@b.co\">a@b.co</a></p>\n";
    // The tag name is matched in any letter case, at both ends: linking stops at the opening tag
    // and resumes after the closing one, as the second address shows.
    QTest::newRow("raw <a> in any letter case") << "<A HREF=x>http://y.com</A> http://z.com"
                                                << "<p><A HREF=x>http://y.com</A> <a href=\"http://z.com\">http://z.com</a></p>\n";
    QTest::newRow("spans inside a raw <a>") << "<a href=x>**http://y.com**</a>"
                                            << "<p><a href=x><strong>http://y.com</strong></a></p>\n";
    // A raw link that is left open is closed at the end of its paragraph. Without that the next
    // paragraph would be inside it, and its own link would be nested in another.
    QTest::newRow("raw <a> left open until the paragraph ends")
        << "<a href=x>www.x.com and me@y.com\n\nhttp://y.com"
        << "<p><a href=x>www.x.com and me@y.com</a></p>\n<p><a href=\"http://y.com\">http://y.com</a></p>\n";
    // The raw tag is dropped because it is inside another link. It still counts as opened when
    // addresses are looked for, so the address after it stays text until the paragraph ends.
    QTest::newRow("raw <a> opened inside link text") << "[<a href=x>](http://q.com) http://y.com"
                                                     << "<p><a href=\"http://q.com\"></a> http://y.com</p>\n";
    QTest::newRow("raw <a> in a table cell")
        << "| h |\n|---|\n| <a href=x>http://y.com</a> http://z.com |"
        << "<table>\n<thead>\n<tr>\n<th>h</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><a href=x>http://y.com</a> <a "
           "href=\"http://z.com\">http://z.com</a></td>\n</tr>\n</tbody>\n</table>\n";
    // The whole tag name must match: abbr merely starts with an "a". The self-closed form does not
    // count as opening a link, so the address after it is linked.
    QTest::newRow("other raw tags do not stop links")
        << "<abbr>http://y.com</abbr> <a/> www.y.com"
        << "<p><abbr><a href=\"http://y.com\">http://y.com</a></abbr> <a/> <a href=\"http://www.y.com\">www.y.com</a></p>\n";

    // Inline footnotes
    QTest::newRow("inline footnote")
        << "Note^[In *line*.] here."
        << "<p>Note<sup class=\"footnote-ref\"><a href=\"#fn-inline-1\" id=\"fnref-inline-1\" data-footnote-ref>1</a></sup> here.</p>\n"
           "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-inline-1\">\n<p>In <em>line</em>. <a href=\"#fnref-inline-1\" "
           "class=\"footnote-backref\" data-footnote-backref aria-label=\"Back to content\">↩</a></p>\n</li>\n</ol>\n</section>\n";
    // Three ways to have no footnote: the bracket is not closed, the caret is escaped, and the
    // signs stand in a code span.
    QTest::newRow("no inline footnote") << "Left ^[open and \\^[x] and `^[code]`"
                                        << "<p>Left ^[open and ^[x] and <code>^[code]</code></p>\n";

    // Tables
    QTest::newRow("table") << kTable << kTableHtml;
}

void TestMarkdown::rendersDisplayMarkup()
{
    QFETCH(QString, markdown);
    QFETCH(QString, body);

    const vellumora::ui::MarkdownOutput output = compileMarkdown(markdown);
    QCOMPARE(output.error, QString());
    // The body is compared first because its difference is short to read. The next line then
    // compares the complete markup with the frame.
    QCOMPARE(bodyOf(output.html), body);
    QCOMPARE(output.html, framed(body));

    // Starts with a text so that the check shows that success clears the parameter, not merely
    // that it leaves it alone.
    QString error = QStringLiteral("stale");
    const QByteArray utf8 = compileMarkdownUtf8(markdown.toUtf8(), &error);
    QCOMPARE(error, QString());
    // The entry for UTF-8 bytes must give the same result as the one for QString, so each row
    // covers both.
    QCOMPARE(utf8, framed(body).toUtf8());
}

// What the author's raw HTML may leave in the display markup: nothing that runs, loads or
// redirects, however it is spelt or spread over lines; the rest of the markup unchanged.
void TestMarkdown::makesRawHtmlInert_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("body");

    QTest::newRow("script block over lines") << "<script>\nalert(1)\n</script>\n\nafter"
                                             << "<p>after</p>\n";
    QTest::newRow("mixed-case script block") << "<ScRiPt type=\"text/javascript\">\nalert(1)\n</sCrIpT>\nafter"
                                             << "<p>after</p>\n";
    // The element goes with its content, but the spaces on either side belong to the text, which
    // leaves two between the words.
    QTest::newRow("inline script over lines") << "before <script>\nalert(1)\n</SCRIPT> after"
                                              << "<p>before  after</p>\n";
    // The script starts in one paragraph and ends in another. What lies between is removed, yet
    // both paragraphs keep their own tags, so the markup stays balanced.
    QTest::newRow("script across paragraphs") << "a <script>\n\nalert(1)\n\n</script> b"
                                              << "<p>a </p>\n<p> b</p>\n";
    // Without an end tag there is no telling where the element would end, so the tag alone is
    // removed. Removing up to the end would lose the rest of the author's script.
    QTest::newRow("unclosed script loses its tag only") << "a <script> b\n\nc"
                                                        << "<p>a  b</p>\n<p>c</p>\n";
    QTest::newRow("stray end tag") << "a </script> b"
                                   << "<p>a  b</p>\n";
    QTest::newRow("svg with onload") << "<svg onload=\"alert(1)\"><circle r=\"5\"/></svg>\n\nafter"
                                     << "<p>after</p>\n";
    QTest::newRow("inline svg over lines") << "x <SVG\nonload=alert(1)>\n</svg> y"
                                           << "<p>x  y</p>\n";
    // The event attributes go whatever their quoting or letter case, together with the space
    // before them. The other attributes keep their spelling, so src stays without quotes.
    QTest::newRow("img onerror, every quoting") << "<img src=x onerror=\"alert(1)\" OnError='b()' onload=c() alt=\"pic\">"
                                                << "<img src=x alt=\"pic\">\n";
    // The line break before the removed attribute goes with it, while the one before src remains.
    QTest::newRow("img onerror over lines") << "a <img\nsrc=x\nONERROR=alert(1)> b"
                                            << "<p>a <img\nsrc=x> b</p>\n";
    QTest::newRow("every on attribute") << "<div onclick=\"a()\" onmouseover=b() title=\"t\">x</div>"
                                        << "<div title=\"t\">x</div>\n";
    QTest::newRow("iframe, object, style, embed") << "<iframe src=\"https://x\"></iframe>\n<object data=x>y</object><embed src=x>"
                                                     "<style>p{}</style>\n\nafter"
                                                  << "<p>after</p>\n";
    // The attribute is removed but the element and its text stay, so the reader loses no words.
    QTest::newRow("javascript: in a raw link") << "<a href=\"javascript:alert(1)\">x</a>"
                                               << "<p><a>x</a></p>\n";
    // A browser decodes entities in an attribute and ignores tabs and leading spaces in the
    // scheme, so the value has to be decoded before it is compared: &#x09; is a tab, &colon; a
    // colon and &#106; the letter "j".
    QTest::newRow("javascript: hidden by entities and white space")
        << "<a href=\" jav&#x09;ascript&colon;alert(1)\">x</a> <a href=\"&#106;avascript:b()\">y</a>"
        << "<p><a>x</a> <a>y</a></p>\n";
    // A data address is removed here because it holds HTML; the row for harmless markup keeps one
    // that holds a PNG image.
    QTest::newRow("vbscript: and data: in raw HTML") << "<a href=\"VBScript:x\">a</a> <img src=\"data:text/html,x\">"
                                                     << "<p><a>a</a> <img></p>\n";
    // Markdown links and images keep the attribute with an empty value, where raw HTML loses the
    // attribute itself.
    QTest::newRow("javascript: in a Markdown link and image") << "[x](javascript:alert(1)) ![y](JavaScript:z)"
                                                              << "<p><a href=\"\">x</a> <img src=\"\" alt=\"y\" /></p>\n";
    QTest::newRow("script in a style attribute") << "<p style=\"background:url(javascript:x)\">t</p>"
                                                 << "<p>t</p>\n";
    // HTML does not allow a link in a link, and a browser would close the outer one at the inner
    // tag. The outer link wins and the inner one leaves its text; the next rows repeat this for
    // the other combinations.
    QTest::newRow("raw link inside a Markdown link") << "[a <a href=\"https://y\">b</a> c](https://x)"
                                                     << "<p><a href=\"https://x\">a b c</a></p>\n";
    QTest::newRow("Markdown link inside a raw link") << "<a href=\"https://x\">a [b](https://y) c</a>"
                                                     << "<p><a href=\"https://x\">a b c</a></p>\n";
    // The first end tag belongs to the dropped inner link and has to go with it. If it stayed, it
    // would close the outer link before the "c".
    QTest::newRow("raw link inside a raw link") << "<a href=\"https://x\">a <a href=\"https://y\">b</a> c</a>"
                                                << "<p><a href=\"https://x\">a b c</a></p>\n";
    // HTML ignores the slash on this element and reads a start tag, so inside another link it
    // counts as a nested link and is removed.
    QTest::newRow("self-closed raw link inside links") << "<a href=\"https://x\">a <a/> b</a> [c <a/> d](https://y)"
                                                       << "<p><a href=\"https://x\">a  b</a> <a href=\"https://y\">c  d</a></p>\n";
    QTest::newRow("harmless markup kept as written")
        << "<div class=\"note\" title='once'>\n<b>bold</b> <img src=\"data:image/png;base64,AA\" alt=\"dot\">\n</div>"
        << "<div class=\"note\" title='once'>\n<b>bold</b> <img src=\"data:image/png;base64,AA\" alt=\"dot\">\n</div>\n";
    // The reference is a link itself, so the raw link is closed before it to avoid nesting.
    QTest::newRow("footnote reference inside a raw link")
        << "<a href=\"https://x\">a^[note] b</a>"
        << "<p><a href=\"https://x\">a</a><sup class=\"footnote-ref\"><a href=\"#fn-inline-1\" "
           "id=\"fnref-inline-1\" data-footnote-ref>1</a></sup> b</a></p>\n"
           "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-inline-1\">\n<p>note <a "
           "href=\"#fnref-inline-1\" class=\"footnote-backref\" data-footnote-backref "
           "aria-label=\"Back to content\">↩</a></p>\n</li>\n</ol>\n</section>\n";
    // To a browser "</" followed by a sign that is not a letter starts a comment that runs to the
    // next ">". The end tag inside it therefore closes nothing, the link is still open after the
    // block, and an end tag is added before the next paragraph.
    QTest::newRow("a bogus comment hides the end tag it swallows")
        << "<div>\n<a href=\"https://x\">a </&x</a>\n</div>\n\nb [c](https://y)"
        << "<div>\n<a href=\"https://x\">a </&x</a>\n</div>\n</a>\n<p>b <a href=\"https://y\">c</a></p>\n";
    // Browsers treat the two short forms as complete comments and also end one at "--!>". The
    // elements that follow are thus live markup and have to be cleaned; a search for "-->" alone
    // would take them for comment text.
    QTest::newRow("empty comments end where a browser ends them")
        << "<div>\n<!--> <svg onload=a></svg> <!---> <img src=x onerror=b> <!-- c --!> <script>d</script>\n</div>"
        << "<div>\n<!-->  <!---> <img src=x> <!-- c --!> \n</div>\n";
    // The counterpart: in a real comment the script is no element, so the text is kept as written.
    QTest::newRow("comment kept") << "<!-- <script>x</script> -->"
                                  << "<!-- <script>x</script> -->\n";
}

void TestMarkdown::makesRawHtmlInert()
{
    QFETCH(QString, markdown);
    QFETCH(QString, body);

    const vellumora::ui::MarkdownOutput output = compileMarkdown(markdown);
    QCOMPARE(output.error, QString());
    QCOMPARE(bodyOf(output.html), body);
}

void TestMarkdown::rendersDocumentFragmentsInOrder_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("fragments"); // must appear, in this order

    // Both references show the number 1 but need ids of their own, fnref-1 and fnref-1-2, and the
    // note links back to each. The last fragment fixes that the notes stand inside the frame,
    // right before the bottom spacer.
    QTest::newRow("footnote referenced twice")
        << "Claim[^1] and again[^1].\n\n[^1]: The source."
        << QStringList{
               "<p>Claim<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup>",
               " and again<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1-2\" data-footnote-ref>1</a></sup>.</p>",
               "<section class=\"footnotes\" data-footnotes>",
               "<li id=\"fn-1\">",
               "<p>The source. <a href=\"#fnref-1\" class=\"footnote-backref\"",
               "<a href=\"#fnref-1-2\" class=\"footnote-backref\"",
               "</section>\n" + kBottomSpacer,
           };
    // The order of first use decides, not the order of the definitions: "b" is defined first but
    // cited second, so it gets number 2. The ids use the labels and not these numbers.
    QTest::newRow("footnotes numbered by first use, defined anywhere") << "[^b]: Bee.\n\nFirst[^a], then[^b].\n\n[^a]: Ay."
                                                                       << QStringList{
                                                                              "<a href=\"#fn-a\" id=\"fnref-a\" data-footnote-ref>1</a>",
                                                                              "<a href=\"#fn-b\" id=\"fnref-b\" data-footnote-ref>2</a>",
                                                                              "<li id=\"fn-a\">\n<p>Ay.",
                                                                              "<li id=\"fn-b\">\n<p>Bee.",
                                                                          };
    // Two counters run side by side. The visible numbers are shared, so the inline notes show 2, 4
    // and 5, while their ids count separately from fn-inline-1 to fn-inline-3. An inline note
    // holds spans but no blocks, so "#" and "-" stay text, and a note inside a note is not opened.
    QTest::newRow("inline footnotes numbered with the others")
        << "First[^a], inline^[Two ==marked== *words* ^[not nested]], then[^b] and^[# no heading] x^[- nor a list] again[^a].\n\n"
           "[^b]: Bee.\n\n[^a]: Ay."
        << QStringList{
               "<a href=\"#fn-a\" id=\"fnref-a\" data-footnote-ref>1</a>",
               "<a href=\"#fn-inline-1\" id=\"fnref-inline-1\" data-footnote-ref>2</a>",
               "<a href=\"#fn-b\" id=\"fnref-b\" data-footnote-ref>3</a>",
               "<a href=\"#fn-inline-2\" id=\"fnref-inline-2\" data-footnote-ref>4</a>",
               "<a href=\"#fn-inline-3\" id=\"fnref-inline-3\" data-footnote-ref>5</a>",
               "<a href=\"#fn-a\" id=\"fnref-a-2\" data-footnote-ref>1</a>",
               "<li id=\"fn-a\">\n<p>Ay.",
               "<li id=\"fn-inline-1\">\n<p>Two <mark>marked</mark> <em>words</em> ^[not nested] <a href=\"#fnref-inline-1\"",
               "<li id=\"fn-b\">\n<p>Bee.",
               "<li id=\"fn-inline-2\">\n<p># no heading <a",
               "<li id=\"fn-inline-3\">\n<p>- nor a list <a",
               "</ol>\n</section>\n" + kBottomSpacer,
           };
    // Notes found in a heading and in a table cell share the numbering with the rest, and the
    // reference leaves no trace in the heading's id.
    QTest::newRow("inline footnotes in a heading and a table cell")
        << "# Head^[note]\n\n| h |\n|---|\n| cell^[in a *table*] and[^a] |\n\n[^a]: Ay."
        << QStringList{
               "<h1 id=\"head\">Head<sup class=\"footnote-ref\"><a href=\"#fn-inline-1\" id=\"fnref-inline-1\" "
               "data-footnote-ref>1</a></sup></h1>",
               "<td>cell<sup class=\"footnote-ref\"><a href=\"#fn-inline-2\" id=\"fnref-inline-2\" data-footnote-ref>2</a></sup> "
               "and<sup class=\"footnote-ref\"><a href=\"#fn-a\" id=\"fnref-a\" data-footnote-ref>3</a></sup></td>",
               "<li id=\"fn-inline-1\">\n<p>note <a",
               "<li id=\"fn-inline-2\">\n<p>in a <em>table</em> <a",
               "<li id=\"fn-a\">\n<p>Ay. <a",
           };
    // The definition of "a" is cited nowhere and is left out, yet its citation of "b" still
    // counts. So "b" is listed first, and the inline note found inside it is number 2.
    QTest::newRow("inline footnote in a definition cited only by an uncited one")
        << "Text.\n\n[^a]: Cites[^b].\n\n[^b]: Bee^[inside]."
        << QStringList{
               "<p>Text.</p>\n<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-b\">\n",
               "<p>Bee<sup class=\"footnote-ref\"><a href=\"#fn-inline-1\" id=\"fnref-inline-1\" data-footnote-ref>2</a></sup>.",
               "<li id=\"fn-inline-1\">\n<p>inside <a",
           };
    QTest::newRow("mixed script")
        << kMixedScript
        << QStringList{
               kTopSpacer + "<h1 id=\"guión-de-ejemplo\">Guión de ejemplo</h1>\n",
               "<p>Good <em>evening</em> and <mark>welcome</mark>, “friends” – E=mc<sup>2</sup> and H<sub>2</sub>O.<br />\n",
               "Second line © with <a href=\"http://www.example.com\">www.example.com</a> and a note<sup class=\"footnote-ref\">",
               "<h2 id=\"intro\">Intro</h2>\n<h2 id=\"intro-1\">Intro</h2>\n",
               "<td><del>old</del></td>\n<td><sup>new</sup></td>",
               "<pre><code>kept (c) -- &quot;as is&quot;\n</code></pre>",
               "<p>The note, cited once<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1-2\"",
               "</section>\n" + kBottomSpacer,
           };
}

void TestMarkdown::rendersDocumentFragmentsInOrder()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, fragments);

    const vellumora::ui::MarkdownOutput output = compileMarkdown(markdown);
    QCOMPARE(output.error, QString());
    qsizetype from = 0;
    // Each search starts behind the previous match, so a fragment that appears too early counts as
    // missing. Text between two fragments is not checked.
    for (const QString &fragment : fragments) {
        const qsizetype at = output.html.indexOf(fragment, from);
        if (at < 0)
            QFAIL(qPrintable(QStringLiteral("missing (or out of order): %1\nin:\n%2").arg(fragment, output.html)));
        from = at + fragment.size();
    }
}

void TestMarkdown::replacesInvalidUtf8InsteadOfFailing()
{
    QString error = QStringLiteral("stale");
    // The bytes ff and fe occur nowhere in valid UTF-8, and each is expected to become one
    // replacement character. The space after them also matters to C++: without it the "e" of "end"
    // would be read as another digit of the hex escape.
    const QByteArray html = compileMarkdownUtf8(QByteArrayView("ok \xff\xfe end"), &error);
    QCOMPARE(error, QString());
    QCOMPARE(html, framed(QStringLiteral("<p>ok \ufffd\ufffd end</p>\n")).toUtf8());
}

void TestMarkdown::refusesScriptsTooLargeToRender()
{
    // 33,554,433 bytes, one more than 32 MiB.
    const QByteArray huge(32 * 1024 * 1024 + 1, 'a');
    QString error;
    // A refusal shows in two ways, an empty result and a text in the error parameter. The frame is
    // missing as well, which tells it apart from an empty script.
    QVERIFY(compileMarkdownUtf8(huge, &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("too large")));
    QVERIFY(compileMarkdownUtf8(huge).isEmpty()); // no error out-parameter: still refused

    // The QString entry reports the same refusal in the error member of its result.
    const vellumora::ui::MarkdownOutput output = compileMarkdown(QString::fromLatin1(huge));
    QVERIFY(output.html.isEmpty());
    QVERIFY(!output.error.isEmpty());
}

void TestMarkdown::headingIdsStartAfreshForEveryRendering()
{
    const QString first = compileMarkdown(QStringLiteral("# Intro")).html;
    const QString second = compileMarkdown(QStringLiteral("# Intro")).html;
    QCOMPARE(bodyOf(first), QStringLiteral("<h1 id=\"intro\">Intro</h1>\n"));
    // If the ids in use outlived a call, the second rendering would give "intro-1" and the strings
    // would differ.
    QCOMPARE(second, first);
}

void TestMarkdown::concurrentRenderingsAgree()
{
    // Twenty copies make each rendering long enough for the threads to overlap, and repeat the
    // headings and notes, so the id counters have work to do.
    const QByteArray script = QByteArray(kMixedScript).repeated(20);
    // Rendered before the threads start, so the reference comes from a single thread.
    const QByteArray expected = compileMarkdownUtf8(script);
    QVERIFY(expected.contains("<mark>welcome</mark>"));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop changes it while the threads run. Each
        // thread writes to its own element, so no lock is needed. The threads count mismatches
        // rather than use QCOMPARE, which would merely return from the lambda.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                if (compileMarkdownUtf8(script) != expected)
                    ++mismatches[t];
            }
        });
    }
    // The counters may be read only after the threads have been joined.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(mismatches, std::vector<int>(4, 0));
}

// What the phone remote shows: structure and styles, never a markup character.
void TestMarkdown::readsAsTheReaderSees_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("blocks");
    // The blocks are compared as compact JSON. QJsonObject keeps its keys sorted, so "styles"
    // comes before "text" whatever the order of insertion, and plain text has no "styles" key at
    // all.
    QTest::newRow("heading and emphasis") << "# Opening\nGood *evening*, **friends**."
                                          << QByteArray(
                                                 R"([{"kind":"h1","runs":[{"text":"Opening"}]},)"
                                                 R"({"kind":"p","runs":[{"text":"Good "},{"styles":["em"],"text":"evening"},{"text":", "},)"
                                                 R"({"styles":["strong"],"text":"friends"},{"text":"."}]}])");
    // A line break within a paragraph is a line break character in the run's text, not a new
    // block.
    QTest::newRow("typography and line breaks") << "### \"Hi\" -- there\n\nline one\nline two"
                                                << QByteArray(R"([{"kind":"h3","runs":[{"text":"“Hi” – there"}]},)"
                                                              R"({"kind":"p","runs":[{"text":"line one\nline two"}]}])");
    // Nested lists are flattened into a sequence of paragraphs that carry their depth and marker.
    // Numbering starts at the number the author typed, here 3.
    QTest::newRow("lists") << "- one\n- two\n  - deeper\n\n3. three\n4. four"
                           << QByteArray(R"([{"depth":1,"kind":"p","marker":"•","runs":[{"text":"one"}]},)"
                                         R"({"depth":1,"kind":"p","marker":"•","runs":[{"text":"two"}]},)"
                                         R"({"depth":2,"kind":"p","marker":"•","runs":[{"text":"deeper"}]},)"
                                         R"({"depth":1,"kind":"p","marker":"3.","runs":[{"text":"three"}]},)"
                                         R"({"depth":1,"kind":"p","marker":"4.","runs":[{"text":"four"}]}])");
    // A quotation adds one to the depth as a list does, and the quote flag tells the two apart.
    QTest::newRow("quotation") << "> said **so**"
                               << QByteArray(R"([{"depth":1,"kind":"p","quote":true,"runs":[{"text":"said "},)"
                                             R"({"styles":["strong"],"text":"so"}]}])");
    // Markdown signs in code stay as typed, since there they are content. The final line break of
    // the fenced block is dropped.
    QTest::newRow("code") << "Type `a<b` now\n\n```\n# not a heading\n**nor bold**\n```"
                          << QByteArray(R"([{"kind":"p","runs":[{"text":"Type "},{"styles":["code"],"text":"a<b"},{"text":" now"}]},)"
                                        R"({"kind":"pre","runs":[{"text":"# not a heading\n**nor bold**"}]}])");
    QTest::newRow("spans of the extensions")
        << "==hi== E=mc^2^ H~2~O ~~old~~"
        << QByteArray(R"([{"kind":"p","runs":[{"styles":["mark"],"text":"hi"},{"text":" E=mc"},{"styles":["sup"],"text":"2"},)"
                      R"({"text":" H"},{"styles":["sub"],"text":"2"},{"text":"O "},{"styles":["del"],"text":"old"}]}])");
    // A bold tag gives a style like its Markdown form. The span has no matching style, so its tags
    // and attribute go and its text joins the neighbouring run. The italic tag that is left open
    // reaches to the end of the paragraph.
    QTest::newRow("inline raw html") << "a <b>bold</b> <span onclick=\"steal()\">b</span> <i>open"
                                     << QByteArray(R"([{"kind":"p","runs":[{"text":"a "},{"styles":["strong"],"text":"bold"},)"
                                                   R"({"text":" b "},{"styles":["em"],"text":"open"}]}])");
    // In a raw block the tags give no styles, unlike the inline case above: the italic word is
    // plain text. Entities are decoded and a br element becomes a line break, while the script and
    // the comment yield no block.
    QTest::newRow("raw html blocks") << "<div onclick=\"alert(1)\">\nHello &amp; <i>bye</i>&#33;<br>Next\n</div>\n\n"
                                        "<script>\nalert(1)\n</script>\n\n<!-- a note -->\n\nafter"
                                     << QByteArray(R"([{"kind":"p","runs":[{"text":"Hello & bye!\nNext"}]},)"
                                                   R"({"kind":"p","runs":[{"text":"after"}]}])");
    // A rule is a block with empty runs. A table has no block of its own: each row becomes a
    // paragraph with its cells joined by a middle dot, and the delimiter row is left out.
    QTest::newRow("rule and table") << "a\n\n---\n\n| a | b |\n|---|---|\n| 1 | **2** |"
                                    << QByteArray(R"([{"kind":"p","runs":[{"text":"a"}]},{"kind":"hr","runs":[]},)"
                                                  R"({"kind":"p","runs":[{"text":"a · b"}]},)"
                                                  R"({"kind":"p","runs":[{"text":"1 · "},{"styles":["strong"],"text":"2"}]}])");
    // Links give their text and images their alternative text; the targets do not reach the
    // reader.
    QTest::newRow("links and images") << "[the site](https://example.org) ![a logo](logo.png) <https://x.org>"
                                      << QByteArray(R"([{"kind":"p","runs":[{"text":"the site a logo https://x.org"}]}])");
    QTest::newRow("empty") << QString() << QByteArray("[]");
}

void TestMarkdown::readsAsTheReaderSees()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, blocks);
    QString error = QStringLiteral("not cleared");
    // The error is cleared on success here too, which the preset text makes visible.
    const QByteArray read = QJsonDocument(readerBlocks(script, &error)).toJson(QJsonDocument::Compact);
    QCOMPARE(error, QString());
    QCOMPARE(read, blocks);
}

void TestMarkdown::sanitizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one-line script removed") << "before <script>alert(1)</script> after"
                                             << "before  after";
    // This function works on the script's source and removes an element only if it ends on the
    // line where it starts; the renderer handles the others, as the inert-HTML rows show.
    QTest::newRow("multi-line script kept") << "<script>\nalert(1)\n</script>"
                                            << "<script>\nalert(1)\n</script>";
    QTest::newRow("carriage return also ends the line") << "<script>a\r</script>"
                                                        << "<script>a\r</script>";
    QTest::newRow("mixed case") << "a<ScRiPt src=x>go()</sCrIpT>b"
                                << "ab";
    // The scheme and its colon are cut out and what follows stays, which leaves a link target
    // without a scheme.
    QTest::newRow("JavaScript: removed") << "[x](JavaScript:alert(1))"
                                         << "[x](alert(1))";
    QTest::newRow("every javascript: removed") << "javascript:a javascript:b"
                                               << "a b";
    QTest::newRow("surrounding white space kept") << "  \n\t<script>x</script>  \n\n"
                                                  << "  \n\t  \n\n";
    QTest::newRow("two elements on one line") << "<script>a</script> keep <script>b</script>"
                                              << " keep ";
    // The match ends at the first end tag. A match up to the last one would also remove the text
    // between two elements on one line, as in the row above.
    QTest::newRow("shortest match") << "<script>a</script>b</script>"
                                    << "b</script>";
    // The first tag has no end on its line and stays. The search must go on at the next line,
    // where a complete element is found and removed.
    QTest::newRow("unclosed line, closed next line") << "<script>a\n<script>b</script>c"
                                                     << "<script>a\nc";
    QTest::newRow("iframe removed") << "x<iframe src=\"y\"></iframe>z"
                                    << "xz";
    QTest::newRow("multi-line iframe kept") << "<iframe>\n</iframe>"
                                            << "<iframe>\n</iframe>";
    // U+017F, the long s, equals "s" when Unicode letter case is ignored, but HTML tag names
    // compare by ASCII. The text is not a script element and must be left alone.
    QTest::newRow("non-ASCII lookalike is not a tag")
        << QString::fromUtf8("<\u017fcript>x</\u017fcript>") << QString::fromUtf8("<\u017fcript>x</\u017fcript>");
    QTest::newRow("ordinary script text untouched") << "# Title\n\nJust *words*, a <b>tag</b> and scripture.\n"
                                                    << "# Title\n\nJust *words*, a <b>tag</b> and scripture.\n";
    QTest::newRow("empty") << ""
                           << "";
    // A needle's last character nearer the start than the needle is long: nothing to look back at
    QTest::newRow("colon near the start") << "a: b"
                                          << "a: b";
    QTest::newRow("colon alone") << ":"
                                 << ":";
    // Removing the inner text joins "java" and "script:" to a new match, so a single pass is not
    // enough.
    QTest::newRow("javascript: joined by a removal") << "[x](javajavascript:script:alert(1))"
                                                     << "[x](alert(1))";
    QTest::newRow("script joined by a removal") << "a<scr<script>x</script>ipt>go()</script>b"
                                                << "ab";
    // Here one kind of removal creates the other kind of match: without the inner address the rest
    // reads as a script element. Both removals have to be repeated until neither finds anything.
    QTest::newRow("script joined by a javascript: removal") << "<scrjavascript:ipt>go()</script>"
                                                            << "";
}

// Each pass undoes one level of nesting; a script nested deeper than the passes go still
// ends with no element and no "javascript:" left.
void TestMarkdown::deeplyNestedInjectionsEndWithoutAny()
{
    QString elements = QStringLiteral("<script>x</script>");
    QString addresses = QStringLiteral("javascript:");
    for (int depth = 0; depth < 5000; ++depth) {
        // Wraps the previous text so that it splits a new tag. With one level, removing the inner
        // element joins "<scr" and "ipt>" to a complete element, which has to be found in turn;
        // the next line does the same for addresses.
        elements = QStringLiteral("<scr") + elements + QStringLiteral("ipt>go()</script>");
        addresses = QStringLiteral("java") + addresses + QStringLiteral("script:");
    }
    // The line break keeps the two nests apart, because an element is matched within one line.
    const QString cleaned = sanitizeMarkdown(elements + QLatin1Char('\n') + addresses);
    QVERIFY(!cleaned.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    QVERIFY(!cleaned.contains(QLatin1String("javascript:"), Qt::CaseInsensitive));
    // Cleaning the result again must change nothing, which shows that no removal has left a new
    // match behind.
    QCOMPARE(sanitizeMarkdown(cleaned), cleaned);
}

void TestMarkdown::sanitizes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeMarkdown(text), expected);
}

QTEST_GUILESS_MAIN(TestMarkdown)
#include "test_markdown.moc"
