// SPDX-License-Identifier: MIT
// Model downloads against a real HTTP server on 127.0.0.1: whole files (also
// larger than what the network layer reads ahead), error answers (a huge
// refusal is not read), redirects, connections that drop midway (with and
// without ranges) or stall, a slow body that is cancelled, a body longer
// than announced, and downloads that do not fit the free space or meet a
// full device.
#include "core/ModelDownloader.h"
#include "core/Localizer.h"
#include "core/ModelDownloadFailureText.h"
#include "net/HttpExchange.h"
#include "support/HugeAnswerServer.h"
#include "support/LocalHttpServer.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace qrv;
using namespace qrv::test;

namespace {

std::string bodyOf(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xFF);
    return body;
}

const std::string kBody = bodyOf(300'000);
// Far larger than what the network layer may read ahead of the file, so the
// download only completes if every chunk is drained as it comes.
const std::string kLargeBody = bodyOf(size_t(12 * 1024 * 1024 + 12'345));

struct Result {
    std::optional<ModelDownloader::Outcome> outcome;
    QString error;
    qint64 size = 0;
    std::vector<std::pair<qint64, qint64>> progress;
};

class ModelDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = m_server.server();
        // Serves the body, honouring ranges; a request for the whole file is
        // cut halfway.
        s.Get("/ranges/cut-once.bin", [this](const httplib::Request& req, httplib::Response& res) {
            recordRange(req);
            ++m_requests;
            const bool cut = !req.has_header("Range");
            res.set_header("Accept-Ranges", "bytes");
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (cut) {
                                             sink.write(kBody.data() + offset, std::min(length, kBody.size() / 2));
                                             return false;
                                         }
                                         sink.write(kBody.data() + offset, length);
                                         return true;
                                     });
        });
        // Ignores ranges; the first request is cut, later ones are whole.
        s.Get("/plain/cut-once.bin", [this](const httplib::Request& req, httplib::Response& res) {
            recordRange(req);
            const bool cut = m_requests++ == 0;
            res.status = 200;
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                         sink.write(kBody.data() + offset,
                                                    cut ? std::min(length, kBody.size() / 3) : length);
                                         return !cut;
                                     });
        });
        // Every request is cut halfway and ranges are not taken.
        s.Get("/plain/always-cut.bin", [this](const httplib::Request& req, httplib::Response& res) {
            recordRange(req);
            ++m_requests;
            res.status = 200;
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         sink.write(kBody.data() + offset, kBody.size() / 2);
                                         return false;
                                     });
        });
        // No announced size: the body comes in chunks.
        s.Get("/chunked.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++m_requests;
            res.status = 200;
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= kBody.size()) {
                    sink.done();
                    return true;
                }
                sink.write(kBody.data() + offset, std::min<size_t>(65536, kBody.size() - offset));
                return true;
            });
        });
        // Announces a file of 1,000 bytes and sends far more.
        s.Get("/oversized.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++m_requests;
            res.status = 206;
            res.set_header("Content-Range", "bytes 0-999/1000");
            res.set_content(kBody, "application/octet-stream");
        });
        s.Get("/large.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kLargeBody.size(), "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(kLargeBody.data() + offset, std::min<size_t>(length, 65536));
                                     });
        });
        s.Get("/large-chunked.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= kLargeBody.size()) {
                    sink.done();
                    return true;
                }
                return sink.write(kLargeBody.data() + offset, std::min<size_t>(65536, kLargeBody.size() - offset));
            });
        });
        s.Get("/whole.bin", [this](const httplib::Request& req, httplib::Response& res) {
            recordRange(req);
            ++m_requests;
            res.status = 200;
            res.set_content(kBody, "application/octet-stream");
        });
        // Sends a first chunk, then holds the rest back until released.
        s.Get("/slow.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++m_requests;
            res.status = 200;
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write(kBody.data(), 1000);
                                             return true;
                                         }
                                         std::unique_lock<std::mutex> lock(m_mutex);
                                         m_cv.wait(lock, [this] { return m_released; });
                                         sink.write(kBody.data() + offset, length);
                                         return true;
                                     });
        });
        // Redirects: /to/<n>/<path> answers 302 to /to/<n-1>/<path>, and
        // /to/0/<path> to <path> itself (relative and absolute addresses
        // alternate), as a hub hands a file to its storage.
        s.Get(R"(/to/(\d+)(/.*))", [this](const httplib::Request& req, httplib::Response& res) {
            ++m_redirectsServed;
            const int left = std::stoi(req.matches[1]);
            const std::string rest = req.matches[2];
            res.status = 302;
            const std::string next = left == 0 ? rest : "/to/" + std::to_string(left - 1) + rest;
            res.set_header("Location", left % 2 ? next : m_server.baseUrl().toStdString() + next);
        });
        s.Get("/to-elsewhere/file", [this](const httplib::Request&, httplib::Response& res) {
            ++m_redirectsServed;
            res.status = 302;
            res.set_header("Location", "file:///etc/passwd");
        });
        m_server.start();
    }

    // The server is stopped here, its handlers joined (a held one released),
    // before the members they write to are destroyed.
    void TearDown() override
    {
        release();
        m_server.stop();
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

    void recordRange(const httplib::Request& req)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ranges.push_back(req.get_header_value("Range"));
    }

    // The Range headers asked for so far; the server's threads add to them.
    std::vector<std::string> ranges()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ranges;
    }

    // Each test downloads into a folder of its own.
    QString destination() const
    {
        return testTempDir() + QStringLiteral("/models/")
               + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
               + QStringLiteral("/ggml-test.bin");
    }

    // `result` is filled as the downloader reports; it must outlive the download.
    void download(const QString& path, ModelDownloader& downloader, Result& result, bool wait = true)
    {
        QObject::connect(&downloader, &ModelDownloader::progress,
                         [&result](qint64 r, qint64 t) { result.progress.emplace_back(r, t); });
        QObject::connect(&downloader, &ModelDownloader::finished,
                         [&result](ModelDownloader::Outcome o, const QString& e, qint64 size) {
                             result.outcome = o;
                             result.error = e;
                             result.size = size;
                         });
        downloader.start(QUrl(m_server.baseUrl() + path), destination());
        if (wait) {
            EXPECT_TRUE(waitUntil([&result] { return result.outcome.has_value(); }));
        }
    }

    QByteArray fileBytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::atomic<int> m_requests{0};
    std::atomic<int> m_redirectsServed{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    std::vector<std::string> m_ranges;
    // Last, so that it is destroyed first: its handlers use the members above.
    LocalHttpServer m_server;
};

} // namespace

