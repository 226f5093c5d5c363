// SPDX-License-Identifier: MIT
// The time a keystroke takes in the feedback form's message field with the
// diagnostics log attached: from the key pressed on the X server (XTest) to
// the character in the field, with a log of 1 MiB and of 16 MiB, on a quiet
// machine and on a busy one (a spinning thread on every processor), with the
// log still or gaining a line every 30 ms (which the preview follows). One
// iteration is one key; the figure is the time per key, and keysOver50ms
// counts the keys that took longer, slowestKeyMs is the slowest. Run it under
// tests/support/with-services --x11 (a display, a temporary home).
#include "core/DiagnosticLog.h"
#include "feedback/FeedbackFormFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <benchmark/benchmark.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "support/XTestKeyboard.h"

using namespace qrv;

namespace {

// Appends a log line every 30 ms on a thread of its own while it lives, as
// a part of the app that keeps failing would.
class LogGrowth {
public:
    explicit LogGrowth(const QString& path)
    {
        m_thread = std::thread([this, path] {
            QFile log(path);
            if (!log.open(QIODevice::Append | QIODevice::Unbuffered))
                return;
            for (int i = 0; !m_stop.load(std::memory_order_relaxed); ++i) {
                log.write("{\"level\":\"error\",\"action\":\"growing." + QByteArray::number(i) + "\"}\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
    }
    ~LogGrowth()
    {
        m_stop = true;
        m_thread.join();
    }
    LogGrowth(const LogGrowth&) = delete;
    LogGrowth& operator=(const LogGrowth&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Keeps every processor busy while it lives.
class CpuLoad {
public:
    CpuLoad()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void KeystrokeWithLogAttached(benchmark::State& state)
{
    const QString path = *DiagnosticLog::logFileURL();
    {
        QFile log(path);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("the log cannot be written");
            return;
        }
        log.write(test::logOfSize(state.range(0), "sk-proj-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye"));
    }
    test::FeedbackFormFixture fixture;
    // The preview follows the log on Qt's own timers, as in the app.
    fixture.realTimers = true;
    FeedbackForm& form = fixture.open(FeedbackInitialContext::general());
    fixture.find<QComboBox>("feedbackType")->setCurrentIndex(0); // a problem report
    auto* includeLog = fixture.find<QCheckBox>("includeAppLog");
    if (!includeLog->isChecked())
        includeLog->click();
    auto* preview = fixture.find<QPlainTextEdit>("feedbackPreview");
    if (!test::waitUntil([preview] { return !preview->toPlainText().isEmpty(); })) {
        state.SkipWithError("the log never came into the preview");
        return;
    }
    form.activateWindow();
    QPlainTextEdit* message = fixture.messageEdit();
    message->setFocus();
    if (!test::waitUntil([message] { return QApplication::focusWidget() == message; })) {
        state.SkipWithError("the message field did not take the focus");
        return;
    }
    test::XTestKeyboard keyboard;
    // One key before the timing: the first one sets up the X server's side.
    keyboard.tap(XK_a);
    if (!test::waitUntil([message] { return message->toPlainText() == QStringLiteral("a"); })) {
        state.SkipWithError("the key never reached the field");
        return;
    }
    message->clear();
    std::optional<CpuLoad> load;
    if (state.range(1) != 0)
        load.emplace();
    std::optional<LogGrowth> growth;
    if (state.range(2) != 0)
        growth.emplace(path);
    qint64 typed = 0;
    qint64 slowKeys = 0;
    std::chrono::steady_clock::duration slowest{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        keyboard.tap(XK_a + KeySym(typed % 26));
        ++typed;
        while (message->toPlainText().size() < typed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto took = std::chrono::steady_clock::now() - start;
        if (took > std::chrono::milliseconds(50))
            ++slowKeys;
        slowest = std::max(slowest, took);
        if (typed % 200 == 0) {
            state.PauseTiming();
            message->clear();
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.counters["keysOver50ms"] = static_cast<double>(slowKeys);
    state.counters["slowestKeyMs"] = std::chrono::duration<double, std::milli>(slowest).count();
}
BENCHMARK(KeystrokeWithLogAttached)
    ->ArgNames({"logBytes", "busy", "growing"})
    ->ArgsProduct({{1 << 20, 16 << 20}, {0, 1}, {0, 1}})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
