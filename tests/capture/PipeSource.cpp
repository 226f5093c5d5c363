// SPDX-License-Identifier: MIT
#include "PipeSource.h"

#include "capture/WavFormat.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qrv::test {

PipeSource::PipeSource(const QString& name)
    : m_name(name), m_fifo(testTempDir() + QStringLiteral("/") + name + QStringLiteral(".fifo"))
{
    // A FIFO of this name that an earlier daemon of the test left behind
    // (one that was killed, not unloaded) is not this daemon's to reuse.
    QFile::remove(m_fifo);
    QByteArray out;
    const int code = runProgram(QStringLiteral("pactl"),
                                {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                                 QStringLiteral("source_name=") + name, QStringLiteral("file=") + m_fifo,
                                 QStringLiteral("format=s16le"), QStringLiteral("rate=16000"),
                                 QStringLiteral("channels=1"),
                                 // Ranked as a sound card, above the services' silent
                                 // microphone, so it becomes the default input as a
                                 // microphone plugged in does.
                                 QStringLiteral("source_properties=device.class=sound")},
                                &out);
    if (code != 0)
        return;
    m_moduleIndex = out.trimmed().toInt();
    // The daemon holds the FIFO open for reading, so this finds a reader.
    // Non-blocking: a full pipe is waited for with a limit (write()).
    m_fd = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK);
}

PipeSource::~PipeSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_moduleIndex >= 0)
        runProgram(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::number(m_moduleIndex)});
}

bool PipeSource::write(const std::vector<std::int16_t>& samples)
{
    if (m_fd < 0)
        return false;
    const char* data = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size() * sizeof(std::int16_t);
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The pipe is full: wait for the daemon to read, for a while.
            pollfd writable{m_fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, kStallLimitMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            continue;
        }
        if (n < 0)
            return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::int16_t> speechSamples(const QString& voice, const QString& text)
{
    const QString base = testTempDir() + QStringLiteral("/speech-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString wav = base + QStringLiteral(".wav");
    const QString raw = base + QStringLiteral(".raw");
    if (runProgram(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), wav, text}) != 0)
        return {};
    if (runProgram(QStringLiteral("sox"),
                   {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                    QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                    QStringLiteral("-t"), QStringLiteral("raw"), raw})
        != 0)
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

std::vector<std::int16_t> silence(double seconds)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 16000), 0);
}

std::vector<std::int16_t> wavSamples(const QString& path)
{
    const std::optional<WavInfo> info = WavFormat::read(path);
    if (!info || info->bitsPerSample != 16)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(info->dataOffset))
        return {};
    const QByteArray bytes = file.read(info->dataBytes);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

} // namespace qrv::test
