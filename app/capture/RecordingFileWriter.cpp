// SPDX-License-Identifier: MIT
#include "capture/RecordingFileWriter.h"

#include "capture/CaptureLog.h"
#include "capture/WavFormat.h"

#include <sys/stat.h>

namespace qrv {

RecordingFileWriter::~RecordingFileWriter()
{
    finish();
}

bool RecordingFileWriter::open(const QString& path, int sampleRate, QString* error)
{
    finish();
    m_sampleRate = sampleRate;
    m_outcome = {};
    m_closing = false;
    m_file.setFileName(path);
    // NewOnly: a recording never overwrites another file. Unbuffered, so a
    // failed write shows at the write that failed.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    // Owner only, whatever the umask: a recording is the user's voice.
    ::fchmod(m_file.handle(), 0600);
    const QByteArray header = WavFormat::header(sampleRate, 1, 0);
    if (m_file.write(header) != header.size()) {
        if (error)
            *error = m_file.errorString();
        m_file.close();
        m_file.remove();
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void RecordingFileWriter::append(std::vector<std::int16_t> samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(samples));
    }
    m_wake.notify_one();
}

RecordingFileWriter::Outcome RecordingFileWriter::finish()
{
    if (!m_thread.joinable())
        return m_outcome;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_thread.join();
    if (!updateHeader())
        fail(m_file.errorString());
    m_file.close();
    return m_outcome;
}

void RecordingFileWriter::run()
{
    for (;;) {
        std::vector<std::int16_t> block;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return; // closing and drained
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        writeBlock(block);
    }
}

void RecordingFileWriter::writeBlock(const std::vector<std::int16_t>& block)
{
    // Samples are stored little-endian; the machines this runs on are too.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    const qint64 bytes = static_cast<qint64>(block.size() * sizeof(std::int16_t));
    const qint64 offset = WavFormat::kHeaderBytes + m_outcome.framesWritten * 2;
    if (!m_file.seek(offset)) {
        fail(m_file.errorString());
        return;
    }
    const qint64 written = m_file.write(reinterpret_cast<const char*>(block.data()), bytes);
    if (written != bytes) {
        // A short block would shift every later sample; the next block is
        // written at the place this one should have ended instead, and the
        // recording as a whole is reported as failed.
        fail(QStringLiteral("%1 of %2 bytes written: %3")
                 .arg(std::max<qint64>(written, 0))
                 .arg(bytes)
                 .arg(m_file.errorString()));
        return;
    }
    m_outcome.framesWritten += static_cast<std::int64_t>(block.size());
    if (!updateHeader())
        fail(m_file.errorString());
}

bool RecordingFileWriter::updateHeader()
{
    const qint64 dataBytes = m_outcome.framesWritten * 2;
    const QByteArray header = WavFormat::header(m_sampleRate, 1, static_cast<std::uint32_t>(dataBytes));
    if (!m_file.seek(0) || m_file.write(header) != header.size())
        return false;
    return true;
}

void RecordingFileWriter::fail(const QString& why)
{
    ++m_outcome.failedWrites;
    if (m_outcome.firstError.isEmpty())
        m_outcome.firstError = why.isEmpty() ? QStringLiteral("write failed") : why;
    qCWarning(lcCapture) << "Recording write failed" << m_outcome.failedWrites << "time(s):" << why;
}

} // namespace qrv
