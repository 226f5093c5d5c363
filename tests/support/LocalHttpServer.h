// SPDX-License-Identifier: MIT
#pragma once

#include <httplib.h>

#include <QString>

#include <memory>
#include <thread>

namespace qrv::test {

// A real HTTP server on 127.0.0.1 at a free port, running on its own thread
// for the lifetime of the object. Register handlers on server() before
// start(); baseUrl() is what the code under test points its override at.
class LocalHttpServer final {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& server() { return m_server; }
    void start();
    void stop();
    int port() const { return m_port; }
    QString baseUrl() const;
    // Connections the client has closed while the server still holds them
    // (a handler that has not answered yet): how an aborted request looks
    // from the server's side. Read from the kernel's table of TCP sockets.
    int connectionsClosedByClient() const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace qrv::test