TEST_F(ModelDownloaderTest, AWholeFileIsRenamedIntoPlaceWithItsAnnouncedSize)
{
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/whole.bin"), downloader, r);
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << r.error.toStdString();
    EXPECT_EQ(r.size, qint64(kBody.size()));
    EXPECT_EQ(fileBytes(destination()), QByteArray::fromStdString(kBody));
    EXPECT_FALSE(QFileInfo::exists(ModelDownloader::partialPath(destination())));
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), std::make_pair(qint64(kBody.size()), qint64(kBody.size())));
    for (size_t i = 1; i < r.progress.size(); ++i)
        EXPECT_LE(r.progress[i - 1].first, r.progress[i].first);
}

TEST_F(ModelDownloaderTest, ABodyLargerThanTheReadAheadArrivesWhole)
{
    const struct {
        const char* name;
        const char* path;
        qint64 total;
    } rows[] = {
        {"with an announced size", "/large.bin", qint64(kLargeBody.size())},
        {"in chunks without a size", "/large-chunked.bin", -1},
    };
    for (const auto& row : rows) {
        QFile::remove(destination());
        QFile::remove(ModelDownloader::partialPath(destination()));
        ModelDownloader downloader;
        Result r;
        download(QString::fromLatin1(row.path), downloader, r);
        ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << row.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.size, qint64(kLargeBody.size())) << row.name;
        EXPECT_TRUE(fileBytes(destination()) == QByteArray::fromStdString(kLargeBody)) << row.name;
        ASSERT_FALSE(r.progress.empty()) << row.name;
        EXPECT_EQ(r.progress.back(), std::make_pair(qint64(kLargeBody.size()), row.total)) << row.name;
    }
}

