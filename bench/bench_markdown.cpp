// Throughput of the script renderer on a ~1 MB script that uses every feature, next to
// plain cmark-gfm with the same options and core extensions (the floor for our work).
//
//   bench_markdown --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "markdown/markdown_renderer.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <string>

namespace {

// One section of a script; `n` varies the text so that ids, footnote labels and lines
// differ from section to section.
void appendSection(std::string &script, int n)
{
    const std::string k = std::to_string(n);
    script += "# Guión de ejemplo " + k + "\n\n";
    script += "## Intro\n\n"; // repeated in every section: duplicate ids
    script += "Good evening, and *welcome* to the **show** number " + k
              + ". Tonight we talk about \"water\" -- H~2~O -- and E=mc^2^...\n"
                "Remember the ==key point== and the *==nested mark==* here (c) 2024, "
                "Acme(tm) (r) +-5 degrees?.... Really!!!! Yes,, really.\n"
                "The old plan is ~~gone~~, see www.example.com/show/"
              + k + " or https://example.org/a?b=" + k + " for notes[^n" + k + "].\n\n";
    script += "> A quote with `code (c) -- \"kept\"` and <b>raw</b> <span class=\"cue\">HTML</span>.\n"
              "> Second line of the quote, twice referenced[^n"
              + k + "].\n\n";
    script += "- first point with ^sup^ and ~sub~\n- second point -- with a dash\n"
              "- third point: [a link](https://example.com/"
              + k + " \"title\")\n\n";
    script += "1. one\n2. two\n3. three ~~struck~~ and ==marked==\n\n";
    script += "| Cue | Time | Note |\n|:----|:----:|-----:|\n";
    for (int row = 0; row < 4; ++row) {
        script += "| Scene " + std::to_string(row) + " | 0" + std::to_string(row) + ":30 | *calm* ==go== H~2~O |\n";
    }
    script += "\n```text\nfenced (c) \"code\" -- ... stays\nsecond line\n```\n\n";
    script += "Text without closers: ==open, ^up, ~down and **half.\n"
              "<div class=\"note\">A raw HTML block (tm)</div>\n\n";
    script += "[^n" + k + "]: The footnote for section " + k + " (c).\n\n";
    script += "---\n\n";
}

// Appends whole sections until the target is reached, so the result may exceed targetBytes by up
// to one section and never ends in the middle of one. A target of 0 gives an empty script.
std::string makeScript(size_t targetBytes)
{
    std::string script;
    // The extra 4096 bytes leave room for the section that crosses the target, so the string need
    // not reallocate at the end.
    script.reserve(targetBytes + 4096);
    for (int n = 0; script.size() < targetBytes; ++n)
        appendSection(script, n);
    return script;
}

// The text is built on the first call and then shared, so all three benchmarks read identical
// input and none pays for building it inside its timed loop.
const std::string &script()
{
    static const std::string text = makeScript(1024 * 1024);
    return text;
}

void BM_CompileMarkdownUtf8(benchmark::State &state)
{
    const std::string &text = script();
    // The view owns nothing; it stays valid because the script is a static that lives until the
    // program exits.
    const QByteArrayView input(text.data(), qsizetype(text.size()));
    for (auto _ : state) {
        QString error;
        QByteArray html = vellumora::ui::compileMarkdownUtf8(input, &error);
        // Handing the pointer to the benchmark library keeps the compiler from discarding a result
        // that is otherwise unused.
        benchmark::DoNotOptimize(html.data());
        if (!error.isEmpty())
            state.SkipWithError("rendering failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_CompileMarkdown(benchmark::State &state)
{
    // The conversion to UTF-16 happens once, ahead of the timed loop, so only the renderer's own
    // work is measured.
    const QString text = QString::fromStdString(script());
    // Throughput is counted in UTF-8 bytes, as in the other two benchmarks. The QString length
    // would give a smaller figure, since the ó in each heading is two bytes but one UTF-16 unit.
    const int64_t bytes = int64_t(script().size());
    for (auto _ : state) {
        vellumora::ui::MarkdownOutput output = vellumora::ui::compileMarkdown(text);
        benchmark::DoNotOptimize(output.html.data());
        if (!output.error.isEmpty())
            state.SkipWithError("rendering failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_CmarkGfmAlone(benchmark::State &state)
{
    const std::string &text = script();
    cmark_gfm_core_extensions_ensure_registered();
    const int options = CMARK_OPT_UNSAFE | CMARK_OPT_SMART | CMARK_OPT_HARDBREAKS | CMARK_OPT_FOOTNOTES
                        | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;
    for (auto _ : state) {
        cmark_parser *parser = cmark_parser_new(options);
        for (const char *name : {"table", "strikethrough", "autolink"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node *document = cmark_parser_finish(parser);
        char *html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
        benchmark::DoNotOptimize(html);
        cmark_get_default_mem_allocator()->free(html);
        cmark_node_free(document);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_CompileMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMarkdownUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkGfmAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
