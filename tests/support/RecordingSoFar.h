// SPDX-License-Identifier: MIT
#pragma once

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/WavFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qrv::test {

// What a recording started after this object was made holds so far, read
// from its file while it runs. The recorder writes every block to the file
// as it comes and brings the header up to date after it, so the file shows
// what the recording has taken from the sound server. A test that stops a
// recording and then judges what was recorded waits here for what it wrote
// into the capture source to be in the recording, not for a time.
//
// A block reaches the file only once it is full: what was written after the
// samples waited for has to be at least a block long
// (AudioRecorder::kRecordingBlockFrames), silence will do.
class RecordingSoFar {
public:
    RecordingSoFar() : m_before(files()) {}

    // The samples of the newest recording file that was not in the
    // recordings folder when this object was made; empty until the
    // recording has made its file.
    std::vector<std::int16_t> samples() const
    {
        const QString path = newFile();
        return path.isEmpty() ? std::vector<std::int16_t>{} : wavSamples(path);
    }

    // Whether the recording holds `phrase` whole, sample for sample, as a
    // pipe source hands on what is written into it.
    bool holds(const std::vector<std::int16_t>& phrase) const
    {
        const QString path = newFile();
        // Cheap while the file is still too short: tests poll this.
        if (phrase.empty() || path.isEmpty() || QFileInfo(path).size() < qint64(phrase.size() * sizeof(std::int16_t)))
            return false;
        const std::vector<std::int16_t> recorded = wavSamples(path);
        return std::search(recorded.begin(), recorded.end(), phrase.begin(), phrase.end()) != recorded.end();
    }

private:
    static QString folder() { return AudioRecorder::recordingsDirectory(); }
    static QStringList files() { return QDir(folder()).entryList({QStringLiteral("*.wav")}, QDir::Files); }

    QString newFile() const
    {
        QString newest;
        QDateTime newestTime;
        for (const QString& name : files()) {
            if (m_before.contains(name))
                continue;
            const QFileInfo file(folder() + QLatin1Char('/') + name);
            const QDateTime made = file.birthTime().isValid() ? file.birthTime() : file.lastModified();
            if (newest.isEmpty() || made > newestTime) {
                newest = file.filePath();
                newestTime = made;
            }
        }
        return newest;
    }

    QStringList m_before;
};

// How many samples the newest file in the recordings folder holds so far:
// its size past the header (the recorder writes each block as it comes).
// 0 while there is none. For a recording made by another process of the
// same home too.
inline std::size_t samplesInNewestRecording()
{
    const QFileInfoList files =
        QDir(AudioRecorder::recordingsDirectory()).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Time);
    if (files.isEmpty() || files.first().size() < WavFormat::kHeaderBytes)
        return 0;
    return static_cast<std::size_t>(files.first().size() - WavFormat::kHeaderBytes) / 2;
}

} // namespace qrv::test
