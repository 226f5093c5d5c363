// SPDX-License-Identifier: MIT
#include "capture/WhisperModelFile.h"

#include <QFile>
#include <QFileInfo>

#include <ggml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qrv {

namespace {

// Reads the file through a buffer of its own. The vocabulary is some fifty
// thousand short records, each a length and the bytes it skips: skipping
// within the buffer costs nothing, where a seek of the file would be a system
// call for every token (tens of milliseconds at every load of the model).
// Only a skip past the buffer, over a tensor's data, seeks the file.
class Reader {
public:
    explicit Reader(QFile& file) : m_file(file), m_size(file.size()), m_buffer(kBufferBytes, Qt::Uninitialized) {}

    bool i32(int32_t& value) { return bytes(&value, sizeof value); }
    bool u32(uint32_t& value) { return bytes(&value, sizeof value); }
    bool bytes(void* out, qint64 count)
    {
        char* to = static_cast<char*>(out);
        while (count > 0) {
            if (m_next == m_end && !fill())
                return false;
            const qint64 n = std::min(count, m_end - m_next);
            std::memcpy(to, m_buffer.constData() + m_next, static_cast<size_t>(n));
            m_next += n;
            to += n;
            count -= n;
        }
        return true;
    }
    bool skip(qint64 count)
    {
        if (count < 0 || count > remaining())
            return false;
        if (count <= m_end - m_next) {
            m_next += count;
            return true;
        }
        const qint64 target = position() + count;
        m_next = m_end = 0;
        m_filePos = target;
        return m_file.seek(target);
    }
    qint64 remaining() const { return m_size - position(); }

private:
    static constexpr qint64 kBufferBytes = 64 * 1024;

    qint64 position() const { return m_filePos - (m_end - m_next); }
    bool fill()
    {
        const qint64 n = m_file.read(m_buffer.data(), kBufferBytes);
        if (n <= 0)
            return false;
        m_next = 0;
        m_end = n;
        m_filePos += n;
        return true;
    }

    QFile& m_file;
    qint64 m_size;
    QByteArray m_buffer;
    qint64 m_next = 0;    // the next unread byte in the buffer
    qint64 m_end = 0;     // one past the last byte the buffer holds
    qint64 m_filePos = 0; // the file's offset just past the buffered bytes
};

QString truncated(const QString& where)
{
    return QStringLiteral("The model file is truncated (it ends inside %1). Delete the model and download it again.")
        .arg(where);
}

QString damaged(const QString& what)
{
    return QStringLiteral("The model file is damaged (%1). Delete the model and download it again.").arg(what);
}

} // namespace

