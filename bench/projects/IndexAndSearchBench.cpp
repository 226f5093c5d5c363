// SPDX-License-Identifier: MIT
// A project of 50,000 files in 250 folders three levels deep, with names in
// Latin and Cyrillic: how long the walk of the folder takes, how long the
// search index over its tree takes to build, and how long the search takes
// to answer each key of a typed query (the whole query so far is searched
// again on every key, as the panel does). Run on one core:
//   taskset -c 0 build/bench/projects/bench_projects_index_and_search
#include "projects/ProjectFileTreeWalk.h"
#include "projects/ProjectSearchIndex.h"

#include "LargeProjects.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace qrv;

namespace {

constexpr int kFiles = 50'000;

QString projectRoot()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        bench::makeNestedProject(dir->path(), kFiles);
    }
    return dir->path();
}

const QList<ProjectFileNode>& projectTree()
{
    static const QList<ProjectFileNode> tree = ProjectFileTreeWalk::walk(projectRoot()).tree;
    return tree;
}

void WalkFiftyThousandFiles(benchmark::State& state)
{
    const QString root = projectRoot();
    for (auto _ : state) {
        auto result = ProjectFileTreeWalk::walk(root);
        benchmark::DoNotOptimize(result.nodeCount);
    }
}
BENCHMARK(WalkFiftyThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BuildSearchIndex(benchmark::State& state)
{
    const auto& tree = projectTree();
    for (auto _ : state) {
        ProjectSearchIndex index(tree);
        benchmark::DoNotOptimize(index.fileCount());
    }
}
BENCHMARK(BuildSearchIndex)->Unit(benchmark::kMillisecond)->Iterations(10);

// One typed key: the query so far, searched over all 50,000 files.
void SearchPerTypedKey(benchmark::State& state, const char* query)
{
    static const ProjectSearchIndex index(projectTree());
    const QString text = QString::fromUtf8(query);
    for (auto _ : state) {
        for (qsizetype length = 1; length <= text.size(); ++length) {
            auto results = index.search(text.left(length));
            benchmark::DoNotOptimize(results.size());
        }
    }
    // Seconds per key (the iteration's time over the keys it typed).
    state.counters["per_key"] = benchmark::Counter(double(state.iterations()) * double(text.size()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(SearchPerTypedKey, latin_read, "read")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPerTypedKey, cyrillic_privet, "привет")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPerTypedKey, one_common_letter, "e")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPerTypedKey, no_match, "zzzq")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
