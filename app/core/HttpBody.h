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

// A "multipart/form-data" body: text fields and files, in the order they
// were added. The transport frames it (boundary, part headers, names quoted
// as a form quotes them); a file's part is read from its device as it is
// sent.
class HttpForm {
public:
    struct Part {
        QByteArray name;
        // A field's value; empty for a file.
        QByteArray value;
        // A file's name and type, and its bytes.
        QByteArray fileName;
        QByteArray mediaType;
        HttpBody file;
        bool isFile = false;
    };

    HttpForm();
    ~HttpForm();
    HttpForm(HttpForm&&) noexcept;
    HttpForm& operator=(HttpForm&&) noexcept;

    void addField(const QByteArray& name, const QByteArray& value);
    // A file's part; `device` is open, its next `size` bytes are the part.
    void addFile(const QByteArray& name, const QByteArray& fileName, const QByteArray& mediaType,
                 std::unique_ptr<QIODevice> device, qint64 size);

    // The parts, in order; each stays where it is while the form lives.
    const std::vector<std::unique_ptr<Part>>& parts() const { return m_parts; }

private:
    std::vector<std::unique_ptr<Part>> m_parts;
};

} // namespace qrv
