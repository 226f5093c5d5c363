// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QTcpServer>

class QTcpSocket;

namespace qrv::test {

// A forward proxy for plain http on 127.0.0.1 that carries a request only
// with the password it knows, asked for in one scheme: Basic or Digest (MD5,
// qop "auth"), whose credentials it checks, or NTLM, whose messages it
// checks by their form only (a negotiation, then an authentication naming
// the user). It reads each request whole, its body by its Content-Length,
// before it answers; it answers for the server itself, and passes nothing
// of a request it asks a password for on. It keeps each request's
// Proxy-Authorization ("" for none) and the body of each request it carried.
// Runs on the thread that made it, on its event loop.
class PasswordProxy {
public:
    enum class Scheme { basic, digest, ntlm };
    static constexpr const char* kUser = "dictation";
    static constexpr const char* kPassword = "c0rrect horse";
    static constexpr const char* kRealm = "office proxy";
    static constexpr const char* kNonce = "5ab3f0c1d2e94a7b8c6d";

    // `carried` is the answer to a request it carries, as it goes out.
    explicit PasswordProxy(Scheme scheme,
                           QByteArray carried = "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nthrough the proxy");

    // The proxy's address with `password` in it, as a user writes it in
    // http_proxy; without a password for null.
    QByteArray address(const char* password) const;
    QByteArrayList authorizations() const { return m_authorizations; }
    // The request lines, in order.
    QByteArrayList requestLines() const { return m_requestLines; }
    // The bodies of the requests it carried (passed the password), in order.
    QByteArrayList carriedBodies() const { return m_carriedBodies; }

private:
    void take(QTcpSocket* socket);
    // The answer to a request, and whether it carries it.
    QByteArray answer(const QByteArray& method, const QByteArray& target, const QByteArray& authorization,
                      bool* carries) const;

    Scheme m_scheme;
    QByteArray m_carried;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QByteArrayList m_authorizations;
    QByteArrayList m_requestLines;
    QByteArrayList m_carriedBodies;
    // Goes first, with its connections, while what they note still stands.
    QTcpServer m_server;
};

} // namespace qrv::test
