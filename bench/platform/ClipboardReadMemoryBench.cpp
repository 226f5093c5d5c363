// SPDX-License-Identifier: MIT
// How much memory a copy of another application's clipboard takes at its
// peak while it is read, beside the size of what it read: an editor's 128 MB
// text sent in 1 MB pieces (tests/platform's slow owner, with no pause
// between pieces). A read that holds what it received once peaks near 1.0×
// the text ("peakOverContent"); one that copies the text as it assembles it
// needs twice that. Each repetition reads in a fresh process state: the
// peak is reset (/proc/self/clear_refs) before the read.
#include "platform/x11/X11ClipboardReader.h"
#include "support/ClipboardOwners.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace qrv;

namespace {

// A field of /proc/self/status, in kB.
long statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void ReadLargeText(benchmark::State& state)
{
    const int bytes = 128 * 1024 * 1024;
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(bytes, 1024 * 1024, 0));
    if (!owner.ownsTheClipboard()) {
        state.SkipWithError("the owner did not take the clipboard");
        return;
    }
    X11ClipboardReader::Limits limits;
    limits.total = std::chrono::minutes(2);
    const std::atomic_bool cancelled{false};
    double peakOverContent = 0;
    double contentMB = 0;
    for (auto _ : state) {
        if (!resetPeak()) {
            state.SkipWithError("the peak of the resident memory cannot be reset here");
            return;
        }
        const long before = statusKb("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled, limits);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const qsizetype read = content.formats.isEmpty() ? 0 : content.formats.first().second.size();
        if (read != bytes) {
            state.SkipWithError("the text was not read whole");
            return;
        }
        contentMB = double(read) / (1024 * 1024);
        peakOverContent = double(statusKb("VmHWM") - before) * 1024 / double(read);
    }
    state.counters["contentMB"] = contentMB;
    state.counters["peakOverContent"] = peakOverContent;
}

} // namespace

BENCHMARK(ReadLargeText)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
