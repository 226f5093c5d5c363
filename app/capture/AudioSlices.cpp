// SPDX-License-Identifier: MIT
// The slice operations of AudioRecorder: the length of a recording, the copy
// of a time range into a file of its own, and the removal of those copies.
#include "capture/AudioRecorder.h"

#include "capture/CaptureLog.h"
#include "capture/WavFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cmath>

namespace qrv {

double AudioRecorder::audioDuration(const QString& path)
{
    QString error;
    const std::optional<WavInfo> info = WavFormat::read(path, &error);
    if (!info)
        throw AudioRecorderError(AudioRecorderError::Kind::AudioFileUnreadable, error, path);
    return info->durationSeconds();
}

QString AudioRecorder::exportSegment(const QString& sourcePath, double start, double end)
{
    QString error;
    const std::optional<WavInfo> info = WavFormat::read(sourcePath, &error);
    if (!info)
        throw AudioRecorderError(AudioRecorderError::Kind::AudioFileUnreadable, error, sourcePath);
    if (info->bitsPerSample != 16)
        throw AudioRecorderError(AudioRecorderError::Kind::AudioFileUnreadable, AudioRecorderError::kNot16BitDetail,
                                 sourcePath);

    // Times become whole sample positions inside the recording.
    const auto toFrame = [&info](double seconds) -> std::int64_t {
        if (!std::isfinite(seconds) || seconds <= 0.0)
            return 0;
        const double frame = std::llround(seconds * info->sampleRate);
        return static_cast<std::int64_t>(std::min<double>(frame, double(info->frameCount())));
    };
    const std::int64_t firstFrame = toFrame(start);
    const std::int64_t endFrame = std::max(firstFrame, toFrame(end));
    const std::int64_t bytes = (endFrame - firstFrame) * info->bytesPerFrame();

    const QString outPath = QDir::tempPath() + QStringLiteral("/Quorvellantis-")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    const auto fail = [&outPath](const QString& why) {
        throw AudioRecorderError(AudioRecorderError::Kind::SliceExportFailed, why, outPath);
    };

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly) || !source.seek(info->dataOffset + firstFrame * info->bytesPerFrame()))
        throw AudioRecorderError(AudioRecorderError::Kind::AudioFileUnreadable, source.errorString(), sourcePath);

    // Written under a temporary name and renamed at the end: a failed export
    // leaves no partial file (QSaveFile removes it when not committed).
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString());
    const QByteArray header = WavFormat::header(info->sampleRate, info->channels, static_cast<std::uint32_t>(bytes));
    if (out.write(header) != header.size())
        fail(out.errorString());
    constexpr qint64 kChunk = 1 << 20;
    std::int64_t left = bytes;
    while (left > 0) {
        const QByteArray chunk = source.read(std::min<qint64>(kChunk, left));
        if (chunk.isEmpty())
            fail(QStringLiteral("the recording ended early: ") + source.errorString());
        if (out.write(chunk) != chunk.size())
            fail(out.errorString());
        left -= chunk.size();
    }
    if (!out.commit())
        fail(out.errorString());
    // QSaveFile commits a file cut short by a full disk as a success: the
    // slice must hold every byte, or it is not a slice.
    const qint64 expected = header.size() + static_cast<qint64>(bytes);
    if (QFileInfo(outPath).size() != expected) {
        QFile::remove(outPath);
        fail(AudioRecorderError::kShortSliceDetail);
    }
    return outPath;
}

void AudioRecorder::deleteSegments(const std::vector<AudioSegment>& segments)
{
    for (const AudioSegment& segment : segments) {
        if (!QFile::remove(segment.url) && QFile::exists(segment.url))
            qCInfo(lcCapture) << "Slice could not be removed:" << segment.url;
    }
}

} // namespace qrv
