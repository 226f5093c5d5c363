// SPDX-License-Identifier: MIT
// The quick-insert panel and the projects window over large projects, the
// time counted from the call that shows a window to its first full paint
// (the content grabbed once, which paints every widget in view):
//   - the panel over 50,000 files in 5,250 folders, every folder expanded:
//     time to show, and time per scroll step (one wheel notch, painted; and
//     a jump of the scroll bar to another place in the list, painted);
//   - the panel over a project whose one expanded folder holds 5,000 files:
//     time to show, and the heap it adds while shown;
//   - the projects window's first opening with a project of 50,000 files
//     against the window with no project, interleaved in one run: the ratio
//     of the median times, and the heap the larger one adds.
// Heap figures are the allocator's bytes in use (mallinfo2) while the
// window shows, less those before it was shown.
//
// Projects and settings are kept in a temporary home of the run's own. Run
// with a display of its own:
//   tests/support/with-services --x11 -- build/bench/projects/bench_projects_windows
#include "core/AppSettings.h"
#include "core/InterfaceLanguage.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileFiles.h"
#include "projects/ProjectProfileStore.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/FolderChooser.h"
#include "projects/ui/ProjectsView.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "projects/ui/QuickInsertPanelView.h"
#include "projects/ui/QuickInsertPanelWindow.h"

#include "LargeProjects.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace qrv;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Lets the event loop run what is pending, deferred deletions included.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class NoFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return std::nullopt; }
};

