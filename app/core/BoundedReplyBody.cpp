// SPDX-License-Identifier: MIT
#include "core/BoundedReplyBody.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace qrv {

void BoundedReplyBody::prepare(QNetworkRequest& request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}

BoundedReplyBody::BoundedReplyBody(QNetworkReply& reply, qint64 cap) : QObject(&reply), m_reply(reply), m_cap(cap)
{
    m_reply.setReadBufferSize(kReadAheadBytes);
    connect(&m_reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::readAvailable);
}

QByteArray BoundedReplyBody::body()
{
    readAvailable();
    return m_body.left(m_cap);
}

void BoundedReplyBody::readAvailable()
{
    if (m_exceeded)
        return;
    // One byte past the cap tells a body over it; the rest is never read.
    const qint64 room = m_cap + 1 - m_body.size();
    if (room > 0 && m_reply.isOpen())
        m_body += m_reply.read(room);
    if (m_body.size() <= m_cap)
        return;
    m_exceeded = true;
    m_body.truncate(m_cap);
    if (m_reply.isRunning())
        m_reply.abort();
}

} // namespace qrv

#include "moc_BoundedReplyBody.cpp"
