// SPDX-License-Identifier: MIT
// Our transcription of one WAV file against whisper.cpp's own command-line
// tool, same model, same audio, same thread count and decoding options.
// The model is synthetic with the sizes of the real "tiny" model (see
// tests/capture/TinyWhisperModel.h); the speech is made by espeak-ng.
//
//   bench_capture_whisper [--threads=N|auto] [google-benchmark flags]
//
// With --threads=auto (the default) our sides choose their threads as the
// app does for each recognition (the idle processors among those it may
// use, at most four) and the tool runs at its own default thread count;
// a run with the model loaded at one thread is the anchor for a busy
// machine (start `stress-ng --cpu N` on all cores first). With a number,
// every side runs at that many threads.
//
// Both sides are measured end to end (load the model, read the audio,
// transcribe): whisper-cli loads its model at every start, so ours does too,
// once in this process and once as a process of its own (this program run
// with --transcribe-once), so the two ratios to the tool are in process and
// whole process. The tool is found at the path of the whisper-cli target
// (build it first) or in QRV_WHISPER_CLI; without it only our side runs.
// The model's scripted decoder gives every window about sixty tokens with
// one temperature fallback, so the decoding loop is measured too.
//
// Every side is timed by the wall clock (the work runs on the engine's
// threads and in other processes, which the main thread's CPU time does not
// see), one whole run per repetition, eleven repetitions each, the
// repetitions of all sides run in random order so a change of the
// machine's load falls on all of them alike. The medians are reported, and
// at the end the ratios of our two sides to the tool. Both sides run on the
// cores this program may use (the tool and our process inherit them), so
// start it under taskset to place them.
#include "SpeechFixture.h"
#include "TinyWhisperModel.h"
#include "capture/LocalWhisperService.h"
#include "capture/WavSampleReader.h"
#include "capture/WhisperEngine.h"
#include "support/TestUtil.h"
#include "threads/ThreadBudget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int g_threads = 0; // 0: as the app chooses for each recognition

// The thread count of one recognition: the fixed one, or the app's choice,
// measured while the audio is read as the app measures it.
struct AudioAndThreads {
    qrv::WavSampleReader::Result audio;
    int threads = 1;
};

AudioAndThreads readAudioAndChooseThreads(const QString& speech)
{
    const qrv::threads::IdleProcessorSampler idle;
    AudioAndThreads out;
    out.audio = qrv::WavSampleReader::read(speech);
    out.threads = g_threads > 0 ? g_threads : idle.threadCount(qrv::LocalWhisperService::kMaxRecognitionThreads);
    return out;
}
QString g_model;
QString g_speech;

QString whisperCliPath()
{
    const QByteArray overridden = qgetenv("QRV_WHISPER_CLI");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
#ifdef QRV_WHISPER_CLI_PATH
    return QStringLiteral(QRV_WHISPER_CLI_PATH);
#else
    return {};
#endif
}

