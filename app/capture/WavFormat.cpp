// SPDX-License-Identifier: MIT
#include "capture/WavFormat.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace qrv::WavFormat {

namespace {

// A little-endian value at `offset` of a fixed-size header buffer.
template <typename T, std::size_t N>
T littleEndianAt(const std::array<char, N>& bytes, std::size_t offset)
{
    static_assert(N >= sizeof(T));
    T value{};
    std::memcpy(&value, bytes.data() + std::min(offset, N - sizeof(T)), sizeof(T));
    return qFromLittleEndian(value);
}

void putU32(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray& out, std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

QByteArray header(int sampleRate, int channels, std::uint32_t dataBytes)
{
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
    QByteArray out;
    out.reserve(kHeaderBytes);
    out.append("RIFF", 4);
    putU32(out, 36u + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    putU32(out, 16);
    putU16(out, 1); // integer PCM
    putU16(out, static_cast<std::uint16_t>(channels));
    putU32(out, static_cast<std::uint32_t>(sampleRate));
    putU32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    putU16(out, blockAlign);
    putU16(out, 16);
    out.append("data", 4);
    putU32(out, dataBytes);
    return out;
}

std::optional<WavInfo> read(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<WavInfo> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return fail(kNotWavReason);

    WavInfo info;
    bool haveFormat = false;
    const qint64 fileSize = file.size();
    while (!file.atEnd()) {
        std::array<char, 8> chunk{};
        if (file.read(chunk.data(), qint64(chunk.size())) < qint64(chunk.size()))
            break;
        const QByteArray id(chunk.data(), 4);
        const std::uint32_t size = littleEndianAt<std::uint32_t>(chunk, 4);
        if (id == "fmt ") {
            std::array<char, 16> fmt{};
            if (size < fmt.size() || file.read(fmt.data(), qint64(fmt.size())) < qint64(fmt.size()))
                return fail(kTruncatedFormatReason);
            const auto formatTag = littleEndianAt<std::uint16_t>(fmt, 0);
            info.channels = littleEndianAt<std::uint16_t>(fmt, 2);
            info.sampleRate = static_cast<int>(littleEndianAt<std::uint32_t>(fmt, 4));
            info.bitsPerSample = littleEndianAt<std::uint16_t>(fmt, 14);
            const bool extensible = formatTag == 0xFFFE;
            if ((formatTag != 1 && !extensible) || info.channels <= 0 || info.sampleRate <= 0
                || (info.bitsPerSample != 8 && info.bitsPerSample != 16 && info.bitsPerSample != 24
                    && info.bitsPerSample != 32))
                return fail(kNotIntegerPcmReason);
            haveFormat = true;
            // The rest of the format chunk (an extensible header) and its pad byte.
            if (!file.seek(file.pos() + (size - fmt.size()) + (size % 2)))
                return fail(kTruncatedFormatReason);
        } else if (id == "data") {
            if (!haveFormat)
                return fail(kDataBeforeFormatReason);
            info.dataOffset = file.pos();
            info.dataBytes = std::min<qint64>(size, fileSize - info.dataOffset);
            // A header that was never completed says 0 although samples follow.
            if (size == 0)
                info.dataBytes = fileSize - info.dataOffset;
            info.dataBytes -= info.dataBytes % std::max(1, info.bytesPerFrame());
            return info;
        } else {
            if (!file.seek(file.pos() + size + (size % 2)))
                break;
        }
    }
    return fail(kNoSampleDataReason);
}

} // namespace qrv::WavFormat
