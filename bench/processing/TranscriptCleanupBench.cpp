// SPDX-License-Identifier: MIT
// The clean-up a dictation goes through after recognition: exclusion rules,
// every term dictionary, and the markdown pass, on a 1,000-word mixed
// Russian and English dictation. Target: well under 1 ms on one core.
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

// About 100 words per block, ten blocks: Russian speech with English terms,
// spoken aliases, paths, commands and identifiers.
QString dictation()
{
    const QString block = QString::fromUtf8(
        "Слушай, открой файл src/components/Button.tsx и посмотри, почему useState вызывается дважды. "
        "Потом сделай пулл реквест в ветку feature/login-form и попроси клод код проверить его. "
        "Мы используем open ai и чат gpt, а ещё джемини для длинного контекстного окна. "
        "Запусти git commit -m fix и npm run build, а потом задеплой на стейджинг через докер композ. "
        "Check README.md and the .env file, then run the tests with pnpm test --watch. "
        "В продакшене упал эндпоинт /api/v1/users, посмотри логи в графана и сентри. "
        "Надо поправить fetchUserData() и max_retry_count в конфиге next config. "
        "Кстати, пиши в комментариях к коммиту, что именно поменялось, спасибо. ");
    QString text;
    for (int i = 0; i < 10; ++i)
        text += block;
    return text;
}

void BM_WordCount(benchmark::State& state)
{
    const QString text = dictation();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    state.counters["words"] = static_cast<double>(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}
BENCHMARK(BM_WordCount);

void BM_ExclusionRules(benchmark::State& state)
{
    const RulesFile rules;
    const QString text = dictation();
    for (auto _ : state)
        benchmark::DoNotOptimize(TranscriptionFilterStore::process(text, rules.path));
}
BENCHMARK(BM_ExclusionRules)->Unit(benchmark::kMicrosecond);

void BM_AllRussianDictionaries(benchmark::State& state)
{
    const QString text = dictation();
    const QStringList categories = allCategories();
    for (auto _ : state)
        benchmark::DoNotOptimize(DictionaryAliasNormalizer::apply(text, categories, RecognitionLanguage::russian));
}
BENCHMARK(BM_AllRussianDictionaries)->Unit(benchmark::kMicrosecond);

void BM_Markdown(benchmark::State& state)
{
    const QString text = dictation();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTechnicalFormatter::format(text));
}
BENCHMARK(BM_Markdown)->Unit(benchmark::kMicrosecond);

// The whole clean-up of one dictation, as the dictation pipeline runs it.
void BM_FullCleanup(benchmark::State& state)
{
    const RulesFile rules;
    const QString text = dictation();
    const QStringList categories = allCategories();
    for (auto _ : state) {
        const auto excluded = TranscriptionFilterStore::process(text, rules.path);
        const auto rewritten = DictionaryAliasNormalizer::apply(excluded.outputText, categories,
                                                                RecognitionLanguage::russian);
        benchmark::DoNotOptimize(MarkdownTechnicalFormatter::format(rewritten.text));
    }
}
BENCHMARK(BM_FullCleanup)->Unit(benchmark::kMicrosecond);

// Inputs on which nested identifier patterns backtrack exponentially: a run
// of capitals ending in a word character outside [A-Za-z0-9].
void BM_MarkdownBacktrackingHazards(benchmark::State& state)
{
    const QString capitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").repeated(2);
    const QString text = QStringLiteral("x") + capitals + QString::fromUtf8("ы ")
                         + QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEfGhIjKlMnOpQrStUvWxYz")
                         + QString::fromUtf8("é ") + QStringLiteral("a") + capitals + QStringLiteral("_ ")
                         + QStringLiteral("a/").repeated(40) + QString::fromUtf8("ы ")
                         + QStringLiteral("a.").repeated(60) + QString::fromUtf8("ы");
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTechnicalFormatter::format(text));
}
BENCHMARK(BM_MarkdownBacktrackingHazards)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
