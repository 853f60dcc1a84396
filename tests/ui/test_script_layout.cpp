/*
 * Checks how a script's HTML becomes laid-out blocks. adaptForRichText() rewrites the markup for
 * Qt's rich text, flattenDeepNesting() and splitLongBlock() bound its depth and length, and
 * BlockDocumentFactory builds the documents that are then measured. The hostile scripts take the
 * whole path, from compileMarkdown() through splitTopLevelBlocks() to layoutScript(), and
 * correspondingHeight() carries a position from one layout to another. A slot ending in _data
 * fills the table from which QTest runs the slot of the same name, once per row.
 */
#include "prompter/html_blocks.h"
#include "prompter/script_layout.h"
#include "markdown/markdown_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <sys/stat.h>

using namespace vellumora::ui;

// Lets the enum travel in a QTest column and come out again through QFETCH. The macro has to stand
// at global scope, with the enum's full name.
Q_DECLARE_METATYPE(vellumora::ui::BlockDecoration)

namespace {
// The spacing tests below write the font size of 20 straight into their bounds as one em, so a
// change to it here has to be made there too.
ScriptTextStyle style(const QString &alignment = QStringLiteral("center"))
{
    ScriptTextStyle style;
    style.fontSizePx = 20;
    style.lineHeight = 1.5;
    style.alignment = alignment;
    style.width = 600;
    return style;
}

// Asking for documentSize() makes Qt lay the whole document out, so the result is the height after
// wrapping at the style's width.
double heightOf(const QString &html, const ScriptTextStyle &textStyle = style())
{
    return BlockDocumentFactory(textStyle).build(adaptForRichText(html))->documentLayout()->documentSize().height();
}

// The words of some markup, as a reader sees them.
QString wordsOf(const QString &html)
{
    // A tag becomes a space rather than nothing, so "<li>one</li><li>two</li>" gives "one two" and
    // not "onetwo"; simplified() then folds runs of white space. The pattern is static because
    // this runs once for each piece of some very long scripts.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return QString(html).replace(tags, QStringLiteral(" ")).simplified();
}
} // namespace

