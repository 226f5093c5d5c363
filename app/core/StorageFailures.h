// SPDX-License-Identifier: MIT
#pragma once

#include "core/ErrorInfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace qrv {

// The one place a stored file that could not be written (or read at all) is
// told about: the failure goes to the diagnostics log at once, and the user
// hears of it through `failed`, which the shell turns into a short message.
// The store that failed keeps its old file; saying so is all that is left.
//
// report() may be called from any thread; `failed` is emitted on the main
// thread. Failures reported before anyone listens wait in pending().
class StorageFailures final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageFailures)
public:
    enum class Kind {
        diskFull,            // no room left (or the file-size limit): the old file was kept
        writeFailed,         // any other write failure: the old file was kept
        preferencesUnusable, // the preferences path is a folder or cannot be read: nothing is written there
    };
    Q_ENUM(Kind)

    static StorageFailures& shared();

    // Logs the failure (category, action, path, error, context) and announces it.
    static void report(Kind kind, const QString& category, const QString& action, const std::optional<QString>& path,
                       const ErrorInfo& error, const QMap<QString, QString>& context = {});

    // Announces a failure the caller has logged itself. Any thread.
    static void notify(Kind kind);

    // Kinds reported while nobody was connected to `failed`; taking them
    // clears the list. Main thread.
    QList<Kind> takePending();

signals:
    void failed(qrv::StorageFailures::Kind kind);

private:
    StorageFailures() = default;
    void announce(Kind kind);

    QList<Kind> m_pending;
};

} // namespace qrv
