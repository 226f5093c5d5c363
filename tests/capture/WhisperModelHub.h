// SPDX-License-Identifier: MIT
#pragma once

// A local model hub and a data folder of its own for each test of the
// on-device models: the hub serves a synthetic ggml model as ggml-tiny.bin
// and ggml-base.bin (ggml-small.bin is missing), at once or, with m_slow,
// holding the body back after a first chunk until the test ends, or, with
// m_trickle, one piece (a fiftieth) more each time the test lets one go
// (letPiecesGo); with serveInstead() it answers 200 with other bytes in
// place of the model. Every other model file is missing (404), unless the
// test gives it another status (answerWith); the files asked about with a
// HEAD are listed (questions), and with holdQuestions() a HEAD waits until
// the test lets it go.
#include "TinyWhisperModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qrv::test {

inline const QString kTiny = QStringLiteral("openai_whisper-tiny");
inline const QString kBase = QStringLiteral("openai_whisper-base");
inline const QString kSmall = QStringLiteral("openai_whisper-small");
inline const QString kLarge = QStringLiteral("openai_whisper-large-v3");

inline std::string& modelBytes()
{
    static std::string bytes = [] {
        const QString path = testTempDir() + QStringLiteral("/hub-model.bin");
        writeTinyWhisperModel(path.toStdString(), TinyWhisperDims::forTests());
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }();
    return bytes;
}

template <typename T>
inline bool waitForFuture(const QFuture<T>& future)
{
    return waitUntil([&future] { return future.isFinished(); }, std::chrono::seconds(120));
}

class WhisperModelHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a data folder of its own.
        m_dataHome = testTempDir() + QStringLiteral("/data-")
                     + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(m_dataHome);
        qputenv("XDG_DATA_HOME", m_dataHome.toUtf8());

        auto& s = m_server.server();
        // ggml-tiny.bin and ggml-base.bin are served; ggml-small.bin is
        // missing; with m_slow the body is held back after a first chunk.
        s.Get(R"(/ggerganov/whisper\.cpp/resolve/main/(ggml-(tiny|base)\.bin))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  ++m_requests;
                  res.status = 200;
                  {
                      std::lock_guard<std::mutex> lock(m_mutex);
                      if (req.method == "HEAD")
                          m_questions.push_back(QString::fromStdString(req.matches[1]));
                      if (const auto status = m_statusOf.find(req.matches[1]); status != m_statusOf.end()) {
                          res.status = status->second;
                          return;
                      }
                      if (m_instead) {
                          res.set_content(*m_instead, "text/html");
                          return;
                      }
                  }
                  const std::string& body = modelBytes();
                  if (m_trickle) {
                      res.set_content_provider(body.size(), "application/octet-stream",
                                               [this, &body](size_t offset, size_t length, httplib::DataSink& sink) {
                                                   std::unique_lock<std::mutex> lock(m_mutex);
                                                   // About fifty pieces: each moves the progress on.
                                                   const size_t pieceSize = body.size() / 50 + 1;
                                                   const size_t piece = offset / pieceSize;
                                                   m_cv.wait(lock, [this, piece] {
                                                       return m_released || int(piece) < m_piecesLetGo;
                                                   });
                                                   sink.write(body.data() + offset, std::min(length, pieceSize));
                                                   return true;
                                               });
                      return;
                  }
                  if (!m_slow) {
                      res.set_content(body, "application/octet-stream");
                      return;
                  }
                  res.set_content_provider(body.size(), "application/octet-stream",
                                           [this, &body](size_t offset, size_t length, httplib::DataSink& sink) {
                                               if (offset == 0) {
                                                   sink.write(body.data(), 4096);
                                                   return true;
                                               }
                                               std::unique_lock<std::mutex> lock(m_mutex);
                                               m_cv.wait(lock, [this] { return m_released; });
                                               sink.write(body.data() + offset, length);
                                               return true;
                                           });
              });
        s.Get(R"(/ggerganov/whisper\.cpp/resolve/main/(ggml-[^/]+\.bin))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  const std::string file = req.matches[1];
                  std::unique_lock<std::mutex> lock(m_mutex);
                  if (req.method == "HEAD") {
                      m_questions.push_back(QString::fromStdString(file));
                      m_cv.wait(lock, [this] { return m_released || !m_questionsHeld; });
                  }
                  const auto status = m_statusOf.find(file);
                  res.status = status == m_statusOf.end() ? 404 : status->second;
                  if (res.status >= 300 && res.status < 400)
                      res.set_header("Location", "/storage/" + file);
              });
        m_server.start();
        qputenv("QRV_MODEL_HUB_URL", m_server.baseUrl().toUtf8());
    }

    // The hub answers `status`, without a body, for `file`.
    void answerWith(const std::string& file, int status)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statusOf[file] = status;
    }
    // The hub answers for `file` as it did before answerWith.
    void answerAsBefore(const std::string& file)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statusOf.erase(file);
    }
    // The files asked about with a HEAD so far, in order.
    QStringList questions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_questions;
    }
    void holdQuestions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_questionsHeld = true;
    }
    void releaseQuestions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_questionsHeld = false;
        m_cv.notify_all();
    }

    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
            m_cv.notify_all();
        }
        // The handlers read the members below the server, which are
        // destroyed before it: a question still being answered ends first.
        m_server.stop();
    }

    // Lets `count` more pieces of a trickled model go to the downloader.
    void letPiecesGo(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_piecesLetGo += count;
        m_cv.notify_all();
    }

    // Answers every model request with `body` (status 200, its true length).
    void serveInstead(std::string body)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_instead = std::move(body);
    }
    // The model again, after serveInstead().
    void serveTheModel()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_instead.reset();
    }

    QString repository() const
    {
        return m_dataHome + QStringLiteral("/Quorvellantis/huggingface/models/ggerganov/whisper.cpp");
    }

    // A complete model folder made by hand, as a finished download leaves it.
    void installByHand(const QString& folder, const QString& file, const QByteArray& bytes, qint64 recordedSize = -1)
    {
        const QString dir = repository() + u'/' + folder;
        QDir().mkpath(dir);
        QFile out(dir + u'/' + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QFile record(dir + QStringLiteral("/.download.json"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(
            QJsonDocument(QJsonObject{{QStringLiteral("fileName"), file},
                                      {QStringLiteral("sizeBytes"), recordedSize >= 0 ? recordedSize : bytes.size()}})
                .toJson());
    }

    QString m_dataHome;
    LocalHttpServer m_server;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_slow{false};
    std::atomic<bool> m_trickle{false};
    int m_piecesLetGo = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    std::optional<std::string> m_instead;
    std::map<std::string, int> m_statusOf;
    QStringList m_questions;
    bool m_questionsHeld = false;
};

} // namespace qrv::test
