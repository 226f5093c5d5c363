// SPDX-License-Identifier: MIT
// How long a hotkey dictation takes from the stop to its text in the target
// application when the user's clipboard is held by: no one, a Qt
// application with a 4K photo-like picture (encoded only when asked), a GTK
// one with such a picture (bench/dictation/gtk_image_owner.py; a PNG sent in
// pieces), or an application that has hung. Beside them, the time a plain
// client (xclip) takes to read the GTK owner's PNG: the paste past that
// owner is best compared with that read plus the paste past no owner. Real X clients on the display it runs on
// (Xvfb with a window manager: run it under tests/support/with-services
// --x11, with QRV_BINARY_DIR set to the build tree); the recognition
// answers at once, so the figure is the paste's own part: the copy of the
// clipboard, the target's activation (180 ms to settle) and the keystroke.
// After each paste it records what came back on the clipboard
// ("formatsBack", "pngBytesBack", "pixelsEqual").
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11PasteInjector.h"
#include "support/ClipboardOwners.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/HungClipboardOwner.h"
#include "support/PasteTarget.h"
#include "threads/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace qrv;

namespace {

enum class Owner { none, image4k, gtkImage4k, hung };

// The GTK owner of a 4K picture, until the end of the object.
class GtkImageOwner final {
public:
    GtkImageOwner()
    {
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QRV_BENCH_SOURCE_DIR "/gtk_image_owner.py"),
                                                             QStringLiteral("3840"), QStringLiteral("2160")});
        m_owns = test::waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; })
                 && m_process.readLine().trimmed() == "owner";
    }
    ~GtkImageOwner()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    GtkImageOwner(const GtkImageOwner&) = delete;
    GtkImageOwner& operator=(const GtkImageOwner&) = delete;
    bool ownsTheClipboard() const { return m_owns; }

private:
    QProcess m_process;
    bool m_owns = false;
};

const QString kText = QStringLiteral("Dictated past the clipboard.");

void StopToPaste(benchmark::State& state, Owner kind)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    test::FakeSecretStore keyring;
    AppSettingsEnvironment environment;
    AppSettings settings(std::move(environment));
    settings.setTranscriptionEngine(TranscriptionEngine::openai);
    settings.setRecognitionLanguage(RecognitionLanguage::english);
    settings.setMarkdownFormattingMode(MarkdownFormattingMode::plain);
    settings.setAutoPasteEnabled(true);
    settings.setAutoAIFixAfterTranscription(false);
    bool stored = false;
    OpenAIKeyStorage openAIKey(keyring, home.path(), {});
    openAIKey.migrateLegacyKey();
    openAIKey.setKey(QStringLiteral("sk-bench-0123456789"), [&](auto) { stored = true; });
    test::waitUntil([&] { return stored; });

    TranscriptionHistoryStore history(QStringLiteral("benchStopToPaste"));
    test::ScriptedRecorder recorder(home.path());
    SystemClipboard clipboard;
    X11PasteInjector injector;
    X11ActiveWindowTracker windows;
    SystemClock clock;
    test::FakeDictationServices services;
    services.onHasOpenAIKey = [&openAIKey] { return openAIKey.hasUsableKey(); };
    services.onRecognize = [&](TranscriptionEngine, const QString&, const std::optional<QString>&,
                               const std::optional<QString>&, TextCompletion done) -> CancelRequest {
        done(TextOutcome::success(kText));
        return {};
    };
    services.onApplyDictionaryAliases = AppDictationServices::dictionaryAliases;
    test::FakeDictationHost host;
    PermissionsService permissions(PermissionProbes{}, clock);
    DictationCoordinator vm(DictationCoordinatorParts{settings, recorder, services, history, clipboard, injector,
                                                      windows, clock, host, permissions});
    test::PasteTarget target;
    if (!target.waitUntilActive()) {
        state.SkipWithError("the paste target never came up");
        return;
    }
    const ApplicationWindow window{target.windowId(), target.pid(), QStringLiteral("qrv-paste-target"),
                                   QStringLiteral("qrv-paste-target")};
    int pastes = 0;
    double formatsBack = 0;
    double pngBytes = 0;
    double pixelsEqual = 0;
    const QImage picture = kind == Owner::image4k ? test::photoLikeImage(3840, 2160, 11) : QImage();

    for (auto _ : state) {
        std::optional<test::ClipboardOwnerProcess> imageOwner;
        std::optional<test::HungClipboardOwner> hungOwner;
        std::optional<GtkImageOwner> gtkOwner;
        if (kind == Owner::image4k)
            imageOwner.emplace(QStringLiteral("qrv-clipboard-owner"), test::imageOwnerArgs(3840, 2160, 11));
        else if (kind == Owner::hung)
            hungOwner.emplace();
        if (kind == Owner::gtkImage4k && !gtkOwner.emplace().ownsTheClipboard()) {
            state.SkipWithError("the GTK owner did not take the clipboard (python3-gi, gir1.2-gtk-3.0)");
            return;
        }
        test::runProgram(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                     QString::number(target.windowId())});
        vm.startRecordingFromHotkey(window);
        test::waitUntil([&] { return vm.state().isRecording(); });

        QElapsedTimer sinceStop;
        sinceStop.start();
        vm.stopRecording();
        const QString expected = QStringList(QList<QString>(pastes + 1, kText)).join(QString());
        if (!test::waitUntil([&] { return target.text() == expected; })) {
            state.SkipWithError("the text never reached the target");
            return;
        }
        state.SetIterationTime(double(sinceStop.nsecsElapsed()) / 1e9);
        ++pastes;
        test::waitUntil([&] { return vm.state().isResult(); });

        const QList<QByteArray> targets = test::clipboardAsAnotherAppSees(QStringLiteral("TARGETS")).split('\n');
        formatsBack = double(targets.size() - (targets.contains("") ? 1 : 0));
        if (kind == Owner::gtkImage4k) {
            pngBytes = double(test::clipboardAsAnotherAppSees(QStringLiteral("image/png")).size());
        } else if (kind == Owner::image4k) {
            const QByteArray png = test::clipboardAsAnotherAppSees(QStringLiteral("image/png"));
            pngBytes = double(png.size());
            QImage back;
            pixelsEqual = back.loadFromData(png, "PNG") && back.convertToFormat(QImage::Format_RGB32) == picture;
        }
    }
    state.counters["formatsBack"] = formatsBack;
    state.counters["pngBytesBack"] = pngBytes;
    state.counters["pixelsEqual"] = pixelsEqual;
}

// What a plain client takes to read the GTK owner's PNG, from a fresh owner
// each time (GTK encodes the picture for each request).
void XclipReadsGtkImage(benchmark::State& state)
{
    double pngBytes = 0;
    for (auto _ : state) {
        GtkImageOwner owner;
        if (!owner.ownsTheClipboard()) {
            state.SkipWithError("the GTK owner did not take the clipboard (python3-gi, gir1.2-gtk-3.0)");
            return;
        }
        QElapsedTimer reading;
        reading.start();
        const QByteArray png = test::clipboardAsAnotherAppSees(QStringLiteral("image/png"));
        state.SetIterationTime(double(reading.nsecsElapsed()) / 1e9);
        pngBytes = double(png.size());
    }
    state.counters["pngBytes"] = pngBytes;
}

} // namespace

BENCHMARK_CAPTURE(StopToPaste, noOwner, Owner::none)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(StopToPaste, image4kOwner, Owner::image4k)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(StopToPaste, gtkImage4kOwner, Owner::gtkImage4k)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(XclipReadsGtkImage)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(StopToPaste, hungOwner, Owner::hung)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