// Each piece goes from libcurl straight into the file: the exchange never
// holds the body for the downloader to read (its read-ahead, readyRead and
// read() are for answers that are used whole), so a large model costs no
// copy through memory and no wait for the event loop between pieces.
TEST_F(ModelDownloaderTest, TheBodyGoesIntoTheFileAsItArrivesNeverThroughTheExchangesReadAhead)
{
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/large.bin"), downloader, r, false);
    QPointer<HttpExchange> exchange = downloader.findChild<HttpExchange*>();
    ASSERT_TRUE(exchange);
    int readyReads = 0;
    int pieces = 0;
    qint64 mostHeld = 0;
    QObject::connect(exchange, &HttpExchange::readyRead, [&] { ++readyReads; });
    QObject::connect(exchange, &HttpExchange::bodyWritten, [&] {
        ++pieces;
        mostHeld = std::max(mostHeld, exchange->bytesAvailable());
    });
    ASSERT_TRUE(waitUntil([&r] { return r.outcome.has_value(); }));
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << r.error.toStdString();
    EXPECT_TRUE(fileBytes(destination()) == QByteArray::fromStdString(kLargeBody));
    EXPECT_GT(pieces, 0);
    EXPECT_EQ(readyReads, 0);
    EXPECT_EQ(mostHeld, 0);
}

TEST_F(ModelDownloaderTest, ADroppedConnectionIsResumedWithARange)
{
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/ranges/cut-once.bin"), downloader, r);
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << r.error.toStdString();
    EXPECT_EQ(fileBytes(destination()), QByteArray::fromStdString(kBody));
    const std::vector<std::string> asked = ranges();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked.front(), "");
    EXPECT_EQ(asked.back(), "bytes=" + std::to_string(kBody.size() / 2) + "-");
}

TEST_F(ModelDownloaderTest, AServerWithoutRangesIsAskedForTheWholeFileAgain)
{
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/plain/cut-once.bin"), downloader, r);
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << r.error.toStdString();
    EXPECT_EQ(fileBytes(destination()), QByteArray::fromStdString(kBody));
    const std::vector<std::string> asked = ranges();
    ASSERT_GE(asked.size(), 2u);
    for (const std::string& range : asked)
        EXPECT_EQ(range, "");
}

TEST_F(ModelDownloaderTest, FailuresLeaveNoFileInPlace)
{
    using Kind = ModelDownloader::FailureKind;
    const struct {
        const char* name;
        const char* path;
        const char* errorPart;
        int requests;
        std::vector<Kind> kinds; // how the failure may be classified
        int httpStatus;
    } rows[] = {
        {"a missing file is not retried", "/missing.bin", "HTTP 404", 0, {Kind::HttpStatus}, 404},
        // A body cut short is a closed connection or, where the framing
        // cannot tell, a short file: both are a dropped transfer.
        {"a connection that keeps dropping is given up",
         "/plain/always-cut.bin",
         "",
         1 + ModelDownloader::kMaxRetries,
         {Kind::Network, Kind::Incomplete},
         200},
    };
    for (const auto& row : rows) {
        m_requests = 0;
        QFile::remove(destination());
        QFile::remove(ModelDownloader::partialPath(destination()));
        ModelDownloader downloader;
        Result r;
        download(QString::fromLatin1(row.path), downloader, r);
        ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Failed) << row.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(row.errorPart))) << row.name << ": " << r.error.toStdString();
        EXPECT_FALSE(r.error.isEmpty()) << row.name;
        EXPECT_NE(std::find(row.kinds.begin(), row.kinds.end(), downloader.failure().kind), row.kinds.end())
            << row.name;
        EXPECT_EQ(downloader.failure().httpStatus, row.httpStatus) << row.name;
        EXPECT_FALSE(QFileInfo::exists(destination())) << row.name;
        // One request per attempt: the first and each retry.
        if (row.requests > 0) {
            EXPECT_EQ(m_requests.load(), row.requests) << row.name;
        }
    }
}

TEST_F(ModelDownloaderTest, TheVerifierSeesTheCompleteFileBeforeItIsMovedIntoPlace)
{
    const struct {
        const char* name;
        QString refusal;
    } rows[] = {
        {"an accepted file is moved into place", QString()},
        {"a refused file stays out of place and says why", QStringLiteral("not a model")},
    };
    for (const auto& row : rows) {
        QFile::remove(destination());
        QFile::remove(ModelDownloader::partialPath(destination()));
        ModelDownloader downloader;
        QByteArray seen;
        downloader.setVerifier([&seen, &row](const QString& path) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                seen = file.readAll();
            return row.refusal;
        });
        Result r;
        download(QStringLiteral("/whole.bin"), downloader, r);
        EXPECT_EQ(seen, QByteArray::fromStdString(kBody)) << row.name;
        if (row.refusal.isEmpty()) {
            EXPECT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << row.name;
            EXPECT_EQ(fileBytes(destination()), QByteArray::fromStdString(kBody)) << row.name;
            EXPECT_EQ(downloader.failure().kind, ModelDownloader::FailureKind::None) << row.name;
        } else {
            EXPECT_EQ(r.outcome, ModelDownloader::Outcome::Failed) << row.name;
            EXPECT_EQ(r.error, row.refusal) << row.name;
            EXPECT_EQ(downloader.failure().kind, ModelDownloader::FailureKind::Rejected) << row.name;
            EXPECT_EQ(downloader.failure().detail, row.refusal) << row.name;
            EXPECT_FALSE(QFileInfo::exists(destination())) << row.name;
        }
    }
}

