// SPDX-License-Identifier: MIT
// The time a keystroke takes in the feedback form's message field with the
// diagnostics log attached: from the key pressed on the X server (XTest) to
// the character in the field, with a log of 1 MiB and of 16 MiB, on a quiet
// machine and on a busy one (a spinning thread on every processor). One
// iteration is one key; the figure is the time per key, and keysOver50ms
// counts the keys that took longer. Run it under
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

QByteArray logOf(qint64 bytes)
{
    QByteArray log;
    log.reserve(bytes + 256);
    for (int i = 0; log.size() < bytes; ++i) {
        log += "{\"timestamp\":\"2026-03-14T09:26:53Z\",\"level\":\"error\",\"category\":\"history\",\"action\":"
               "\"history.save\",\"errorDescription\":\"record "
               + QByteArray::number(i) + (i % 10 == 0 ? " with sk-proj-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye" : "")
               + "\"}\n";
    }
    return log;
}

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
        log.write(logOf(state.range(0)));
    }
    test::FeedbackFormFixture fixture;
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
    std::optional<CpuLoad> load;
    if (state.range(1) != 0)
        load.emplace();
    qint64 typed = 0;
    qint64 slowKeys = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        keyboard.tap(XK_a + KeySym(typed % 26));
        ++typed;
        while (message->toPlainText().size() < typed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(50))
            ++slowKeys;
        if (typed % 200 == 0) {
            state.PauseTiming();
            message->clear();
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.counters["keysOver50ms"] = static_cast<double>(slowKeys);
}
BENCHMARK(KeystrokeWithLogAttached)
    ->ArgNames({"logBytes", "busy"})
    ->ArgsProduct({{1 << 20, 16 << 20}, {0, 1}})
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
