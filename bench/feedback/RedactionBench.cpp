// SPDX-License-Identifier: MIT
// Redaction of the text attached to a problem report, on logs of growing
// size in which every fourth record holds a key broken over lines (inside a
// JSON string, after a bare prefix, in three pieces). The time grows
// linearly with the text: the reported complexity is O(N) in its length.
// The diagnostics log is cut to 256 KiB past 1 MiB; the largest size here
// is 1 MiB.
#include "feedback/FeedbackRedaction.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

QString logOf(qsizetype bytes)
{
    const QString records[] = {
        QStringLiteral("{\"level\":\"warn\",\"msg\":\"retry with sk-proj-Qz7Xw2Lp9Rt4\nVb6Nm8Kj3Hg5Fd1Sa0Ye\","
                       "\"errorCode\":1}\n"),
        QStringLiteral("{\"level\":\"info\",\"action\":\"Dictation.Started\",\"engine\":\"local\"}\n"),
        QStringLiteral("2026-03-14T09:26:53Z [qrv.openai] request with sk-\nQz7Xw2Lp9Rt4Vb6N\nm8Kj3\n"),
        QStringLiteral("Recording started after 2 s, file /home/ann/take.wav, mail boss@corp.example\n"),
    };
    QString text;
    text.reserve(bytes + 256);
    for (int i = 0; text.size() < bytes; ++i)
        text += records[i % 4];
    return text;
}

void BM_RedactLog(benchmark::State& state)
{
    const qrv::FeedbackRedaction redaction(QStringLiteral("sk-proj-StoredKey0123456789abcdef"),
                                           QStringLiteral("me@example.org"), QStringLiteral("/home/ann"));
    const QString text = logOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(redaction.redact(text));
    state.SetComplexityN(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_RedactLog)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
