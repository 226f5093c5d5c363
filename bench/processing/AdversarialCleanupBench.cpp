// SPDX-License-Identifier: MIT
// The clean-up stages on texts shaped to make a scan quadratic, or slow on
// every character, each about 100,000 characters long. Target: every one
// under 10 ms on one core, so no dictation, however odd, holds the paste up
// noticeably.
#include "CleanupBenchFixtures.h"
#include "processing/DictionaryAliasNormalizer.h"
#include "processing/MarkdownTechnicalFormatter.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using qrv::DictionaryAliasNormalizer;
using qrv::MarkdownTechnicalFormatter;
using qrv::RecognitionLanguage;
using qrv::TranscriptionFilterStore;
using qrv::bench::allCategories;
using qrv::bench::RulesFile;

constexpr qsizetype kLength = 100'000;

// `piece` repeated to about kLength characters, then `tail`.
QString shaped(const char* piece, const char* tail)
{
    const QString p = QString::fromUtf8(piece);
    return p.repeated(static_cast<int>(kLength / p.size())) + QString::fromUtf8(tail);
}

// Thirty runs of `piece` in one text, each followed by `tail` and a space.
QString manyRuns(const char* piece, const char* tail)
{
    const QString p = QString::fromUtf8(piece);
    const QString run = p.repeated(static_cast<int>(kLength / 30 / p.size())) + QString::fromUtf8(tail)
                        + QLatin1Char(' ');
    return run.repeated(30);
}

QString input(int shape)
{
    switch (shape) {
    case 0:
        return shaped("a.", "aы"); // no extension, then a Cyrillic letter
    case 1:
        return manyRuns("a.", "aы");
    case 2:
        return shaped("a.", "a"); // no extension at the end of the text
    case 3:
        return shaped("a-", "a/ы"); // a slash with nothing path-like after it
    case 4:
        return manyRuns("a-", "a/ы");
    case 5:
        return shaped("a/", "aы"); // many steps, then a Cyrillic letter
    case 6:
        return shaped("..a", "ы"); // dotfile-like starts
    case 7:
        return shaped("user@example.com notes.md ", "");
    case 8:
        return QStringLiteral("x") + QString(kLength, QLatin1Char(' ')) + QStringLiteral("y");
    case 9:
        return shaped("aB", "ы"); // one long identifier-like word
    case 10:
        return shaped("git ", ""); // command words back to back
    case 11:
        return shaped("ветка ", ""); // branch words back to back
    case 12:
        return shaped("https://a.b/", " x.md"); // one address
    case 13:
        return shaped("a", " @"); // letters, then a lone at sign
    case 14:
        return shaped("a", " ://"); // letters, then a lone scheme separator
    case 15:
        return manyRuns("a", " user@example.com"); // 30 letter runs, each before an address
    case 16:
        return manyRuns("a", " https://example.com/notes.md"); // likewise, web addresses
    case 17:
        return shaped("d.", "ы"); // every letter may begin a fixed name ("docker-compose.yml")
    case 18:
        return shaped(".a/", "ы"); // a dotfile in every step of one path
    case 19:
        return shaped("./", "ы"); // prefixes of a relative path back to back
    case 20:
        return shaped("Ab", "Cы"); // one long UpperCamel word
    case 21:
        return shaped("a_", "ы"); // one long snake case word
    case 22:
        return shaped("Dockerfile.", "ы"); // fixed names back to back
    case 23:
        return shaped("x.md ", ""); // one file name after another
    case 24:
        return shaped("a/b ", ""); // one path after another
    case 25:
        return shaped("aB ", ""); // one identifier after another
    case 26:
        return shaped("a`", ""); // a backtick after every letter
    default:
        return {};
    }
}

const char* const kShapeNames[] = {
    "dots, Cyrillic end",
    "30 dot runs",
    "dots, no extension",
    "dashes, slash, Cyrillic",
    "30 dash runs",
    "slashes, Cyrillic end",
    "dotfile-like",
    "address and file name",
    "spaces",
    "camel case run",
    "command words",
    "branch words",
    "address run",
    "letters, lone @",
    "letters, lone ://",
    "30 letter runs, e-mail",
    "30 letter runs, web",
    "fixed-name letters",
    "dotfile steps",
    "dot-slash prefixes",
    "UpperCamel run",
    "snake case run",
    "fixed names",
    "many file names",
    "many paths",
    "many identifiers",
    "many backticks",
};
constexpr int kShapes = 27;

void BM_AdversarialMarkdown(benchmark::State& state)
{
    const QString text = input(static_cast<int>(state.range(0)));
    state.SetLabel(kShapeNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTechnicalFormatter::format(text));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AdversarialMarkdown)->DenseRange(0, kShapes - 1)->Unit(benchmark::kMillisecond);

void BM_AdversarialDictionaries(benchmark::State& state)
{
    const QString text = input(static_cast<int>(state.range(0)));
    const QStringList categories = allCategories();
    state.SetLabel(kShapeNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(DictionaryAliasNormalizer::apply(text, categories, RecognitionLanguage::russian));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AdversarialDictionaries)->DenseRange(0, kShapes - 1)->Unit(benchmark::kMillisecond);

void BM_AdversarialExclusionRules(benchmark::State& state)
{
    const RulesFile rules;
    const QString text = input(static_cast<int>(state.range(0)));
    state.SetLabel(kShapeNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(TranscriptionFilterStore::process(text, rules.path));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AdversarialExclusionRules)->DenseRange(0, kShapes - 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
