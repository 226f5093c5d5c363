// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qrv {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the main thread (through
// a self-pipe; the handler itself only writes one byte).
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // `sessionEnding` is true for SIGHUP (the session's terminal or the
    // session itself went away).
    void terminationRequested(bool sessionEnding);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qrv
