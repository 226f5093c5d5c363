// SPDX-License-Identifier: MIT
#pragma once

#include "support/LocalHttpServer.h"
#include "support/TestUtil.h"

#include <sys/socket.h>

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qrv::test {

// An answer far larger than any client here reads whole.
inline constexpr size_t kHugeAnswerBytes = 100 * 1024 * 1024;

// A local server that answers GET and POST `path` with `status` and a body of
// `bodyBytes` letters made on the fly (chunked: the server never holds it), through
// a small socket send buffer. It counts the bytes the connection took before
// the client closed it or stopped reading: how far the client read.
class HugeAnswerServer {
public:
    static constexpr size_t kChunkBytes = 16 * 1024;

    // `giveUpAfter`: how long a write the client does not take waits before
    // the server ends the answer there. The default outlasts a hold
    // (holdUntilSentOrStalled ends once a write has waited a second): a
    // client that reads on once its thread runs again is sent the body on,
    // past what buffers hold, so a missing cap shows.
    HugeAnswerServer(const std::string& path, int status, const char* contentType, size_t bodyBytes,
                     std::chrono::seconds giveUpAfter = std::chrono::seconds(30))
    {
        // Little left in kernel buffers: what is sent is close to what the
        // client took.
        m_http.server().set_socket_options([](socket_t socket) {
            const int yes = 1;
            const int sendBuffer = 16 * 1024;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
        });
        // A client that stops reading leaves the server's write waiting this
        // long before the server gives up on it: the end of a stalled answer.
        m_http.server().set_write_timeout(giveUpAfter.count(), 0);
        const auto answer = [this, status, contentType, bodyBytes](const httplib::Request&,
                                                                   httplib::Response& response) {
            ++m_requests;
            response.status = status;
            response.set_chunked_content_provider(contentType, [this, bodyBytes](size_t, httplib::DataSink& sink) {
                static const std::string chunk = noise(kChunkBytes);
                // The first kilobyte goes out at once, the rest once the
                // test lets it (release()).
                if (m_sent.load() >= kFirstBytes) {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
                }
                const size_t left = bodyBytes - m_sent.load();
                const size_t size = std::min({left, chunk.size(), m_sent.load() < kFirstBytes ? kFirstBytes : left});
                update([this] { m_writeSince = std::chrono::steady_clock::now(); });
                const bool written = size > 0 && sink.write(chunk.data(), size);
                update([this] { m_writeSince.reset(); });
                if (!written) {
                    update([this] { m_ended = true; });
                    return false;
                }
                update([this, size] { m_sent += size; });
                if (m_sent.load() >= bodyBytes)
                    sink.done();
                return true;
            });
        };
        m_http.server().Get(path, answer);
        m_http.server().Post(path, answer);
        m_http.start();
    }

    static constexpr size_t kFirstBytes = 1024;

    ~HugeAnswerServer()
    {
        release();
        m_http.stop();
    }
    HugeAnswerServer(const HugeAnswerServer&) = delete;
    HugeAnswerServer& operator=(const HugeAnswerServer&) = delete;

    QString baseUrl() const { return m_http.baseUrl(); }
    // Lets the body past its first kilobyte go out.
    void release()
    {
        update([this] { m_released = true; });
    }
    // The body bytes the connection took.
    size_t sent() const { return m_sent.load(); }
    bool ended() const { return m_ended.load(); }
    // The requests that reached the server (every one is given the answer).
    int requests() const { return m_requests.load(); }

    // Blocks the calling thread (its event loop does not run: a client on it
    // reads nothing meanwhile) until the server has sent `bytes`, or one of
    // its writes has waited a second for the client (or it gave up). True
    // when `bytes` went out.
    bool holdUntilSentOrStalled(size_t bytes)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::unique_lock lock(m_mutex);
        const auto stalled = [&] {
            return m_ended.load()
                   || (m_writeSince && std::chrono::steady_clock::now() - *m_writeSince >= std::chrono::seconds(1));
        };
        while (m_sent.load() < bytes && !stalled() && std::chrono::steady_clock::now() < limit)
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        return m_sent.load() >= bytes;
    }

private:
    // Letters that do not compress: a client that asks for compressed
    // answers gets as many bytes over the connection as the body holds.
    static std::string noise(size_t bytes)
    {
        std::string text(bytes, ' ');
        quint32 state = 2463534242u;
        for (char& c : text) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = char('a' + state % 26);
        }
        return text;
    }

    template <typename Change>
    void update(Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    std::atomic<size_t> m_sent{0};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_requests{0};
    bool m_released = false;
    // When the write under way started; none between writes.
    std::optional<std::chrono::steady_clock::time_point> m_writeSince;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Last, so it stops before what its handler uses goes.
    LocalHttpServer m_http;
};

// A client meets a huge answer of `server` while the app's thread is busy
// (held here, as a loaded machine holds it). `start` sends the client's
// request; the thread runs until the answer's first kilobyte has gone out
// (or the client has ended: a refusal's body may go unread), then `atFirstBytes`
// runs, when given. The rest of the body may then go out while the thread
// is held, and after that the thread runs until `ended` says the client is
// done. The connection must have taken less than `farPastTheCap`, both
// while the thread was held and in all: the client's cap and a short
// read-ahead, never the body.
inline void expectReadNoFurtherThanTheCap(HugeAnswerServer& server, size_t farPastTheCap,
                                          const std::function<void()>& start, const std::function<bool()>& ended,
                                          const std::function<void()>& atFirstBytes = {})
{
    start();
    ASSERT_TRUE(waitUntil([&] { return server.sent() >= HugeAnswerServer::kFirstBytes || ended(); }));
    if (atFirstBytes)
        atFirstBytes();
    server.release();
    const bool readOn = server.holdUntilSentOrStalled(farPastTheCap);
    ASSERT_TRUE(waitUntil(ended));
    EXPECT_FALSE(readOn) << "the connection took " << server.sent() << " bytes while the app's thread was busy";
    EXPECT_LT(server.sent(), farPastTheCap);
}

} // namespace qrv::test
