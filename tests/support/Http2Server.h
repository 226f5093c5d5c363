// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qrv::test {

// A real HTTP/2 server over TLS on 127.0.0.1 (support/h2_server.py) for as
// long as the object lives, with its own folder for its certificate and its
// record of what it saw. It speaks nothing but HTTP/2 (ALPN "h2"): a client
// that answers over it used HTTP/2. The first segment of a request's path
// names the answer (the script's header lists them), so a base address such
// as baseUrl("/huge401") makes every request under it get that answer.
//
// Trust its certificate for the test with
// TrustedCertificate(server.certificatePath()).
class Http2Server final {
public:
    Http2Server();
    ~Http2Server();
    Http2Server(const Http2Server&) = delete;
    Http2Server& operator=(const Http2Server&) = delete;

    // Whether it runs and said where it listens.
    bool isRunning() const { return m_port > 0; }
    QString certificatePath() const;
    // "https://127.0.0.1:<port>" followed by `prefix`.
    QString baseUrl(const QString& prefix = {}) const;

    // What the server saw so far:
    //  connections        HTTP/2 connections it took
    //  protocols          the protocol each of them agreed on ("h2")
    //  refusedConnections connections that did not offer HTTP/2
    //  requests           requests it answered (or began to)
    //  lastBodyBytes      the last request's body, whole, in bytes
    //  lastFileBytes      the last form's "file" part in bytes (-1: none)
    //  lastFileSha256     its SHA-256 in hex
    //  multipartOk        the last form came whole, boundaries and all
    //  hugeSent           body bytes of the last /huge answer that went out
    //  hugeEnded          that answer ended: sent whole, or the client
    //                     reset its stream or closed the connection
    //  clientResets       streams the client reset
    QJsonObject stats() const;
    // The connections it took, and the protocol each agreed on.
    int connections() const;
    QStringList protocols() const;
    // Connections it closed because they did not offer HTTP/2.
    int refusedConnections() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace qrv::test