TEST_F(ModelDownloaderTest, CancellingASlowDownloadStopsItAndKeepsThePartialFile)
{
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/slow.bin"), downloader, r, false);
    ASSERT_TRUE(waitUntil([&r] { return !r.progress.empty() && r.progress.back().first >= 1000; }));
    EXPECT_EQ(r.progress.back().second, qint64(kBody.size()));
    downloader.cancel();
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Cancelled);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_EQ(QFileInfo(ModelDownloader::partialPath(destination())).size(), 1000);
    downloader.cancel(); // a second cancel changes nothing
    EXPECT_EQ(r.outcome, ModelDownloader::Outcome::Cancelled);
}

TEST_F(ModelDownloaderTest, ADownloadThatDoesNotFitTheFreeSpaceFailsBeforeItWritesAByte)
{
    using Kind = ModelDownloader::FailureKind;
    constexpr qint64 reserve = ModelDownloader::kFreeSpaceReserveBytes;
    const qint64 size = qint64(kBody.size());
    const struct {
        const char* name;
        const char* path;
        qint64 expectedSize;        // the caller's, -1 for none
        std::optional<qint64> free; // what the probe says
        Kind kind;                  // None: the download completes
        qint64 needed;
    } rows[] = {
        {"an announced size beyond the free space", "/whole.bin", -1, 1000, Kind::NoSpace, size + reserve},
        {"an announced size that fits but eats the reserve", "/whole.bin", -1, size + reserve - 1, Kind::NoSpace,
         size + reserve},
        {"an announced size that fits with the reserve", "/whole.bin", -1, size + reserve, Kind::None, 0},
        {"the announced size counts, not the caller's", "/whole.bin", 10'000'000'000, size + reserve, Kind::None, 0},
        {"without an announced size the caller's size counts", "/chunked.bin", 10'000'000'000, 1'000'000'000,
         Kind::NoSpace, 10'000'000'000 + reserve},
        {"without any size only the reserve must be free", "/chunked.bin", -1, reserve, Kind::None, 0},
        {"a free space that cannot be told does not stop a download", "/whole.bin", -1, std::nullopt, Kind::None, 0},
    };
    for (const auto& row : rows) {
        QFile::remove(destination());
        QFile::remove(ModelDownloader::partialPath(destination()));
        ModelDownloader downloader;
        QStringList probed;
        downloader.setFreeSpaceProbe([&](const QString& folder) {
            probed << folder;
            return row.free;
        });
        if (row.expectedSize >= 0)
            downloader.setExpectedSize(row.expectedSize);
        Result r;
        download(QString::fromLatin1(row.path), downloader, r);
        ASSERT_FALSE(probed.isEmpty()) << row.name;
        EXPECT_EQ(probed.front(), QFileInfo(destination()).absolutePath()) << row.name;
        if (row.kind == Kind::None) {
            EXPECT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << row.name << ": " << r.error.toStdString();
            EXPECT_EQ(fileBytes(destination()), QByteArray::fromStdString(kBody)) << row.name;
            continue;
        }
        EXPECT_EQ(r.outcome, ModelDownloader::Outcome::Failed) << row.name;
        EXPECT_EQ(downloader.failure().kind, row.kind) << row.name;
        EXPECT_EQ(downloader.failure().neededBytes, row.needed) << row.name;
        EXPECT_EQ(downloader.failure().availableBytes, *row.free) << row.name;
        EXPECT_EQ(r.error, notEnoughSpaceText(row.needed, *row.free, InterfaceLanguage::english)) << row.name;
        EXPECT_EQ(QFileInfo(ModelDownloader::partialPath(destination())).size(), 0) << row.name;
        EXPECT_FALSE(QFileInfo::exists(destination())) << row.name;
    }
}

TEST_F(ModelDownloaderTest, ADeviceThatRunsOutOfSpaceIsReportedWithItsCause)
{
    // The partial file leads to a device that takes no byte: every write
    // meets ENOSPC, as on a full disk.
    QDir().mkpath(QFileInfo(destination()).absolutePath());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), ModelDownloader::partialPath(destination())));
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/whole.bin"), downloader, r);
    QFile::remove(ModelDownloader::partialPath(destination()));
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Failed);
    const ModelDownloader::Failure& failure = downloader.failure();
    EXPECT_EQ(failure.kind, ModelDownloader::FailureKind::NoSpace);
    EXPECT_EQ(failure.systemError, ENOSPC);
    EXPECT_EQ(failure.detail, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Not enough free space: needs "))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(failure.detail)) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains(QStringLiteral("Unknown error"))) << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(destination()));
    // A full disk is an answer, not a dropped connection: no retry.
    EXPECT_EQ(m_requests.load(), 1);
}

