// SPDX-License-Identifier: MIT
// How long the coordinator takes from the recognised text to the paste
// keystroke: exclusion rules, term dictionaries, clipboard protection, the
// markdown pass, the history write, the clipboard write and the keystroke.
// The fixed waits (180 ms after reactivating the target, 500 ms before the
// clipboard is restored) run on a hand-moved clock and are not counted.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/PermissionsService.h"
#include "history/TranscriptionHistoryStore.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/ManualDictationClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

const QString kRecognised = QStringLiteral(
    "Open the readme file in the repo and check the docker compose config, then run the unit tests with "
    "ctest and push the branch to github. After that update the changelog, bump the version in cmake lists "
    "and ask for a review of the pull request about the clipboard restore. Thanks for watching!");

void ResultToKeystroke(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    test::FakeSecretStore keyring;
    AppSettingsEnvironment environment;
    AppSettings settings(std::move(environment));
    settings.setTranscriptionEngine(TranscriptionEngine::openai);
    settings.setRecognitionLanguage(RecognitionLanguage::english);
    settings.setMarkdownFormattingMode(MarkdownFormattingMode::markdown);
    settings.setAutoPasteEnabled(true);
    bool stored = false;
    OpenAIKeyStorage openAIKey(keyring, home.path(), {});
    openAIKey.migrateLegacyKey();
    openAIKey.setKey(QStringLiteral("sk-bench-0123456789"), [&](auto) { stored = true; });
    while (!stored)
        QCoreApplication::processEvents();

    TranscriptionHistoryStore history(QStringLiteral("benchHistory"));
    test::ScriptedRecorder recorder(home.path());
    test::MemoryClipboard clipboard;
    test::CountingPasteInjector injector;
    test::ListedWindows windows;
    windows.running.insert(7);
    test::ManualDictationClock clock;
    TextCompletion pending;
    test::FakeDictationServices services;
    services.onHasOpenAIKey = [&openAIKey] { return openAIKey.hasUsableKey(); };
    services.onRecognize = [&](TranscriptionEngine, const QString&, const std::optional<QString>&,
                               const std::optional<QString>&, TextCompletion done) -> CancelRequest {
        pending = std::move(done);
        return {};
    };
    services.onApplyDictionaryAliases = AppDictationServices::dictionaryAliases;
    test::FakeDictationHost host;
    PermissionsService permissions(PermissionProbes{}, clock);
    DictationCoordinator vm(DictationCoordinatorParts{settings, recorder, services, history, clipboard, injector, windows,
                                                      clock, host, permissions});
    const ApplicationWindow target{7, 77, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};

    for (auto _ : state) {
        state.PauseTiming();
        vm.startRecordingFromHotkey(target);
        QCoreApplication::processEvents();
        vm.stopRecording();
        const int postsBefore = injector.posts;
        state.ResumeTiming();

        pending(TextOutcome::success(kRecognised)); // chain, history, activation request
        clock.advance(180ms);                       // the fixed wait itself costs nothing here
        benchmark::DoNotOptimize(injector.posts);

        state.PauseTiming();
        if (injector.posts != postsBefore + 1)
            state.SkipWithError("no keystroke was sent");
        clock.advance(500ms);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(ResultToKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
