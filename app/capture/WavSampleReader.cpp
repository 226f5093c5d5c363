// SPDX-License-Identifier: MIT
#include "capture/WavSampleReader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrv {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

float sampleAt(const char* p, quint16 format, quint16 bits)
{
    if (format == kFormatFloat)
        return qFromLittleEndian<float>(p);
    switch (bits) {
    case 16:
        return float(qFromLittleEndian<qint16>(p)) / 32768.0f;
    case 24: {
        const qint32 v = qint32(quint32(quint8(p[0])) << 8 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 24)
                         >> 8;
        return float(v) / 8388608.0f;
    }
    case 32:
        return float(double(qFromLittleEndian<qint32>(p)) / 2147483648.0);
    default:
        return 0.0f;
    }
}

} // namespace

WavSampleReader::Result WavSampleReader::read(const QString& path)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("The audio file %1 cannot be read.").arg(path);
        return result;
    }
    const QByteArray data = file.readAll();
    if (data.size() < 12 || std::memcmp(data.constData(), "RIFF", 4) != 0
        || std::memcmp(data.constData() + 8, "WAVE", 4) != 0) {
        result.error = QStringLiteral("The audio file is not a WAV file.");
        return result;
    }

    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    qsizetype dataOffset = -1;
    qsizetype dataSize = 0;
    qsizetype pos = 12;
    while (pos + 8 <= data.size()) {
        const char* chunk = data.constData() + pos;
        const quint32 size = qFromLittleEndian<quint32>(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && pos + 8 + 16 <= data.size()) {
            format = qFromLittleEndian<quint16>(chunk + 8);
            channels = qFromLittleEndian<quint16>(chunk + 10);
            rate = qFromLittleEndian<quint32>(chunk + 12);
            bits = qFromLittleEndian<quint16>(chunk + 22);
            if (format == kFormatExtensible && size >= 26 && pos + 8 + 26 <= data.size())
                format = qFromLittleEndian<quint16>(chunk + 8 + 24);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataOffset = pos + 8;
            const qsizetype available = data.size() - dataOffset;
            // 0 or 0xFFFFFFFF: the writer never came back to fill in the size.
            dataSize = (size == 0 || size == 0xFFFFFFFFu || qsizetype(size) > available) ? available : qsizetype(size);
            break;
        }
        pos += 8 + qsizetype(size) + (size & 1);
    }

    const bool supported = channels > 0 && rate > 0
                           && ((format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32))
                               || (format == kFormatFloat && bits == 32));
    if (!supported || dataOffset < 0) {
        result.error = QStringLiteral("The WAV file has no audio in a supported format.");
        return result;
    }

    const qsizetype frameBytes = qsizetype(channels) * (bits / 8);
    const qsizetype frames = dataSize / frameBytes;
    std::vector<float> mono(size_t(frames), 0.0f);
    const char* p = data.constData() + dataOffset;
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (quint16 c = 0; c < channels; ++c)
            sum += sampleAt(p + f * frameBytes + c * (bits / 8), format, bits);
        const float v = sum / float(channels);
        mono[size_t(f)] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }

    if (rate == quint32(kSampleRate)) {
        result.samples = std::move(mono);
        return result;
    }
    const double step = double(rate) / kSampleRate;
    const size_t outCount = size_t(qint64(frames) * kSampleRate / qint64(rate));
    result.samples.resize(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const double at = double(i) * step;
        const size_t i0 = size_t(at);
        const size_t i1 = std::min(i0 + 1, mono.size() - 1);
        const float t = float(at - double(i0));
        result.samples[i] = mono[i0] * (1.0f - t) + mono[i1] * t;
    }
    return result;
}

} // namespace qrv
