// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;
class QNetworkRequest;

namespace qrv {

// The body of a network reply that is read whole (a service's refusal, the
// update feed), taken as it arrives and never past a cap: the reply reads no
// further ahead than kReadAheadBytes, and the byte past the cap aborts the
// transfer. The reply then finishes as aborted (OperationCanceledError) with
// exceeded() true; its status and headers stay readable. A server that sends
// without end costs no memory. Lives as a child of its reply, on its thread.
class BoundedReplyBody final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoundedReplyBody)

public:
    static constexpr qint64 kReadAheadBytes = 64 * 1024;

    // Asks for the body as it is: Qt reads a compressed one ahead without
    // bound while it unpacks it, and the cap counts the bytes that come.
    static void prepare(QNetworkRequest& request);

    // Reads `reply` from now on; create it right after the request, prepared,
    // is sent.
    BoundedReplyBody(QNetworkReply& reply, qint64 cap);

    // What came, at most `cap` bytes (what the reply still holds is read
    // first). Call once the reply has finished.
    QByteArray body();
    // The body was longer than `cap`: the transfer was aborted.
    bool exceeded() const { return m_exceeded; }

private:
    void readAvailable();

    QNetworkReply& m_reply;
    qint64 m_cap;
    QByteArray m_body;
    bool m_exceeded = false;
};

} // namespace qrv
