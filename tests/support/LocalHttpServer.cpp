// SPDX-License-Identifier: MIT
#include "support/LocalHttpServer.h"

namespace qrv::test {

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

void LocalHttpServer::start()
{
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // The socket listens from bind on, so clients may connect at once. Wait
    // for the accept loop all the same: stop() before it runs would not end
    // it, and the join in stop() would hang.
    while (!m_server.is_running())
        std::this_thread::yield();
}

void LocalHttpServer::stop()
{
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace qrv::test