QString WhisperModelFile::check(const QString& path)
{
    QFile file(path);
    // Unbuffered: the reader keeps a buffer of its own.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("The model file %1 cannot be read.").arg(path);
    Reader in(file);

    uint32_t magic = 0;
    if (!in.u32(magic))
        return truncated(QStringLiteral("its header"));
    if (magic != GGML_FILE_MAGIC)
        return QStringLiteral("The file %1 is not a ggml Whisper model.").arg(QFileInfo(path).fileName());

    // n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer,
    // n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype
    int32_t h[11] = {};
    for (int32_t& value : h) {
        if (!in.i32(value))
            return truncated(QStringLiteral("its hyper-parameters"));
    }
    for (int i = 0; i < 10; ++i) {
        if (h[i] <= 0 || h[i] > 1'000'000)
            return damaged(QStringLiteral("hyper-parameter %1 is %2").arg(i).arg(h[i]));
    }
    if (h[2] != h[6] || h[2] % h[3] != 0 || h[6] % h[7] != 0)
        return damaged(QStringLiteral("inconsistent layer sizes"));
    if (h[10] < 0 || ggml_ftype_to_ggml_type(ggml_ftype(h[10] % GGML_QNT_VERSION_FACTOR)) == GGML_TYPE_COUNT)
        return damaged(QStringLiteral("unknown weight type %1").arg(h[10]));
    const int32_t audioLayers = h[4];
    const int32_t textLayers = h[8];

    int32_t mels = 0;
    int32_t fft = 0;
    if (!in.i32(mels) || !in.i32(fft))
        return truncated(QStringLiteral("its mel filters"));
    if (mels <= 0 || mels > 1024 || fft <= 0 || fft > 4096)
        return damaged(QStringLiteral("mel filter size %1 x %2").arg(mels).arg(fft));
    if (!in.skip(qint64(mels) * fft * qint64(sizeof(float))))
        return truncated(QStringLiteral("its mel filters"));

    int32_t vocab = 0;
    if (!in.i32(vocab))
        return truncated(QStringLiteral("its vocabulary"));
    if (vocab <= 0 || vocab > h[0])
        return damaged(QStringLiteral("vocabulary of %1 tokens").arg(vocab));
    for (int32_t i = 0; i < vocab; ++i) {
        uint32_t length = 0;
        if (!in.u32(length))
            return truncated(QStringLiteral("its vocabulary"));
        if (length > 4096)
            return damaged(QStringLiteral("token %1 is %2 bytes long").arg(i).arg(length));
        if (!in.skip(length))
            return truncated(QStringLiteral("its vocabulary"));
    }

    // The tensor records run to the end of the file.
    const qint64 expected = 7 + 15 * qint64(audioLayers) + 4 + 24 * qint64(textLayers);
    qint64 tensors = 0;
    while (in.remaining() > 0) {
        int32_t dims = 0;
        int32_t nameLength = 0;
        int32_t type = 0;
        if (!in.i32(dims) || !in.i32(nameLength) || !in.i32(type))
            return truncated(QStringLiteral("tensor %1").arg(tensors + 1));
        if (dims < 1 || dims > 4 || nameLength < 1 || nameLength > 256 || type < 0 || type >= GGML_TYPE_COUNT
            || ggml_type_size(ggml_type(type)) == 0)
            return damaged(QStringLiteral("bad record for tensor %1").arg(tensors + 1));
        int64_t elements = 1;
        for (int32_t d = 0; d < dims; ++d) {
            int32_t n = 0;
            if (!in.i32(n))
                return truncated(QStringLiteral("tensor %1").arg(tensors + 1));
            if (n <= 0 || n > 100'000'000)
                return damaged(QStringLiteral("bad shape for tensor %1").arg(tensors + 1));
            elements *= n;
            if (elements > (int64_t(1) << 40))
                return damaged(QStringLiteral("bad shape for tensor %1").arg(tensors + 1));
        }
        QByteArray name(nameLength, Qt::Uninitialized);
        if (!in.bytes(name.data(), nameLength))
            return truncated(QStringLiteral("tensor %1").arg(tensors + 1));
        const int64_t block = ggml_blck_size(ggml_type(type));
        if (block <= 0 || elements % block != 0)
            return damaged(QStringLiteral("tensor %1 does not fill its blocks").arg(QString::fromUtf8(name)));
        const qint64 dataBytes = qint64(elements / block) * qint64(ggml_type_size(ggml_type(type)));
        if (!in.skip(dataBytes))
            return truncated(QStringLiteral("the data of tensor %1").arg(QString::fromUtf8(name)));
        ++tensors;
    }
    if (tensors > expected)
        return damaged(QStringLiteral("%1 tensors where %2 belong").arg(tensors).arg(expected));
    if (tensors < expected)
        return truncated(QStringLiteral("its tensors: %1 of %2 present").arg(tensors).arg(expected));
    // The engine sizes its tensors from these numbers and allocates them
    // before it reads any weight, so their products must fit the file: the
    // two positional embeddings are stored as 32-bit floats, and no weight
    // type stores fewer than one bit per element. (Each number alone being
    // sane is not enough: a header of large ones asks for terabytes.)
    {
        const double vocabSize = h[0], audioCtx = h[1], audioState = h[2], textCtx = h[5], textState = h[6],
                     melCount = h[9];
        const double floatBytes = 4.0 * (audioCtx * audioState + textCtx * textState);
        const double weightElements = 3.0 * melCount * audioState + 3.0 * audioState * audioState
                                      + 12.0 * audioLayers * audioState * audioState + vocabSize * textState
                                      + 16.0 * textLayers * textState * textState;
        const double smallest = floatBytes + weightElements / 8.0;
        if (smallest > static_cast<double>(file.size()))
            return damaged(QStringLiteral("its sizes need at least %1 MB of weights, the file has %2 MB")
                               .arg(smallest / 1e6, 0, 'f', 0)
                               .arg(static_cast<double>(file.size()) / 1e6, 0, 'f', 1));
    }
    return {};
}

QString WhisperModelFile::checkDownloaded(const QString& path)
{
    return check(path);
}

} // namespace qrv
