// SPDX-License-Identifier: MIT
// What a recording costs the whole process, as a share of one core: the main
// view records from a PulseAudio pipe source fed with speech at its real pace
// (espeak-ng, looped), once with the main window shown and once with it
// hidden, for 10 s each, and once shown with reduced motion (the bars jump
// to their levels instead of easing). The process's CPU time (all threads: the GUI, the
// sound server's client thread, the recorder) is read before and after; the
// thread that feeds the pipe is timed on its own and left out.
//
// Run under tests/support/with-services --x11 --pulse (an X display and a
// sound server of its own).
#include "platform/PlatformFactory.h"
#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/StateArea.h"
#include "tests/capture/PipeSource.h"
#include "tests/mainview/MainViewFixture.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Writes speech into the pipe source at its real pace, 0.1 s at a time, until
// stopped; keeps its own CPU time.
class SpeechFeeder {
public:
    SpeechFeeder(test::PipeSource& source, std::vector<std::int16_t> speech)
        : m_source(source), m_speech(std::move(speech)), m_thread([this] { run(); })
    {}
    ~SpeechFeeder()
    {
        m_stop = true;
        m_thread.join();
    }
    SpeechFeeder(const SpeechFeeder&) = delete;
    SpeechFeeder& operator=(const SpeechFeeder&) = delete;
    double cpuSeconds() const { return m_cpu.load(); }
    // The sound server stopped taking the speech (the figure would be of a
    // silent recording).
    bool writeFailed() const { return m_writeFailed.load(); }

private:
    void run()
    {
        constexpr std::size_t kChunk = 1600; // 0.1 s at 16 kHz
        auto next = std::chrono::steady_clock::now();
        std::size_t at = 0;
        while (!m_stop) {
            std::vector<std::int16_t> chunk(kChunk);
            for (std::size_t i = 0; i < kChunk; ++i)
                chunk[i] = m_speech[(at + i) % m_speech.size()];
            at = (at + kChunk) % m_speech.size();
            if (!m_source.write(chunk)) {
                m_writeFailed = true;
                return;
            }
            m_cpu = threadCpuSeconds();
            next += 100ms;
            std::this_thread::sleep_until(next);
        }
    }

    test::PipeSource& m_source;
    std::vector<std::int16_t> m_speech;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_cpu{0.0};
    std::atomic<bool> m_writeFailed{false};
    std::thread m_thread;
};

void runFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

enum class Window { shown, hidden };
enum class Motion { full, reduced };

void RecordingCpuShare(benchmark::State& state, Window window, Motion moving)
{
    test::PipeSource source(QStringLiteral("qrv_bench_mic"));
    if (!source.isLoaded()) {
        state.SkipWithError("no PulseAudio pipe source (run under with-services --x11 --pulse)");
        return;
    }
    std::vector<std::int16_t> speech = test::speechSamples(
        QStringLiteral("en"), QStringLiteral("Open the project settings, run the tests and push the branch"));
    if (speech.empty()) {
        state.SkipWithError("espeak-ng made no speech");
        return;
    }
    test::MainViewFixture fixture;
    motion::setReduced(moving == Motion::reduced); // full: as a user sees the app
    fixture.useAudioBackend(PlatformFactory::createAudioSourceBackend());
    fixture.settings->setSelectedMicrophoneUID(source.name());
    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenMainOnboarding"), true);
    fixture.installModel();
    QCursor::setPos(0, 0);
    fixture.makeView();
    fixture.view->show();
    test::waitUntil([&] { return fixture.view->isVisible(); });
    SpeechFeeder feeder(source, std::move(speech));
    fixture.vm->startRecording();
    test::waitUntil([&] { return fixture.vm->state().isRecording(); });
    if (window == Window::hidden)
        fixture.view->hide();
    runFor(1s); // settle: the first levels, the window's first paints

    for (auto _ : state) {
        const double feederBefore = feeder.cpuSeconds();
        const double before = processCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        runFor(10s);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double used = processCpuSeconds() - before - (feeder.cpuSeconds() - feederBefore);
        state.counters["corePercent"] = 100.0 * used / wall;
    }
    if (feeder.writeFailed())
        state.SkipWithError("the sound server stopped taking the speech");
    const bool stillRecording = fixture.vm->state().isRecording();
    fixture.vm->cancelRecording();
    if (!stillRecording)
        state.SkipWithError("the recording ended early");
}

} // namespace

BENCHMARK_CAPTURE(RecordingCpuShare, windowShown, Window::shown, Motion::full)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RecordingCpuShare, windowHidden, Window::hidden, Motion::full)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// For comparison: no eased bars, the dot still pulsing.
BENCHMARK_CAPTURE(RecordingCpuShare, windowShownReducedMotion, Window::shown, Motion::reduced)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvellantis"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
