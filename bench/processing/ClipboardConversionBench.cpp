// SPDX-License-Identifier: MIT
// Clipboard conversions on large and hostile input: they run on the main
// thread while the user dictates, so they must stay linear.
#include "processing/ClipboardHTMLMarkdownConverter.h"
#include "processing/MarkdownClipboardWriter.h"

#include <benchmark/benchmark.h>

namespace {

QString browserPage(int paragraphs)
{
    QString html = QStringLiteral("<html><head><style>p{margin:0}</style></head><body><!--StartFragment-->");
    for (int i = 0; i < paragraphs; ++i) {
        html += QStringLiteral("<p>Paragraph %1 with <b>bold</b>, <code>code()</code> and &amp; entities &#1055;.</p>"
                               "<ul><li>one</li><li>two <span class=\"x\">span</span></li></ul>")
                    .arg(i);
    }
    return html
           + QStringLiteral(
               "<pre><code class=\"language-js\">let a = 1;\n</code></pre><!--EndFragment--></body></html>");
}

void BM_HtmlToMarkdown_BrowserPage(benchmark::State& state)
{
    const QString html = browserPage(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qrv::ClipboardHTMLMarkdownConverter::markdown(html));
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(BM_HtmlToMarkdown_BrowserPage)->Arg(100)->Arg(1000);

// Code pasted as text: many "<" and no ">".
void BM_HtmlToMarkdown_UnclosedAngles(benchmark::State& state)
{
    const QString html = QStringLiteral("if (a < b && c < d) ").repeated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qrv::ClipboardHTMLMarkdownConverter::markdown(html));
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(BM_HtmlToMarkdown_UnclosedAngles)->Arg(1000)->Arg(10000);

// Openings of hidden elements that are never closed.
void BM_HtmlToMarkdown_UnclosedStyles(benchmark::State& state)
{
    const QString html = QStringLiteral("<style>x ").repeated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qrv::ClipboardHTMLMarkdownConverter::markdown(html));
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(BM_HtmlToMarkdown_UnclosedStyles)->Arg(1000)->Arg(10000);

QString dictatedMarkdown(int blocks)
{
    return QStringLiteral("Run `make release` then check the logs.\n- item one\n  - nested `x`\n1. first\n"
                          "> quoted line\n```\ncode block\n```\nПривет, мир 🚀\n\n")
        .repeated(blocks);
}

void BM_MarkdownToHtmlDocument(benchmark::State& state)
{
    const QString text = dictatedMarkdown(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qrv::MarkdownClipboardWriter::htmlDocument(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_MarkdownToHtmlDocument)->Arg(10)->Arg(1000);

void BM_MarkdownToRtf(benchmark::State& state)
{
    const QString text = dictatedMarkdown(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qrv::MarkdownClipboardWriter::richText(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_MarkdownToRtf)->Arg(10)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
