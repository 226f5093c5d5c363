// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace qrv {

// A request body sent as it is read: bytes held in memory and open devices
// (a recording's file) one after the other, a device a piece at a time, so a
// long recording is never read into memory whole.
class HttpBody {
public:
    HttpBody();
    ~HttpBody();
    HttpBody(HttpBody&&) noexcept;
    HttpBody& operator=(HttpBody&&) noexcept;
    HttpBody(const HttpBody&) = delete;
    HttpBody& operator=(const HttpBody&) = delete;

    void append(QByteArray bytes);
    // `device` is open for reading; its next `size` bytes are sent.
    void append(std::unique_ptr<QIODevice> device, qint64 size);

    // The bytes the whole body holds: its Content-Length.
    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // The next at most `max` bytes, in order, into `into`: the count of
    // bytes written there, 0 at the end. A device that gives fewer bytes
    // than it was appended with ends the body early: `failed` then says why
    // (and the body is not sent whole).
    qint64 read(char* into, qint64 max);
    bool atEnd() const;
    QString failed() const { return m_failed; }
    // Back to the first byte, for a request sent again (a kept connection
    // that closed as it was reused): false when a device cannot go back.
    bool rewind();

private:
    struct Piece {
        QByteArray bytes;
        std::unique_ptr<QIODevice> device;
        qint64 size = 0;
        qint64 taken = 0;
        // Where the device stood when it was appended.
        qint64 start = 0;
    };
    std::vector<Piece> m_pieces;
    size_t m_current = 0;
    qint64 m_size = 0;
    QString m_failed;
};

// A "multipart/form-data" body laid out byte for byte (CRLF is "\r\n", B
// the boundary): each part is "--" B CRLF, its Content-Disposition line
// (`name="…"`, and for a file `; filename="…"` and a Content-Type line),
// CRLF, its value and CRLF, in the order the parts were added; the body ends
// with "--" B "--" CRLF. Names, file names and values go as they are,
// without escaping: the caller keeps quotes and line breaks out of names and
// file names. The boundary is a new UUID in its upper-case 36-character form
// for every form. A file's part is read from its device as the body is sent.
class HttpForm {
public:
    HttpForm();
    ~HttpForm();
    HttpForm(HttpForm&&) noexcept;
    HttpForm& operator=(HttpForm&&) noexcept;

    void addField(const QByteArray& name, const QByteArray& value);
    // A file's part; `device` is open, its next `size` bytes are the part.
    void addFile(const QByteArray& name, const QByteArray& fileName, const QByteArray& mediaType,
                 std::unique_ptr<QIODevice> device, qint64 size);

    const QByteArray& boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=" and the boundary.
    QByteArray contentType() const;
    // The whole body, closing boundary included; the form is left empty.
    HttpBody takeBody();

private:
    QByteArray m_boundary;
    HttpBody m_body;
};

} // namespace qrv
