// SPDX-License-Identifier: MIT
#pragma once

#include "core/HttpBody.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QTcpSocket;

namespace qrv {

// One HTTP/1.1 request on a connection of its own ("Connection: close"):
// TLS for https (the system's certificates, nothing ignored), through the
// application's proxy. It reads an answer only as far as its reader takes
// it: the connection holds at most kReadAheadBytes and the decoded body as
// much again, whatever the status. (The network access manager reads a 401's
// or 407's body whole before it hands anything over, as it sees whether to
// authenticate: a refusal of any size would land in memory.)
//
// Every ending emits `finished` once: the whole answer came (error() is
// NoError), or the connection failed, closed early, or stalled (see
// setStallLimit). Body bytes decoded before the end stay readable. abort()
// ends it without a signal. Redirects are answers, never followed.
class HttpExchange final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpExchange)

public:
    using Header = QPair<QByteArray, QByteArray>;
    static constexpr qint64 kReadAheadBytes = 64 * 1024;

    // `headers` go as they are (the caller keeps line breaks out of them);
    // Host, Content-Length and Connection are added.
    HttpExchange(QByteArray method, QUrl url, QList<Header> headers, HttpBody body, QObject* parent = nullptr);
    ~HttpExchange() override;

    // Ends the exchange as TimeoutError when no byte moved either way for
    // this long; zero (the default) waits as long as the connection lasts.
    void setStallLimit(std::chrono::milliseconds limit);
    void start();
    void abort();

    // The answer's status; 0 until its whole head came.
    int status() const { return m_headDone ? m_status : 0; }
    // A header's first value, its name matched without case; "" without it.
    QByteArray header(QByteArrayView name) const;
    // Body bytes decoded and not read yet.
    qint64 bytesAvailable() const { return m_decoded.size(); }
    QByteArray read(qint64 max);
    bool isFinished() const { return m_state == State::Ended; }
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    // The status and the headers came.
    void headReceived();
    void readyRead();
    void finished();

private:
    enum class State { Idle, Connecting, Exchanging, Ended };
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkPart { Size, Data, DataEnd, Trailer };

    void sendHead();
    void sendBody();
    // Takes what the connection holds as far as the read-ahead allows.
    void pump();
    void schedulePump();
    bool readHead();
    bool startBody();
    // Decodes body bytes into m_decoded; false when nothing more can be done now.
    bool decodeSome();
    void onDisconnected();
    void onSocketError();
    // The server sends nothing more.
    bool peerClosed() const;
    void fail(QNetworkReply::NetworkError error, const QString& message);
    // Ends with `finished`.
    void end();
    // Ends without a signal: the connection is dropped.
    void close();
    void moved();

    QByteArray m_method;
    QUrl m_url;
    QList<Header> m_requestHeaders;
    HttpBody m_body;
    QTcpSocket* m_socket = nullptr;
    QTimer m_stall;
    std::chrono::milliseconds m_stallLimit{0};
    State m_state = State::Idle;
    bool m_connected = false;
    bool m_pumpScheduled = false;
    bool m_peerClosedSending = false;
    QStringList m_tlsErrors;

    // The answer.
    int m_status = 0;
    QList<Header> m_headers;
    qint64 m_headBytes = 0;
    bool m_headDone = false;
    Framing m_framing = Framing::None;
    ChunkPart m_chunkPart = ChunkPart::Size;
    qint64 m_remaining = 0;
    bool m_bodyDone = false;
    QByteArray m_decoded;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};

} // namespace qrv
