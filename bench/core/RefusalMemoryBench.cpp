// SPDX-License-Identifier: MIT
// The key check (as the settings window runs it) answered with a 100 MB
// refusal from a local server: how much the process's peak memory grows
// while it reads it. One refusal per process, since the peak only grows:
// choose it with --benchmark_filter (BM_KeyCheckAgainstARefusal/401, /403).
// Target: no more than the refusal's cap and a read-ahead, whatever the status.
//
// The server runs in a child process forked before anything else starts.
// Environment: QRV_BENCH_REFUSAL_MB  size of the body (default 100)
#include "bench/PeakMemory.h"
#include "core/OpenAIApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

int g_port = 0;
size_t g_size = 0;

// Serves GET /v1/models with the status the key names ("sk-bench-401-...")
// and g_size bytes of blanks, chunked, from a child process; returns the
// child's id and sets g_port.
pid_t startServer()
{
    int ports[2];
    if (pipe(ports) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        httplib::Server server;
        server.Get(R"(/v1/models)", [](const httplib::Request& req, httplib::Response& res) {
            const std::string key = req.get_header_value("Authorization");
            const size_t at = key.find("sk-bench-");
            res.status = at == std::string::npos ? 500 : std::atoi(key.c_str() + at + 9);
            res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, ' ');
                if (offset >= g_size) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), std::min(chunk.size(), g_size - offset));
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

void BM_KeyCheckAgainstARefusal(benchmark::State& state)
{
    const int status = int(state.range(0));
    qputenv("QRV_OPENAI_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(g_port));
    const double before = qrv::bench::peakResidentBytes();
    for (auto _ : state) {
        QFuture<qrv::OpenAIApi::KeyCheck> check = qrv::OpenAIApi::checkKey(
            QStringLiteral("sk-bench-%1-0123456789").arg(status));
        while (!check.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["peak_growth_MB"] = (qrv::bench::peakResidentBytes() - before) / 1e6;
    state.counters["body_MB"] = double(g_size) / 1e6;
}
BENCHMARK(BM_KeyCheckAgainstARefusal)->Arg(401)->Arg(403)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const char* mb = std::getenv("QRV_BENCH_REFUSAL_MB");
    g_size = size_t(mb ? std::atoll(mb) : 100) * 1024 * 1024;
    const pid_t server = startServer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
