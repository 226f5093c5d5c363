// SPDX-License-Identifier: MIT
#include "net/HttpBody.h"

#include <QIODevice>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qrv {

HttpBody::HttpBody() = default;
HttpBody::~HttpBody() = default;
HttpBody::HttpBody(HttpBody&&) noexcept = default;
HttpBody& HttpBody::operator=(HttpBody&&) noexcept = default;

void HttpBody::append(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    m_size += bytes.size();
    const qint64 size = bytes.size();
    m_pieces.push_back(Piece{std::move(bytes), nullptr, size, 0, 0});
}

void HttpBody::append(std::unique_ptr<QIODevice> device, qint64 size)
{
    if (!device || size <= 0)
        return;
    m_size += size;
    const qint64 start = device->pos();
    m_pieces.push_back(Piece{{}, std::move(device), size, 0, start});
}

bool HttpBody::atEnd() const
{
    return m_current >= m_pieces.size() || !m_failed.isEmpty();
}

qint64 HttpBody::read(char* into, qint64 max)
{
    qint64 written = 0;
    while (!atEnd() && written < max) {
        Piece& piece = m_pieces[m_current];
        const qint64 want = std::min(max - written, piece.size - piece.taken);
        if (piece.device) {
            const qint64 got = piece.device->read(into + written, want);
            if (got <= 0) {
                // The file ended or failed before the size it was sent
                // with: the request cannot go on without lying about it.
                m_failed = piece.device->errorString();
                if (m_failed.isEmpty() || m_failed == QLatin1String("Unknown error"))
                    m_failed = QStringLiteral("the file ended %1 bytes early").arg(piece.size - piece.taken);
                break;
            }
            written += got;
            piece.taken += got;
        } else {
            std::memcpy(into + written, piece.bytes.constData() + piece.taken, size_t(want));
            written += want;
            piece.taken += want;
        }
        // A piece read whole stays: the body may be sent again (rewind()).
        if (piece.taken >= piece.size)
            ++m_current;
    }
    return written;
}

bool HttpBody::rewind()
{
    if (!m_failed.isEmpty())
        return false;
    for (Piece& piece : m_pieces) {
        if (piece.device && piece.taken > 0 && !piece.device->seek(piece.start))
            return false;
        piece.taken = 0;
    }
    m_current = 0;
    return true;
}

HttpForm::HttpForm() : m_boundary(QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper()) {}
HttpForm::~HttpForm() = default;
HttpForm::HttpForm(HttpForm&&) noexcept = default;
HttpForm& HttpForm::operator=(HttpForm&&) noexcept = default;

void HttpForm::addField(const QByteArray& name, const QByteArray& value)
{
    m_body.append("--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value
                  + "\r\n");
}

void HttpForm::addFile(const QByteArray& name, const QByteArray& fileName, const QByteArray& mediaType,
                       std::unique_ptr<QIODevice> device, qint64 size)
{
    m_body.append("--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\""
                  + fileName + "\"\r\nContent-Type: " + mediaType + "\r\n\r\n");
    m_body.append(std::move(device), size);
    m_body.append(QByteArrayLiteral("\r\n"));
}

QByteArray HttpForm::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

HttpBody HttpForm::takeBody()
{
    m_body.append("--" + m_boundary + "--\r\n");
    return std::exchange(m_body, HttpBody());
}

} // namespace qrv
