// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qrv {

// Writes one 16-bit mono WAV recording on a thread of its own, so neither
// the audio thread nor the main thread ever waits on the disk.
//
// open() and finish() run on the owner's thread; append() may run on any
// thread (the audio thread) and only queues. Blocks are written in the order
// they were appended. After every block the header is brought up to date,
// so even a file whose writer never finished plays up to its last block.
class RecordingFileWriter final {
public:
    struct Outcome {
        std::int64_t framesWritten = 0;
        int failedWrites = 0; // blocks that did not reach the disk in full
        QString firstError;   // the first failure's text
    };

    RecordingFileWriter() = default;
    ~RecordingFileWriter();
    RecordingFileWriter(const RecordingFileWriter&) = delete;
    RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

    // Creates `path` (which must not exist yet) with an empty header and
    // starts the writing thread. False with `error` set when the file cannot
    // be created.
    bool open(const QString& path, int sampleRate, QString* error);

    void append(std::vector<std::int16_t> samples);

    // Writes what is queued, completes the header and closes the file.
    // Returns only when the file is closed. Safe to call more than once.
    Outcome finish();

    bool isOpen() const { return m_thread.joinable(); }

private:
    void run();
    void writeBlock(const std::vector<std::int16_t>& block);
    void fail(const QString& why);
    bool updateHeader();

    QFile m_file;
    int m_sampleRate = 16000;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<std::int16_t>> m_queue;
    bool m_closing = false;
    Outcome m_outcome; // written by the writing thread only until it ends
};

} // namespace qrv
