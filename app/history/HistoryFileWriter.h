// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qrv {

// Writes one file on a thread of its own, so that the thread that changes
// the content never waits for the disk.
//
// Each write replaces the file whole or not at all (AtomicFile). Content
// queued while an earlier one is still waiting replaces it: only the newest
// content is written, and the file never goes back to an older one. Every
// finished write leaves an outcome for takeFinished(); `finished` (called on
// the writer's thread, with no lock held) tells the owner there is one.
//
// Threading: enqueue, waitUntilWritten and takeFinished from one owning
// thread; the destructor waits for the write under way and the queued one.
class HistoryFileWriter final {
public:
    using WriteFunction = std::function<AtomicFile::Result(const QString& path, const QByteArray& data)>;

    struct Outcome {
        QString operation; // the name of the save that was written
        AtomicFile::Result result;
    };

    // `write` does the writing (tests hold it back or make it fail);
    // AtomicFile::write when empty.
    HistoryFileWriter(QString path, std::function<void()> finished, WriteFunction write = {});
    ~HistoryFileWriter();
    HistoryFileWriter(const HistoryFileWriter&) = delete;
    HistoryFileWriter& operator=(const HistoryFileWriter&) = delete;

    QString path() const { return m_path; }

    // Queues `data` as the file's next content and returns at once.
    void enqueue(QByteArray data, QString operation);
    // Returns once everything queued so far is on disk or has failed.
    void waitUntilWritten();
    // The outcomes of the writes finished since the last call, oldest first.
    QList<Outcome> takeFinished();

private:
    struct Pending {
        QByteArray data;
        QString operation;
    };
    void run();

    const QString m_path;
    const std::function<void()> m_finished;
    const WriteFunction m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Pending> m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    QList<Outcome> m_outcomes;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace qrv
