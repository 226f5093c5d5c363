// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qrv {

// The layout of a PCM WAV file as far as the app needs it: where the samples
// are and how they are laid out.
struct WavInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::int64_t dataOffset = 0; // byte offset of the first sample
    std::int64_t dataBytes = 0;  // bytes of sample data (limited to what the file holds)

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    std::int64_t frameCount() const { return bytesPerFrame() > 0 ? dataBytes / bytesPerFrame() : 0; }
    double durationSeconds() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0; }
};

namespace WavFormat {

constexpr int kHeaderBytes = 44;

// The canonical 44-byte header of a 16-bit integer PCM file.
QByteArray header(int sampleRate, int channels, std::uint32_t dataBytes);

// Reads the RIFF/WAVE chunks of `path`; nothing when it is not an integer PCM
// WAV file. A data size larger than the file (a recording cut short before
// its header was completed) is limited to the bytes present. `error` gets
// the file system's reason, or one of kNotReadableReasons.
std::optional<WavInfo> read(const QString& path, QString* error = nullptr);

// The reasons read() words itself: the file is there but holds no recording
// it can read.
inline const QString kNotWavReason = QStringLiteral("not a WAV file");
inline const QString kTruncatedFormatReason = QStringLiteral("truncated format chunk");
inline const QString kNotIntegerPcmReason = QStringLiteral("not integer PCM");
inline const QString kDataBeforeFormatReason = QStringLiteral("data before format");
inline const QString kNoSampleDataReason = QStringLiteral("no sample data");
inline const QStringList kNotReadableReasons{kNotWavReason, kTruncatedFormatReason, kNotIntegerPcmReason,
                                             kDataBeforeFormatReason, kNoSampleDataReason};

} // namespace WavFormat
} // namespace qrv