// A store with one project, its folder walked.
struct IndexedProject {
    explicit IndexedProject(const QString& root)
    {
        store.load();
        const auto added = store.addProject(root);
        if (!added.project)
            qFatal("cannot add %s", qPrintable(root));
        id = added.project->id;
        const QDeadlineTimer deadline(600'000);
        while (store.isIndexing(id) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }
    ProjectProfileStore store;
    QUuid id;
};

QString nestedRoot()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        bench::makeNestedProject(dir.path(), 50'000);
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

QString oneLargeFolderRoot()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        bench::makeProjectWithOneLargeFolder(dir.path(), QStringLiteral("big"), 5'000);
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

// Each case starts from no stored project.
void forgetProjects()
{
    QDir(ProjectProfileFiles::storageDirectory()).removeRecursively();
}

void collectFolderIDs(const QList<ProjectFileNode>& nodes, QStringList& out)
{
    for (const ProjectFileNode& node : nodes) {
        if (!node.isDirectory)
            continue;
        out << node.id();
        if (node.children)
            collectFolderIDs(*node.children, out);
    }
}

// A presenter whose expansion state belongs to the project, with `folders`
// expanded, and no panel showing.
void expand(QuickInsertPanelPresenter& presenter, const QStringList& folders)
{
    presenter.show(InterfaceLanguage::english, {});
    presenter.close();
    settle();
    for (const QString& id : folders) {
        if (!presenter.expansionState().isExpanded(id))
            presenter.expansionState().toggle(id);
    }
}

// Shows the panel and paints it once; the seconds it took.
double showPanel(QuickInsertPanelPresenter& presenter)
{
    const auto start = Clock::now();
    presenter.show(InterfaceLanguage::english, {});
    QCoreApplication::processEvents();
    const QPixmap painted = presenter.window()->grab();
    benchmark::DoNotOptimize(painted.width());
    return secondsSince(start);
}

void QuickInsertPanelExpandedTreeShow(benchmark::State& state)
{
    forgetProjects();
    IndexedProject project(nestedRoot());
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    DesktopFileManager fileManager;
    QuickInsertPanelPresenter presenter(project.store, fileManager, nullptr);
    QStringList folders;
    collectFolderIDs(project.store.fileTree(project.id), folders);
    expand(presenter, folders);
    for (auto _ : state) {
        state.SetIterationTime(showPanel(presenter));
        presenter.close();
        settle();
    }
    state.counters["folders_expanded"] = double(folders.size());
}
BENCHMARK(QuickInsertPanelExpandedTreeShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

enum class Step { WheelNotch, Jump };

void QuickInsertPanelExpandedTreeScroll(benchmark::State& state, Step step)
{
    forgetProjects();
    IndexedProject project(nestedRoot());
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    DesktopFileManager fileManager;
    QuickInsertPanelPresenter presenter(project.store, fileManager, nullptr);
    QStringList folders;
    collectFolderIDs(project.store.fileTree(project.id), folders);
    expand(presenter, folders);
    showPanel(presenter);
    settle();
    auto* scroll = presenter.view()->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    QWidget* viewport = scroll->viewport();
    const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
    std::uint32_t seed = 12345;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (step == Step::WheelNotch) {
            if (bar->value() >= bar->maximum())
                bar->setValue(0);
            QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        } else {
            seed = seed * 1664525u + 1013904223u;
            bar->setValue(int(seed % std::uint32_t(bar->maximum() + 1)));
        }
        settle();
        const QPixmap painted = viewport->grab();
        benchmark::DoNotOptimize(painted.width());
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["list_px"] = double(bar->maximum() + viewport->height());
    presenter.close();
    settle();
}
BENCHMARK_CAPTURE(QuickInsertPanelExpandedTreeScroll, wheel_notch, Step::WheelNotch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(QuickInsertPanelExpandedTreeScroll, jump, Step::Jump)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

void QuickInsertPanelFolderOf5000FilesShow(benchmark::State& state)
{
    forgetProjects();
    IndexedProject project(oneLargeFolderRoot());
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    DesktopFileManager fileManager;
    QuickInsertPanelPresenter presenter(project.store, fileManager, nullptr);
    expand(presenter, {QStringLiteral("big")});
    std::vector<double> added;
    for (auto _ : state) {
        const double before = heapInUseMb();
        state.SetIterationTime(showPanel(presenter));
        added.push_back(heapInUseMb() - before);
        presenter.close();
        settle();
    }
    state.counters["heap_added_mb"] = median(added);
}
BENCHMARK(QuickInsertPanelFolderOf5000FilesShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One opening of the projects window over `store`: seconds to the first
// full paint, and the heap it adds while shown.
std::pair<double, double> openProjectsWindow(AppSettings& settings, ProjectProfileStore& store)
{
    DesktopFileManager fileManager;
    NoFolderChooser chooser;
    const double before = heapInUseMb();
    const auto start = Clock::now();
    auto view = std::make_unique<ProjectsView>(ProjectsView::Parts{settings, store, fileManager, chooser});
    view->resize(920, 620);
    view->show();
    QCoreApplication::processEvents();
    const QPixmap painted = view->grab();
    benchmark::DoNotOptimize(painted.width());
    const double seconds = secondsSince(start);
    const double added = heapInUseMb() - before;
    view.reset();
    settle();
    return {seconds, added};
}

// The empty window and the one with 50,000 files, opened in turn.
void ProjectsWindowFirstOpening(benchmark::State& state)
{
    AppSettingsEnvironment environment;
    environment.systemDefaultLanguage = InterfaceLanguage::english;
    AppSettings settings(std::move(environment));
    // The empty store reads the projects folder before the large project is
    // added to it.
    forgetProjects();
    ProjectProfileStore empty;
    empty.load();
    IndexedProject large(nestedRoot());
    openProjectsWindow(settings, empty); // fonts, icons and styles, once per process
    std::vector<double> emptyTimes, largeTimes, emptyHeap, largeHeap;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto [emptySeconds, emptyAdded] = openProjectsWindow(settings, empty);
        const auto [largeSeconds, largeAdded] = openProjectsWindow(settings, large.store);
        emptyTimes.push_back(emptySeconds);
        largeTimes.push_back(largeSeconds);
        emptyHeap.push_back(emptyAdded);
        largeHeap.push_back(largeAdded);
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["empty_ms"] = median(emptyTimes) * 1000.0;
    state.counters["large_ms"] = median(largeTimes) * 1000.0;
    state.counters["ratio"] = median(largeTimes) / median(emptyTimes);
    state.counters["heap_added_mb"] = median(largeHeap) - median(emptyHeap);
}
BENCHMARK(ProjectsWindowFirstOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

int main(int argc, char** argv)
{
    // Projects and settings go to a home of the run's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
