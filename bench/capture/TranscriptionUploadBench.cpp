// SPDX-License-Identifier: MIT
// A recording (16 kHz mono 16-bit WAV, 10 minutes by default: about 19 MB)
// uploaded to a local stand-in of the transcription API through the app's
// own path (OpenAIWhisperService), over http and https, against the curl
// command sending the same form (`curl -F`). Reported: the time of one
// upload, the growth of the process's peak memory (run one case per process
// with --benchmark_filter: the peak only grows), and the connections the
// server saw for all uploads of the case (the shared session keeps one).
// Target: time within 1.1x of curl's, peak not growing with the recording.
//
// The server runs in a child process forked before anything else starts.
// Environment: QRV_BENCH_RECORDING_MINUTES  length of the recording (default 10)
#include "bench/PeakMemory.h"
#include "capture/OpenAIWhisperService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

struct Server {
    pid_t pid = 0;
    int port = 0;
};

Server g_http;
Server g_https;
QString g_folder;
QString g_recording;
QString g_certificate;

// Answers POST /v1/audio/transcriptions with a short text once the whole
// form came, and GET /connections with the count of client connections
// (distinct client ports) that carried an upload.
template <typename S>
void serve(S& server, int pipeOut)
{
    auto mutex = std::make_shared<std::mutex>();
    auto ports = std::make_shared<std::set<int>>();
    // Small writes go out at once, as a deployed API server sends them: with
    // Nagle's wait a body written after its head waits for the client's
    // delayed acknowledgement (40 ms) on a kept connection, and the figure
    // would measure that wait, not the upload.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(30);
    server.Post("/v1/audio/transcriptions", [mutex, ports](const httplib::Request& request, httplib::Response& res) {
        {
            std::lock_guard lock(*mutex);
            ports->insert(request.remote_port);
        }
        res.set_content(request.has_file("file") ? "the transcript" : "no file", "text/plain");
    });
    server.Get("/connections", [mutex, ports](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(*mutex);
        res.set_content(std::to_string(ports->size()), "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (write(pipeOut, &port, sizeof port) != sizeof port)
        std::abort();
    close(pipeOut);
    server.listen_after_bind();
}

Server startServer(bool tls)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        if (tls) {
            httplib::SSLServer server((g_folder + QStringLiteral("/cert.pem")).toLocal8Bit().constData(),
                                      (g_folder + QStringLiteral("/key.pem")).toLocal8Bit().constData());
            serve(server, pipes[1]);
        } else {
            httplib::Server server;
            serve(server, pipes[1]);
        }
        _exit(0);
    }
    close(pipes[1]);
    Server server{child, 0};
    if (read(pipes[0], &server.port, sizeof server.port) != sizeof server.port)
        std::abort();
    close(pipes[0]);
    return server;
}

QString baseUrl(bool tls)
{
    return tls ? QStringLiteral("https://127.0.0.1:%1").arg(g_https.port)
               : QStringLiteral("http://127.0.0.1:%1").arg(g_http.port);
}

// A WAV file of `minutes` of a quiet tone.
void writeRecording(const QString& path, int minutes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    const quint32 samples = quint32(minutes) * 60u * 16000u;
    const quint32 dataBytes = samples * 2u;
    QByteArray head("RIFF");
    auto le32 = [&head](quint32 v) {
        for (int i = 0; i < 4; ++i)
            head.append(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [&head](quint16 v) {
        head.append(char(v & 0xff));
        head.append(char(v >> 8));
    };
    le32(36 + dataBytes);
    head += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(16000);
    le32(32000);
    le16(2);
    le16(16);
    head += "data";
    le32(dataBytes);
    file.write(head);
    QByteArray second(32000, '\0');
    for (int i = 0; i < 16000; ++i)
        second[2 * i] = char((i * 37) & 0x3f);
    for (quint32 s = 0; s < samples / 16000u; ++s)
        file.write(second);
}

int connectionsSeen(bool tls)
{
    QProcess curl;
    QStringList args{QStringLiteral("-s"), baseUrl(tls) + QStringLiteral("/connections")};
    if (tls)
        args << QStringLiteral("--cacert") << g_certificate;
    curl.start(QStringLiteral("curl"), args);
    curl.waitForFinished(30000);
    return curl.readAllStandardOutput().toInt();
}

void BM_AppUpload(benchmark::State& state)
{
    const bool tls = state.range(0) != 0;
    qputenv("QRV_OPENAI_BASE_URL", baseUrl(tls).toUtf8());
    const int before = connectionsSeen(tls);
    const double peakBefore = qrv::bench::peakResidentBytes();
    qrv::OpenAIWhisperService service([] { return QStringLiteral("sk-bench-upload"); });
    for (auto _ : state) {
        QFuture<QString> future = service.transcribe(g_recording, QStringLiteral("en"), std::nullopt);
        // The loop sleeps between events as the app's own does: a loop that
        // polled without waiting would take a processor from the server.
        QEventLoop loop;
        QFutureWatcher<QString> watcher;
        QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        if (future.isCanceled() || future.resultCount() == 0 || future.result() != QStringLiteral("the transcript"))
            state.SkipWithError("the upload failed");
    }
    state.counters["peak_growth_MB"] = (qrv::bench::peakResidentBytes() - peakBefore) / (1024.0 * 1024.0);
    state.counters["connections"] = connectionsSeen(tls) - before;
    state.counters["recording_MB"] = double(QFileInfo(g_recording).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AppUpload)->Arg(0)->Arg(1)->ArgName("https")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandUpload(benchmark::State& state)
{
    const bool tls = state.range(0) != 0;
    for (auto _ : state) {
        QProcess curl;
        QStringList args{QStringLiteral("-s"),
                         QStringLiteral("-H"),
                         QStringLiteral("Authorization: Bearer sk-bench-upload"),
                         QStringLiteral("-H"),
                         QStringLiteral("Expect:"),
                         QStringLiteral("-F"),
                         QStringLiteral("model=whisper-1"),
                         QStringLiteral("-F"),
                         QStringLiteral("language=en"),
                         QStringLiteral("-F"),
                         QStringLiteral("response_format=text"),
                         QStringLiteral("-F"),
                         QStringLiteral("file=@%1;type=audio/wav").arg(g_recording),
                         baseUrl(tls) + QStringLiteral("/v1/audio/transcriptions")};
        if (tls)
            args << QStringLiteral("--cacert") << g_certificate;
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(600000);
        if (curl.readAllStandardOutput() != "the transcript")
            state.SkipWithError("curl's upload failed");
    }
}
BENCHMARK(BM_CurlCommandUpload)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("https")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    g_folder = folder.path();
    g_certificate = g_folder + QStringLiteral("/cert.pem");
    if (QProcess::execute(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-keyout"), g_folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                           g_certificate, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=bench"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1")})
        != 0)
        return 1;
    g_http = startServer(false);
    g_https = startServer(true);
    // The app trusts the stand-in's certificate as a system that installed it would.
    qputenv("CURL_CA_BUNDLE", g_certificate.toLocal8Bit());
    qputenv("SSL_CERT_FILE", g_certificate.toLocal8Bit());

    QCoreApplication app(argc, argv);
    const int minutes = qEnvironmentVariableIsSet("QRV_BENCH_RECORDING_MINUTES")
                            ? qEnvironmentVariableIntValue("QRV_BENCH_RECORDING_MINUTES")
                            : 10;
    g_recording = g_folder + QStringLiteral("/recording.wav");
    writeRecording(g_recording, minutes);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Server& server : {g_http, g_https}) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    return 0;
}