TEST_F(ModelDownloaderTest, ABodyThatRunsPastItsAnnouncedSizeIsStopped)
{
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/oversized.bin"), downloader, r);
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Failed);
    EXPECT_EQ(downloader.failure().kind, ModelDownloader::FailureKind::Oversized);
    EXPECT_EQ(downloader.failure().total, 1000);
    EXPECT_LE(QFileInfo(ModelDownloader::partialPath(destination())).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(destination()));
    for (const auto& [received, total] : r.progress)
        EXPECT_LE(received, 1000);
    EXPECT_EQ(m_requests.load(), 1);
}

// The app's own causes of a failed download (a file it cannot write, a file
// that is not a model, a body past its announced size) are told in the
// interface language, with the file and, for a write, the system's own words;
// the downloader's English, the verifier's included, stays out of them.
TEST_F(ModelDownloaderTest, TheAppsOwnCausesAreToldInTheInterfaceLanguage)
{
    using Kind = ModelDownloader::FailureKind;
    // A folder that cannot be written, even by root: its path runs through a
    // regular file.
    const QString blocked = testTempDir() + QStringLiteral("/models/blocked-by-a-file");
    {
        QDir().mkpath(QFileInfo(blocked).absolutePath());
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString unwritable = blocked + QStringLiteral("/ggml-test.bin");
    const QString unwritablePartial = ModelDownloader::partialPath(unwritable);
    const QString notADirectory = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const struct {
        const char* name;
        const char* path;
        QString destination; // empty: the test's own
        QString refusal;     // the verifier's words
        Kind kind;
        QString english;
        QString russian;
    } rows[] = {
        {"a folder that cannot be written", "/whole.bin", unwritable, QString(), Kind::Write,
         QStringLiteral("Could not write “%1”: %2").arg(unwritablePartial, notADirectory),
         QStringLiteral("Не удалось записать файл «%1»: %2").arg(unwritablePartial, notADirectory)},
        {"a file that is not a model", "/whole.bin", QString(), QStringLiteral("tensor data is missing"),
         Kind::Rejected, QStringLiteral("The downloaded file whole.bin is not a model."),
         QStringLiteral("Скачанный файл whole.bin не является моделью.")},
        {"a body past its announced size", "/oversized.bin", QString(), QString(), Kind::Oversized,
         QStringLiteral("The server sent more of oversized.bin than it announced."),
         QStringLiteral("Сервер прислал файл oversized.bin больше объявленного размера.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString target = row.destination.isEmpty() ? destination() : row.destination;
        QFile::remove(target);
        QFile::remove(ModelDownloader::partialPath(target));
        ModelDownloader downloader;
        if (!row.refusal.isEmpty())
            downloader.setVerifier([&row](const QString&) { return row.refusal; });
        std::optional<ModelDownloader::Outcome> outcome;
        QString english;
        QObject::connect(&downloader, &ModelDownloader::finished,
                         [&](ModelDownloader::Outcome o, const QString& error, qint64) {
                             outcome = o;
                             english = error;
                         });
        downloader.start(QUrl(m_server.baseUrl() + QString::fromLatin1(row.path)), target);
        ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        ASSERT_EQ(outcome, ModelDownloader::Outcome::Failed);
        const ModelDownloader::Failure& failure = downloader.failure();
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_EQ(modelDownloadFailureTooltip(failure, InterfaceLanguage::english), row.english);
        EXPECT_EQ(modelDownloadFailureTooltip(failure, InterfaceLanguage::russian), row.russian);
        const QString ukrainian = modelDownloadFailureTooltip(failure, InterfaceLanguage::ukrainian);
        EXPECT_FALSE(ukrainian.isEmpty());
        EXPECT_NE(ukrainian, row.english);
        for (const InterfaceLanguage language : kAllInterfaceLanguages) {
            EXPECT_FALSE(modelDownloadFailureTooltip(failure, language).contains(english))
                << "the downloader's English stays in the log";
            if (!row.refusal.isEmpty()) {
                EXPECT_FALSE(modelDownloadFailureTooltip(failure, language).contains(row.refusal));
            }
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// An answer that ends the transfer (a missing file) ends the exchange once:
// nothing logs a complaint about a transfer finished twice.
TEST_F(ModelDownloaderTest, ARefusedDownloadEndsItsReplyOnceWithoutAWarning)
{
    // Logging may come from other threads too: the list is guarded.
    static std::mutex warningsMutex;
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg || type == QtCriticalMsg) {
                std::lock_guard<std::mutex> lock(warningsMutex);
                warnings.append(message);
            }
        });
    ModelDownloader downloader;
    Result r;
    download(QStringLiteral("/missing.bin"), downloader, r);
    // The reply's own last steps run on later turns of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Failed);
    EXPECT_EQ(downloader.failure().httpStatus, 404);
    std::lock_guard<std::mutex> lock(warningsMutex);
    for (const QString& warning : warnings)
        EXPECT_FALSE(warning.contains(QLatin1String("must only be called once"))) << warning.toStdString();
}

// The hub hands a file to its storage with a redirect: followed, also for a
// resumed attempt (which asks the new address for the rest), up to ten in a
// row; an eleventh, or one to an address that is not http(s), fails the
// download as an answer, without a retry.
TEST_F(ModelDownloaderTest, RedirectsAreFollowedAFewTimesToHttpAddressesOnly)
{
    using Kind = ModelDownloader::FailureKind;
    const struct {
        const char* name;
        const char* path;
        bool finishes;
        int redirects; // followed, as the server counts them
    } rows[] = {
        {"one redirect", "/to/0/whole.bin", true, 1},
        {"ten redirects, relative and absolute", "/to/9/whole.bin", true, 10},
        {"a resumed attempt asks the address it was sent to", "/to/0/ranges/cut-once.bin", true, 2},
        {"an eleventh redirect is not followed", "/to/10/whole.bin", false, 11},
        {"a redirect to a file is not followed", "/to-elsewhere/file", false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_requests = 0;
        m_redirectsServed = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ranges.clear();
        }
        QFile::remove(destination());
        QFile::remove(ModelDownloader::partialPath(destination()));
        ModelDownloader downloader;
        Result r;
        ASSERT_NO_FATAL_FAILURE(download(QString::fromLatin1(row.path), downloader, r));
        if (row.finishes) {
            ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Finished) << r.error.toStdString();
            EXPECT_EQ(fileBytes(destination()), QByteArray::fromStdString(kBody));
            EXPECT_EQ(m_redirectsServed.load(), row.redirects);
            if (QByteArray(row.path).contains("cut-once")) {
                const std::vector<std::string> asked = ranges();
                ASSERT_EQ(asked.size(), 2u);
                EXPECT_EQ(asked.back(), "bytes=" + std::to_string(kBody.size() / 2) + "-");
            }
            continue;
        }
        ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Failed);
        // Told as every other request tells a refused redirect: the same
        // on every attempt, so no "try again" and no tooltip beside the
        // sentence, which says what to check.
        const ModelDownloader::Failure& failure = downloader.failure();
        EXPECT_EQ(failure.kind, Kind::Network);
        EXPECT_EQ(failure.network, NetworkFailure::redirectRefused);
        EXPECT_EQ(failure.httpStatus, 302) << "the redirect's status stays for the log";
        EXPECT_FALSE(failure.isNotOnServer());
        EXPECT_FALSE(modelDownloadRetryMayHelp(failure));
        for (const InterfaceLanguage language : kAllInterfaceLanguages) {
            EXPECT_EQ(modelDownloadFailureLine(failure, DownloadedModelKind::speech, language),
                      localizedString(QStringLiteral("model.download.failed.speech"), language) + u' '
                          + localizedString(QStringLiteral("network.failure.redirect"), language));
            EXPECT_EQ(modelDownloadFailureTooltip(failure, language), QString());
        }
        EXPECT_EQ(modelDownloadFailureLine(failure, DownloadedModelKind::speech, InterfaceLanguage::russian),
                  QStringLiteral("Не удалось скачать модель. Сервер перенаправил запрос на адрес, по которому "
                                 "приложение не переходит. Проверьте сеть или прокси."));
        EXPECT_EQ(m_redirectsServed.load(), row.redirects) << "asked once, without a retry";
        EXPECT_EQ(m_requests.load(), 0) << "the file was never asked for";
        EXPECT_FALSE(QFileInfo::exists(destination()));
    }
}

// An answer that is not the file is not read: a refusal of 100 MB (a 401 of
// the hub, a 407 of a proxy) takes no more of the connection than what the
// kernel's buffers hold, and fails the download at once, without a retry.
TEST(ModelDownloaderRefusals, AHugeRefusalIsNotReadAndNotRetried)
{
    constexpr size_t kFarPastTheCap = 8 * 1024 * 1024;
    for (const int status : {401, 407, 500}) {
        SCOPED_TRACE(status);
        HugeAnswerServer server("/refused.bin", status, "text/html", kHugeAnswerBytes);
        const QString destination = testTempDir() + QStringLiteral("/models/refused-%1/ggml-test.bin").arg(status);
        QFile::remove(ModelDownloader::partialPath(destination));
        ModelDownloader downloader;
        std::optional<ModelDownloader::Outcome> outcome;
        QObject::connect(&downloader, &ModelDownloader::finished,
                         [&outcome](ModelDownloader::Outcome o, const QString&, qint64) { outcome = o; });
        ASSERT_NO_FATAL_FAILURE(expectReadNoFurtherThanTheCap(
            server, kFarPastTheCap,
            [&] { downloader.start(QUrl(server.baseUrl() + QStringLiteral("/refused.bin")), destination); },
            [&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome, ModelDownloader::Outcome::Failed);
        const ModelDownloader::Failure& failure = downloader.failure();
        if (status == 407) {
            // The proxy's answer, not the model server's: told as the proxy,
            // with what to do instead of trying again, and no English beside it.
            EXPECT_EQ(failure.kind, ModelDownloader::FailureKind::Network);
            EXPECT_EQ(failure.network, NetworkFailure::proxyNeedsPassword);
            EXPECT_FALSE(modelDownloadRetryMayHelp(failure));
            for (const InterfaceLanguage language : kAllInterfaceLanguages) {
                EXPECT_EQ(modelDownloadFailureLine(failure, DownloadedModelKind::speech, language),
                          localizedString(QStringLiteral("model.download.failed_network.speech"), language)
                              .arg(localizedString(QStringLiteral("network.failure.proxy_password"), language)));
                EXPECT_EQ(modelDownloadFailureTooltip(failure, language), QString());
            }
        } else {
            EXPECT_EQ(failure.kind, ModelDownloader::FailureKind::HttpStatus);
            EXPECT_EQ(failure.httpStatus, status);
            EXPECT_EQ(failure.network, NetworkFailure::none);
        }
        EXPECT_EQ(server.requests(), 1);
        EXPECT_EQ(QFileInfo(ModelDownloader::partialPath(destination)).size(), 0);
    }
}

// A server that stops sending midway ends each attempt at the stall limit;
// after the retries the download fails as stalled.
TEST_F(ModelDownloaderTest, AServerThatStopsSendingEndsAsStalledAfterTheRetries)
{
    ModelDownloader downloader;
    downloader.setStallLimit(std::chrono::milliseconds(300));
    Result r;
    ASSERT_NO_FATAL_FAILURE(download(QStringLiteral("/slow.bin"), downloader, r));
    ASSERT_EQ(r.outcome, ModelDownloader::Outcome::Failed);
    EXPECT_EQ(downloader.failure().kind, ModelDownloader::FailureKind::Stalled);
    EXPECT_EQ(downloader.failure().network, NetworkFailure::timedOut);
    EXPECT_EQ(downloader.failure().httpStatus, 200);
    EXPECT_EQ(m_requests.load(), 1 + ModelDownloader::kMaxRetries);
    EXPECT_FALSE(QFileInfo::exists(destination()));
}