void BM_OurTranscription(benchmark::State& state)
{
    qrv::WhisperDecodingOptions options;
    options.language = QStringLiteral("en");
    for (auto _ : state) {
        QString error;
        const auto engine = qrv::WhisperEngine::load(g_model, &error);
        if (!engine) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const AudioAndThreads input = readAudioAndChooseThreads(g_speech);
        options.threadCount = input.threads;
        state.counters["threads"] = input.threads;
        const auto run = engine->transcribe(input.audio.samples, options, [] { return false; });
        if (run.outcome != qrv::WhisperEngine::Outcome::Done) {
            state.SkipWithError(run.error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(run.result.text);
    }
}

// Load, read, transcribe: what one run of the whole-process side does.
int transcribeOnce()
{
    qrv::WhisperDecodingOptions options;
    options.language = QStringLiteral("en");
    QString error;
    const auto engine = qrv::WhisperEngine::load(g_model, &error);
    if (!engine)
        return 1;
    const AudioAndThreads input = readAudioAndChooseThreads(g_speech);
    options.threadCount = input.threads;
    const auto run = engine->transcribe(input.audio.samples, options, [] { return false; });
    if (run.outcome != qrv::WhisperEngine::Outcome::Done)
        return 1;
    std::fputs(run.result.text.toUtf8().constData(), stdout);
    return 0;
}

void BM_OurTranscriptionAsProcess(benchmark::State& state)
{
    const QStringList args{
        QStringLiteral("--transcribe-once"),
        QStringLiteral("--threads=%1").arg(g_threads > 0 ? QString::number(g_threads) : QStringLiteral("auto")),
        QStringLiteral("--model=") + g_model, QStringLiteral("--speech=") + g_speech};
    for (auto _ : state) {
        QByteArray out;
        if (qrv::test::runProgram(QCoreApplication::applicationFilePath(), args, &out) != 0) {
            state.SkipWithError("the transcription process failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_OurTranscriptionWithLoadedModel(benchmark::State& state)
{
    QString error;
    const auto engine = qrv::WhisperEngine::load(g_model, &error);
    if (!engine) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    qrv::WhisperDecodingOptions options;
    options.language = QStringLiteral("en");
    for (auto _ : state) {
        const AudioAndThreads input = readAudioAndChooseThreads(g_speech);
        options.threadCount = input.threads;
        state.counters["threads"] = input.threads;
        const auto run = engine->transcribe(input.audio.samples, options, [] { return false; });
        benchmark::DoNotOptimize(run.result.text);
    }
}

// The anchor on a busy machine: the model loaded, one thread.
void BM_OneThreadWithLoadedModel(benchmark::State& state)
{
    QString error;
    const auto engine = qrv::WhisperEngine::load(g_model, &error);
    if (!engine) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    qrv::WhisperDecodingOptions options;
    options.language = QStringLiteral("en");
    options.threadCount = 1;
    for (auto _ : state) {
        const auto audio = qrv::WavSampleReader::read(g_speech);
        const auto run = engine->transcribe(audio.samples, options, [] { return false; });
        benchmark::DoNotOptimize(run.result.text);
    }
}

void BM_WhisperCli(benchmark::State& state)
{
    const QString cli = whisperCliPath();
    if (cli.isEmpty() || !QFileInfo(cli).isExecutable()) {
        state.SkipWithError("whisper-cli is not built (cmake --build build --target whisper-cli)");
        return;
    }
    // The options that match ours: greedy with five candidates on fallback,
    // temperature 0 stepping by 0.2, the same thresholds, timestamps on.
    QStringList args{QStringLiteral("-m"),   g_model,
                     QStringLiteral("-f"),   g_speech,
                     QStringLiteral("-l"),   QStringLiteral("en"),
                     QStringLiteral("-bs"),  QStringLiteral("1"),
                     QStringLiteral("-bo"),  QStringLiteral("5"),
                     QStringLiteral("-tp"),  QStringLiteral("0.0"),
                     QStringLiteral("-tpi"), QStringLiteral("0.2"),
                     QStringLiteral("-et"),  QStringLiteral("2.4"),
                     QStringLiteral("-lpt"), QStringLiteral("-1.0"),
                     QStringLiteral("-nth"), QStringLiteral("0.6"),
                     QStringLiteral("-np")};
    if (g_threads > 0)
        args << QStringLiteral("-t") << QString::number(g_threads); // else the tool's own default
    for (auto _ : state) {
        QByteArray out;
        if (qrv::test::runProgram(cli, args, &out) != 0) {
            state.SkipWithError("whisper-cli failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}

constexpr int kRepetitions = 11;

BENCHMARK(BM_OurTranscription)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_OurTranscriptionAsProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_WhisperCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_OurTranscriptionWithLoadedModel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_OneThreadWithLoadedModel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

// The console report, keeping each side's median wall time.
class MedianKeeper final : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal, as the library's own report.
    MedianKeeper() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void printRatio(const MedianKeeper& keeper, const char* ours, const char* what)
{
    const auto side = keeper.medians.find(ours);
    const auto tool = keeper.medians.find("BM_WhisperCli");
    if (side != keeper.medians.end() && tool != keeper.medians.end() && tool->second > 0) {
        if (g_threads > 0)
            std::printf("%s / whisper-cli at %d thread(s): %.3f\n", what, g_threads, side->second / tool->second);
        else
            std::printf("%s, threads as the app chooses / whisper-cli at its default threads: %.3f\n", what,
                        side->second / tool->second);
    }
}

void printLoadRatio(const MedianKeeper& keeper)
{
    const auto chosen = keeper.medians.find("BM_OurTranscriptionWithLoadedModel");
    const auto one = keeper.medians.find("BM_OneThreadWithLoadedModel");
    if (chosen != keeper.medians.end() && one != keeper.medians.end() && one->second > 0)
        std::printf("Loaded model, %s / one thread: %.3f\n",
                    g_threads > 0 ? "the fixed thread count" : "threads as the app chooses",
                    chosen->second / one->second);
}

} // namespace

int main(int argc, char** argv)
{
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            g_threads = std::strcmp(argv[i] + 10, "auto") == 0 ? 0 : std::max(1, std::atoi(argv[i] + 10));
        else if (std::strcmp(argv[i], "--transcribe-once") == 0)
            once = true;
        else if (std::strncmp(argv[i], "--model=", 8) == 0)
            g_model = QString::fromLocal8Bit(argv[i] + 8);
        else if (std::strncmp(argv[i], "--speech=", 9) == 0)
            g_speech = QString::fromLocal8Bit(argv[i] + 9);
    }
    QCoreApplication app(argc, argv);
    if (once)
        return transcribeOnce();
    QTemporaryDir dir;
    g_model = dir.filePath(QStringLiteral("ggml-tiny-synthetic.bin"));
    g_speech = dir.filePath(QStringLiteral("speech.wav"));
    if (!qrv::test::writeTinyWhisperModel(g_model.toStdString(), qrv::test::TinyWhisperDims::realisticTiny())
        || !qrv::test::writeSpeechWav(g_speech, QStringLiteral("Open the settings file in the project folder, then run "
                                                               "the build and send the result to the team.")))
        return 1;
    // The sides' repetitions in random order unless asked otherwise.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();
    printRatio(keeper, "BM_OurTranscription", "In process");
    printRatio(keeper, "BM_OurTranscriptionAsProcess", "As a process");
    printLoadRatio(keeper);
    return 0;
}
