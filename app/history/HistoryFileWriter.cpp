// SPDX-License-Identifier: MIT
#include "history/HistoryFileWriter.h"

namespace qrv {

HistoryFileWriter::HistoryFileWriter(QString path, std::function<void()> finished, WriteFunction write)
    : m_path(std::move(path)), m_finished(std::move(finished)),
      m_write(write ? std::move(write) : WriteFunction([](const QString& target, const QByteArray& data) {
          return AtomicFile::write(target, data);
      })),
      m_thread([this] { run(); })
{}

HistoryFileWriter::~HistoryFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HistoryFileWriter::enqueue(QByteArray data, QString operation)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = Pending{std::move(data), std::move(operation)};
    }
    m_changed.notify_all();
}

void HistoryFileWriter::waitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

QList<HistoryFileWriter::Outcome> HistoryFileWriter::takeFinished()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_outcomes, {});
}

void HistoryFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return; // stopping with nothing left to write
        Pending next = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        lock.unlock();
        const AtomicFile::Result result = m_write(m_path, next.data);
        lock.lock();
        m_writing = false;
        m_outcomes.append(Outcome{std::move(next.operation), result});
        lock.unlock();
        m_changed.notify_all();
        if (m_finished)
            m_finished();
        lock.lock();
    }
}

} // namespace qrv
