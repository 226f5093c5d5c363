// SPDX-License-Identifier: MIT
#include "support/LocalHttpServer.h"

#include <fstream>
#include <sstream>
#include <string>

namespace qrv::test {

// One request per connection unless a test asks for more: the server's
// stop waits out a connection a client keeps for its next request (the
// keep-alive time, 5 s), and the app's shared session keeps them.
LocalHttpServer::LocalHttpServer()
{
    m_server.set_keep_alive_max_count(1);
}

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

int LocalHttpServer::connectionsClosedByClient() const
{
    // Lines of /proc/net/tcp: "sl local_address rem_address st ...", the
    // addresses as hex "ADDR:PORT"; state 08 is CLOSE_WAIT (the peer's FIN
    // has arrived, our end is still open).
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state))
            continue;
        const auto colon = local.find(':');
        if (colon == std::string::npos)
            continue;
        if (std::stoi(local.substr(colon + 1), nullptr, 16) == m_port && state == "08")
            ++count;
    }
    return count;
}

} // namespace qrv::test
