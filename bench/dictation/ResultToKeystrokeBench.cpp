// SPDX-License-Identifier: MIT
// How long the coordinator takes from the recognised text to the paste
// keystroke: exclusion rules, term dictionaries, clipboard protection, the
// markdown pass, the history write, the clipboard write and the keystroke.
// The fixed waits (180 ms after reactivating the target, 500 ms before the
// clipboard is restored) run on a hand-moved clock and are not counted.
//
// Two runs: on a quiet disk, and under disk load (a second thread keeps
// rewriting a 64 MB file beside the app's files and syncing it, as a build or
// a backup would), where any write the paste waits for shows at once. The
// app's files go into a temporary folder in the working folder, so that they
// are on a real disk rather than a memory file system.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

const QString kRecognised = QStringLiteral(
    "Open the readme file in the repo and check the docker compose config, then run the unit tests with "
    "ctest and push the branch to github. After that update the changelog, bump the version in cmake lists "
    "and ask for a review of the pull request about the clipboard restore. Thanks for watching!");

// Keeps the disk busy while it lives: writes 4 MB at a time into a 64 MB
// file, each followed by fdatasync.
class DiskLoad {
public:
    explicit DiskLoad(const QString& folder)
        : m_path(QFile::encodeName(folder + QStringLiteral("/disk-load.bin"))), m_thread([this] { run(); })
    {}
    ~DiskLoad()
    {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.constData());
    }
    DiskLoad(const DiskLoad&) = delete;
    DiskLoad& operator=(const DiskLoad&) = delete;
    long syncs() const { return m_syncs; }

private:
    void run()
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        constexpr off_t kChunk = 4 << 20;
        constexpr off_t kFile = 64 << 20;
        const QByteArray chunk(kChunk, 'x');
        off_t offset = 0;
        while (!m_stop) {
            if (::pwrite(fd, chunk.constData(), kChunk, offset) != kChunk)
                break;
            ::fdatasync(fd);
            ++m_syncs;
            offset = (offset + kChunk) % kFile;
        }
        ::close(fd);
    }

    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_syncs{0};
    std::thread m_thread;
};

enum class Disk { quiet, loaded };

void ResultToKeystroke(benchmark::State& state, Disk disk)
{
    QTemporaryDir home(QDir::currentPath() + QStringLiteral("/qrv-bench-XXXXXX"));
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
    test::ManualClock clock;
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
    DictationCoordinator vm(DictationCoordinatorParts{settings, recorder, services, history, clipboard, injector,
                                                      windows, clock, host, permissions});
    const ApplicationWindow target{7, 77, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    std::optional<DiskLoad> load;
    if (disk == Disk::loaded)
        load.emplace(home.path());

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
    if (load)
        state.counters["diskSyncs"] = static_cast<double>(load->syncs());
}

} // namespace

BENCHMARK_CAPTURE(ResultToKeystroke, quietDisk, Disk::quiet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ResultToKeystroke, diskLoad, Disk::loaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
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