class TestScriptLayout : public QObject
{
    Q_OBJECT
private slots:
    // Two layouts of one script in different sizes: the same place in the text maps across.
    void heightsMapBlockByBlock_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("expected");
        // Heights outside the blocks are mapped as well, not clamped to the ends: -10 gives -20
        // here, and 90 gives 180 in the last row although the second layout is only 160 high.
        QTest::newRow("above the script, scaled") << -10.0 << -20.0;
        QTest::newRow("a block's top") << 10.0 << 20.0;
        QTest::newRow("halfway into the first block") << 20.0 << 40.0;
        // The gap runs from 30 (10 + 20) to 40 in the first layout and from 60 to 80 in the
        // second. 35 lies halfway, hence 60 + 10 = 70.
        QTest::newRow("halfway through the gap") << 35.0 << 70.0;
        // 50 is 10 of 30 pixels into the block that starts at 40. The same third of 60 is 20,
        // which gives 80 + 20 = 100.
        QTest::newRow("a third into the second block, which grew more") << 50.0 << 100.0;
        QTest::newRow("the last block's bottom") << 70.0 << 140.0;
        QTest::newRow("below the script, scaled") << 90.0 << 180.0;
    }

    void heightsMapBlockByBlock()
    {
        QFETCH(double, y);
        QFETCH(double, expected);
        ScriptLayout from;
        // The numbers are top and height, and the flag marks a continuation. Both layouts have two
        // blocks with equal texts, which is what lets them be matched block by block.
        from.blocks = {{QString(), 10, 20, false}, {QString(), 40, 30, false}};
        from.height = 80;
        ScriptLayout to;
        to.blocks = {{QString(), 20, 40, false}, {QString(), 80, 60, false}};
        to.height = 160;
        QCOMPARE(correspondingHeight(from, to, y), expected);
    }

    // A layout still on its way, or another script, has other blocks: matched by proportion.
    void unlikeLayoutsMapByProportion()
    {
        ScriptLayout from;
        from.blocks = {{QString(), 10, 20, false}, {QString(), 40, 30, false}};
        from.height = 80;
        ScriptLayout to;
        // One block stands against two, so only the total heights count: 40 of 80 is half, and
        // half of 200 is 100.
        to.blocks = {{QString(), 0, 200, false}};
        to.height = 200;
        QCOMPARE(correspondingHeight(from, to, 40), 100.0);
        // A layout without blocks gives no proportion to scale by, so the height comes back as it
        // was.
        QCOMPARE(correspondingHeight(ScriptLayout{}, to, 40), 40.0);
    }

    void markupIsAdaptedForRichText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("adapted");
        QTest::addColumn<BlockDecoration>("decoration");
        QTest::newRow("struck") << "<p>a <del>b</del></p>"
                                << "<p>a <s>b</s></p>" << BlockDecoration::None;
        QTest::newRow("marked") << "<p><mark>m</mark></p>"
                                << "<p><span style=\"background-color:#ffeb3b; color:#000000;\">m</span></p>" << BlockDecoration::None;
        // Only the code element inside a pre goes; the pre keeps its attributes, as the next row
        // shows, and still marks the block as code.
        QTest::newRow("code block") << "<pre><code>x = 1\n</code></pre>"
                                    << "<pre>x = 1\n</pre>" << BlockDecoration::CodeBlock;
        QTest::newRow("code block with a language") << "<pre lang=\"py\"><code class=\"language-py\">x\n</code></pre>"
                                                    << "<pre lang=\"py\">x\n</pre>" << BlockDecoration::CodeBlock;
        QTest::newRow("inline code stays") << "<p><code>x</code></p>"
                                           << "<p><code>x</code></p>" << BlockDecoration::None;
        QTest::newRow("quote") << "<blockquote>\n<p>q</p>\n</blockquote>"
                               << "<blockquote>\n<p>q</p>\n</blockquote>" << BlockDecoration::Quote;
        QTest::newRow("table") << "<table>\n<tr><td>a</td></tr>\n</table>"
                               << "<table>\n<tr><td>a</td></tr>\n</table>" << BlockDecoration::Table;
        // The alternative text stands in for the picture, and the source is dropped from the
        // markup altogether, so nothing later can try to read it.
        QTest::newRow("image") << "<p>A <img src=\"/dev/zero\" alt=\"logo\" /> B</p>"
                               << "<p>A <span style=\"color:#8c8c8c;\">[logo]</span> B</p>" << BlockDecoration::None;
        // Without alternative text not even the brackets remain. The row also covers tag and
        // attribute names in capitals and single quotes around a value.
        QTest::newRow("image without text") << "<p><IMG SRC='x'>!</p>"
                                            << "<p>!</p>" << BlockDecoration::None;
        QTest::newRow("link") << "<LINK rel=\"stylesheet\" href='/etc/passwd'><p>linked</p>"
                              << "<p>linked</p>" << BlockDecoration::None;
        // The ">" inside the quoted value must not end the tag, and the text is escaped on its way
        // out, or it would come back as a real bold element.
        QTest::newRow("image text with markup") << "<p><img alt='<b>' src=x></p>"
                                                << "<p><span style=\"color:#8c8c8c;\">[&lt;b&gt;]</span></p>" << BlockDecoration::None;
    }

    void markupIsAdaptedForRichText()
    {
        QFETCH(QString, html);
        QFETCH(QString, adapted);
        QFETCH(BlockDecoration, decoration);
        QCOMPARE(adaptForRichText(html), adapted);
        // The decoration is read from the adapted markup, so adapting must leave the outer pre,
        // blockquote or table recognisable.
        QCOMPARE(decorationOf(adaptForRichText(html)), decoration);
    }

    // A script's raw HTML names files the display must never open: a pipe would stop it for
    // good, a device would fill the memory, any readable file would be shown.
    void theDisplayOpensNothingTheScriptNames()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        // Opening a pipe for reading waits for a writer, and none comes here. A breach of the rule
        // therefore shows as a test that hangs, not as a failed comparison.
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        // The pixels do not matter, only that the file is a picture that could be loaded. A null
        // resource at the end then means it was not fetched, rather than that there was nothing to
        // fetch.
        QImage(4, 4, QImage::Format_RGB32).save(picture);
        const QString pipeUrl = QUrl::fromLocalFile(QString::fromLocal8Bit(fifo)).toString();
        const QStringList blocks = {
            QStringLiteral("<table background=\"%1\"><tr><td background=\"%1\">cell</td></tr></table>").arg(pipeUrl),
            QStringLiteral("<p style=\"background-image: url(%1)\">styled</p>").arg(pipeUrl),
            QStringLiteral("<link rel=\"stylesheet\" href=\"%1\"><p>linked</p>").arg(pipeUrl),
            QStringLiteral("<p><img src=\"%1\" alt=\"shown\"></p>").arg(QUrl::fromLocalFile(picture).toString()),
        };
        const BlockDocumentFactory factory(style());
        for (const QString &block : blocks) {
            const auto document = factory.build(adaptForRichText(block));
            // The size is asked for to force the layout, so that files wanted only at that stage
            // would be opened here too.
            QVERIFY(document->documentLayout()->documentSize().height() > 0);
        }
        const auto shown = factory.build(adaptForRichText(blocks.last()));
        QCOMPARE(shown->toPlainText(), QStringLiteral("[shown]"));
        QVERIFY(shown->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
    }

    void deepNestingIsFlattened_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("levels");
        QTest::newRow("quotes") << "<blockquote>\n"
                                << "</blockquote>\n"
                                << 50000;
        QTest::newRow("lists") << "<ul>\n<li>\n"
                               << "</li>\n</ul>\n"
                               << 20000;
        QTest::newRow("shallow") << "<blockquote>\n"
                                 << "</blockquote>\n"
                                 << 5;
    }

    void deepNestingIsFlattened()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        QFETCH(int, levels);
        const QString html = open.repeated(levels) + QStringLiteral("<p>deep</p>\n") + close.repeated(levels);
        const QString flat = flattenDeepNesting(html);
        const int elementsPerLevel = int(open.count(QLatin1Char('<')));
        // The limit counts elements, not levels. A quote level opens one element and a list level
        // two (ul and li), so half as many list levels are kept.
        const int kept = std::min(levels, kMaxNestedElements / elementsPerLevel);
        // The outer levels stay as they were; the deeper ones leave only their line breaks.
        QVERIFY(flat.startsWith(open.repeated(kept) + (levels > kept ? QStringLiteral("\n") : QStringLiteral("<p>deep</p>"))));
        QVERIFY(flat.endsWith(close.repeated(kept)));
        // Each kept element has an opening and a closing tag, and the paragraph adds two more:
        // five quote levels give 2 * 5 * 1 + 2 = 12.
        QCOMPARE(flat.count(QLatin1Char('<')), 2 * kept * elementsPerLevel + 2);
        if (levels == kept)
            QCOMPARE(flat, html);
        // Built from the markup before flattening, so the ordinary path has to cope with the full
        // depth without a separate call to flattenDeepNesting().
        const auto document = BlockDocumentFactory(style()).build(adaptForRichText(html));
        QCOMPARE(document->toPlainText().trimmed(), QStringLiteral("deep"));
    }

    void aLongBlockIsCutIntoWholePieces_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("short enough") << "<p>a<br />\nb</p>" << 40 << QStringList{"<p>a<br />\nb</p>"};
        // The br goes because a new piece starts on a new line anyway; keeping it would add an
        // empty one. The line feed after it stays at the head of the next piece, where it counts
        // as white space.
        QTest::newRow("at line breaks, which the cut replaces")
            << "<p>the first line<br />\nthe second line<br />\nthe third line</p>" << 16
            << QStringList{"<p>the first line</p>", "<p>\nthe second line</p>", "<p>\nthe third line</p>"};
        // Each piece has to be complete markup by itself. What is open at a cut is closed from the
        // inside out and opened again in the same order, so "bold" keeps both its strong and its
        // em.
        QTest::newRow("open elements closed and opened again")
            << "<p><strong>bold line<br />\n<em>still bold</em> more</strong> plain</p>" << 20
            << QStringList{"<p><strong>bold line</strong></p>", "<p><strong>\n<em>still</em></strong></p>",
                           "<p><strong><em>bold</em></strong></p>", "<p><strong>more</strong> plain</p>"};
        QTest::newRow("between list items") << "<ul>\n<li>one</li>\n<li>two</li>\n<li>three</li>\n</ul>" << 20
                                            << QStringList{"<ul>\n<li>one</li>\n<li>two</li></ul>", "<ul>\n<li>three</li>\n</ul>"};
        // The numbers become text, counted on from the start value: 7, then 8. A second ol would
        // otherwise begin again at 1. Where the item holds a paragraph, the number goes inside it,
        // so that both share a line.
        QTest::newRow("an ordered list keeps its numbers")
            << "<ol start=\"7\">\n<li>one</li>\n<li>\n<p>two</p>\n</li>\n</ol>" << 40
            << QStringList{"<ol style=\"list-style-type: none;\">\n<li>7. one</li></ol>",
                           "<ol style=\"list-style-type: none;\">\n<li>\n<p>8. two</p>\n</li></ol>"};
        QTest::newRow("code at its line ends") << "<pre>line one\nline two\nline three\n</pre>" << 12
                                               << QStringList{"<pre>line one</pre>", "<pre>line two</pre>", "<pre>line three</pre>"};
        // The second piece has 11 letters and spaces against a limit of 10: the limit steers where
        // cuts are made and is not a hard cap on a piece.
        QTest::newRow("at spaces when nothing better comes")
            << "<p>alpha beta gamma delta</p>" << 10 << QStringList{"<p>alpha beta</p>", "<p>gamma delta</p>"};
        // The first two pieces reach 12 characters with their opening p, twice the limit of 6
        // ("<p>" and nine more). The entity &amp; is five of those nine in the second piece and is
        // never cut through.
        QTest::newRow("one long word anywhere but in a character")
            << "<p>abcdefghij&amp;klmnopqrst</p>" << 6 << QStringList{"<p>abcdefghi</p>", "<p>j&amp;klm</p>", "<p>nopqrst</p>"};
    }

    void aLongBlockIsCutIntoWholePieces()
    {
        QFETCH(QString, block);
        QFETCH(int, maxChars);
        QFETCH(QStringList, pieces);
        QCOMPARE(splitLongBlock(block, maxChars), pieces);
        // Numbers written as text are not numbered once more.
        if (pieces.size() > 1 && block.startsWith(QLatin1String("<ol"))) {
            const auto document = BlockDocumentFactory(style()).build(pieces.last());
            QTextCursor cursor(document.get());
            // The end of the document lies in the last list item, so currentList() finds the list
            // of the last piece.
            cursor.movePosition(QTextCursor::End);
            QVERIFY(cursor.currentList());
            // Qt's rich text reads "list-style-type: none" as ListStyleUndefined, which draws no
            // marker beside the number already in the text.
            QCOMPARE(cursor.currentList()->format().style(), QTextListFormat::ListStyleUndefined);
        }
    }

    // Scripts made to be slow to lay out: every one shows its first screen from pieces of a
    // bounded length, so no single piece can hold up the layout or the view for long.
    void hostileScriptsLayOutInBoundedPieces_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("words");
        QTest::newRow("one paragraph of lines") << QStringLiteral("A line of the script.\n").repeated(4000) << "A line of the script.";
        QTest::newRow("one long line") << QStringLiteral("word ").repeated(40000) << "word";
        QTest::newRow("one long word") << QStringLiteral("x").repeated(100000) << "x";
        // These openers are never closed, so the asterisks stay ordinary text and belong to the
        // words looked for.
        QTest::newRow("emphasis openers") << QStringLiteral("*a ").repeated(20000) << "*a";
        QTest::newRow("nested quotes") << QStringLiteral("> ").repeated(5000) + QStringLiteral("deep") << "deep";
        QTest::newRow("nested inline lists") << QStringLiteral("- ").repeated(5000) + QStringLiteral("deep") << "deep";
        QTest::newRow("a long list") << QStringLiteral("- item\n").repeated(20000) << "item";
        QTest::newRow("a long numbered list") << QStringLiteral("1. item\n").repeated(10000) << "item";
        QTest::newRow("a long code block") << "```\n" + QStringLiteral("code line\n").repeated(10000) + "```\n"
                                           << "code line";
        QTest::newRow("one item of many lines") << "- " + QStringLiteral("line\n  ").repeated(20000) << "line";
        QTest::newRow("raw emphasis around everything") << "<b>" + QStringLiteral("bold\n").repeated(20000) + "</b>"
                                                        << "bold";
    }

    void hostileScriptsLayOutInBoundedPieces()
    {
        QFETCH(QString, script);
        QFETCH(QString, words);
        const QString html = compileMarkdown(script).html;
        int firstParts = 0;
        // The callback hands over the first part as soon as it fills the 600 pixels of the view,
        // while the rest is still to be laid out.
        const ScriptLayout layout = layoutScript(splitTopLevelBlocks(html), style(), 600, [&](const ScriptLayout &first) {
            ++firstParts;
            // A failing QVERIFY returns from the callback alone: the failure is recorded, but the
            // layout and the checks after it still run.
            QVERIFY(first.height >= 600);
            QVERIFY(!first.complete);
        });
        QVERIFY(layout.complete);
        // A script shorter than the view has no separate first part, so the callback is then
        // expected not to run at all.
        QCOMPARE(firstParts, layout.height >= 600 ? 1 : 0);
        double bottom = 0;
        for (const LaidOutBlock &block : layout.blocks) {
            // The bound is looser than the limit itself because a cut may wait for a good place
            // and each piece repeats the tags that were open.
            QVERIFY2(block.richText.size() <= 3 * kMaxBlockChars, qPrintable(QString::number(block.richText.size())));
            QVERIFY(block.height > 0);
            QVERIFY(block.top >= bottom);
            // A piece of a cut block follows the one before it without a gap.
            if (block.continuation)
                QCOMPARE(block.top, bottom);
            bottom = block.top + block.height;
        }
        QVERIFY(layout.height >= bottom);
        // Nothing is lost in the cuts: every piece holds whole words of the script.
        const QString shown = wordsOf(layout.blocks.front().richText);
        // The four extra characters leave room for a list number in front: "1. item" has its word
        // at offset 3, within the first 4 + 4 characters.
        QVERIFY2(shown.left(words.size() + 4).contains(words), qPrintable(shown.left(80)));
        qsizetype wordsShown = 0;
        for (const LaidOutBlock &block : layout.blocks)
            wordsShown += wordsOf(block.richText).count(words);
        // Counting catches both lost text and words cut in two: "wo" and "rd" in separate pieces
        // would make the sum smaller than the count in the whole.
        QCOMPARE(wordsShown, wordsOf(html).count(words));
    }

    void struckTextIsDrawnCrossedOut()
    {
        const auto document = BlockDocumentFactory(style()).build(adaptForRichText(QStringLiteral("<p>a <del>gone</del></p>")));
        QTextCursor cursor(document.get());
        // charFormat() describes the character before the cursor. In "a gone" position 4 follows
        // the "o", well inside the struck word.
        cursor.setPosition(4);
        QVERIFY(cursor.charFormat().fontStrikeOut());
    }

    // The background of a code block reaches one em past its first and last lines.
    void aCodeBlockHasRoomInsideItsBackground()
    {
        const double lines = heightOf(QStringLiteral("<p>one<br>two</p>"));
        const double block = heightOf(QStringLiteral("<pre><code>one\ntwo</code></pre>"));
        // Both samples have two lines, so the difference is the room around them: one em of 20
        // above and one below, less a pixel for rounding.
        QVERIFY2(block >= lines + 2 * 20 - 1, qPrintable(QStringLiteral("%1 against %2").arg(block).arg(lines)));
    }

    void aTableStandsWhereTheTextDoes_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<int>("expected");
        QTest::newRow("centre") << "center" << int(Qt::AlignHCenter);
        QTest::newRow("left") << "left" << int(Qt::AlignLeft);
        QTest::newRow("right") << "right" << int(Qt::AlignRight);
    }

    void aTableStandsWhereTheTextDoes()
    {
        QFETCH(QString, alignment);
        QFETCH(int, expected);
        const auto document = BlockDocumentFactory(style(alignment))
                                  .build(QStringLiteral("<table><tr><th>Cue</th><th>Time</th></tr><tr><td>a</td><td>b</td></tr></table>"));
        QTextTable *table = nullptr;
        // Keeps the first table among the direct children of the root frame and passes over frames
        // of other kinds.
        for (QTextFrame *frame : document->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable *>(frame);
        QVERIFY(table);
        QCOMPARE(int(table->format().alignment() & Qt::AlignHorizontal_Mask), expected);
        // Columns keep apart: each cell has room on both sides.
        QVERIFY(table->cellAt(1, 0).format().toTableCellFormat().rightPadding() >= 0.3 * 20);
        // The two cells are neighbours in the second row, and the sides checked are those that
        // face each other. 0.3 em of 20 is 6 pixels on each.
        QVERIFY(table->cellAt(1, 1).format().toTableCellFormat().leftPadding() >= 0.3 * 20);
    }

    void quotedTextStartsPastItsRule()
    {
        // Aligned left, so that any distance from the edge comes from margins and indents and not
        // from centring.
        const auto document = BlockDocumentFactory(style(QStringLiteral("left")))
                                  .build(adaptForRichText(QStringLiteral("<blockquote>\n<p>quoted</p>\n</blockquote>")));
        const QTextBlock block = document->firstBlock();
        const QRectF line = document->documentLayout()->blockBoundingRect(block);
        // The block's own margin and its indent steps both move the text; a step is as wide as the
        // document's indentWidth().
        const double indent = block.blockFormat().leftMargin() + block.blockFormat().indent() * document->indentWidth();
        // The text must clear the rule by one em of 20 pixels, with half a pixel allowed for
        // rounding.
        QVERIFY2(line.left() + indent >= kQuoteRuleWidth + 20 - 0.5, qPrintable(QString::number(line.left() + indent)));
    }
};

// Text layout needs fonts, so this test runs with a GUI application object. The .moc file is
// included because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestScriptLayout)
#include "test_script_layout.moc"
