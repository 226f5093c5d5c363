// SPDX-License-Identifier: MIT
// A 500 MB model file downloaded from a local HTTP server by the app's
// ModelDownloader, and by `curl -o` from the same server into the same
// folder, one after the other in every repetition (which goes first
// alternates, so neither always meets the other's disk write-back). Reports
// the wall time, the CPU time (user + system) and the page faults of each,
// and the ratios; run with --benchmark_repetitions=N to get medians of the
// pairs, at 300 and at 1500 MB.
// Target: the downloader within 1.1x of curl in time and in CPU.
//
// The server runs in a child process forked before anything else starts, so
// neither side's CPU time counts the server's work. Environment:
//   QRV_BENCH_DOWNLOAD_MB   size of the file (default 500; 300 and 1500 are
//                           the sizes the target is held at)
//   QRV_BENCH_DOWNLOAD_DIR  folder the files go to (default: the current one)
#include "core/ModelDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

int g_port = 0;
qint64 g_size = 0;
QString g_folder;

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

struct Usage {
    double wall = 0;
    double cpu = 0;
    double faults = 0;
};

// The CPU seconds and page faults so far of `who` (RUSAGE_SELF or RUSAGE_CHILDREN).
Usage usageOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return {0, seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_minflt + usage.ru_majflt)};
}

Usage since(const Usage& before, int who, const QElapsedTimer& timer)
{
    const Usage now = usageOf(who);
    return {double(timer.nsecsElapsed()) / 1e9, now.cpu - before.cpu, now.faults - before.faults};
}

// Serves /model.bin: g_size bytes of a repeating pattern, with its length,
// from a child process; returns the child's id and sets g_port.
pid_t startServer()
{
    int ports[2];
    if (pipe(ports) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        httplib::Server server;
        static std::vector<char> pattern(1 << 20);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = char((i * 7 + i / 251) & 0xFF);
        server.Get("/model.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Accept-Ranges", "bytes");
            res.set_content_provider(size_t(g_size), "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t at = offset % pattern.size();
                                         const size_t count = std::min(length, pattern.size() - at);
                                         return sink.write(pattern.data() + at, count);
                                     });
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        if (write(ports[1], &port, sizeof port) != sizeof port)
            _exit(1);
        close(ports[1]);
        server.listen_after_bind();
        _exit(0);
    }
    close(ports[1]);
    if (read(ports[0], &g_port, sizeof g_port) != sizeof g_port)
        std::abort();
    close(ports[0]);
    return child;
}

QString url()
{
    return QStringLiteral("http://127.0.0.1:%1/model.bin").arg(g_port);
}

// One download by the app's downloader.
Usage downloadWithApp(const QString& destination)
{
    qrv::ModelDownloader downloader;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&downloader, &qrv::ModelDownloader::finished, &loop,
                     [&](qrv::ModelDownloader::Outcome outcome, const QString& error, qint64) {
                         finished = outcome == qrv::ModelDownloader::Outcome::Finished;
                         if (!finished)
                             qFatal("download failed: %s", qPrintable(error));
                         loop.quit();
                     });
    const Usage before = usageOf(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    downloader.start(QUrl(url()), destination);
    loop.exec();
    return since(before, RUSAGE_SELF, timer);
}

// One download by curl into the same folder.
Usage downloadWithCurl(const QString& destination)
{
    const std::string out = destination.toStdString();
    const std::string from = url().toStdString();
    const char* argv[] = {"curl", "-s", "-o", out.c_str(), from.c_str(), nullptr};
    const Usage before = usageOf(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        qFatal("curl could not be started");
    int status = 0;
    waitpid(child, &status, 0);
    const Usage used = since(before, RUSAGE_CHILDREN, timer);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("curl failed");
    return used;
}

void BM_ModelDownloadAgainstCurl(benchmark::State& state)
{
    const QString appFile = g_folder + QStringLiteral("/bench-download-app.bin");
    const QString curlFile = g_folder + QStringLiteral("/bench-download-curl.bin");
    Usage appTotal, curlTotal;
    static int round = 0;
    for (auto _ : state) {
        QFile::remove(appFile);
        QFile::remove(curlFile);
        Usage app, curl;
        if (round++ % 2 == 0) {
            app = downloadWithApp(appFile);
            curl = downloadWithCurl(curlFile);
        } else {
            curl = downloadWithCurl(curlFile);
            app = downloadWithApp(appFile);
        }
        if (QFileInfo(appFile).size() != g_size)
            qFatal("the app's file has the wrong size");
        if (QFileInfo(curlFile).size() != g_size)
            qFatal("curl's file has the wrong size");
        state.SetIterationTime(app.wall);
        for (auto [total, one] : {std::pair{&appTotal, app}, std::pair{&curlTotal, curl}}) {
            total->wall += one.wall;
            total->cpu += one.cpu;
            total->faults += one.faults;
        }
        QFile::remove(appFile);
        QFile::remove(curlFile);
    }
    const double n = double(state.iterations());
    state.counters["app_s"] = appTotal.wall / n;
    state.counters["curl_s"] = curlTotal.wall / n;
    state.counters["time_ratio"] = appTotal.wall / curlTotal.wall;
    state.counters["app_cpu_s"] = appTotal.cpu / n;
    state.counters["curl_cpu_s"] = curlTotal.cpu / n;
    state.counters["cpu_ratio"] = appTotal.cpu / curlTotal.cpu;
    state.counters["app_faults"] = appTotal.faults / n;
    state.counters["curl_faults"] = curlTotal.faults / n;
    state.counters["MB"] = double(g_size) / 1e6;
}
BENCHMARK(BM_ModelDownloadAgainstCurl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const char* mb = std::getenv("QRV_BENCH_DOWNLOAD_MB");
    g_size = qint64(mb ? std::atoll(mb) : 500) * 1'000'000;
    const pid_t server = startServer();
    QCoreApplication app(argc, argv);
    const char* folder = std::getenv("QRV_BENCH_DOWNLOAD_DIR");
    g_folder = folder ? QString::fromLocal8Bit(folder) : QDir::currentPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
