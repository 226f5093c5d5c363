// SPDX-License-Identifier: MIT
#pragma once

#include "core/StorageFailures.h"

#include <QObject>

namespace qrv {

class AppSettings;
class ToastPresenter;

// Tells the user of stored data that could not be written: each failure
// StorageFailures announces becomes one short toast in the interface
// language ("Disk full: ..."), never twice in a row while one is waiting.
// Failures announced before this object existed are shown when it starts.
// Main thread only.
class StorageFailureToasts final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageFailureToasts)
public:
    StorageFailureToasts(const AppSettings& settings, ToastPresenter& toasts, QObject* parent = nullptr);

    // The toast text of a failure in the current interface language.
    QString message(StorageFailures::Kind kind) const;

private:
    void show(StorageFailures::Kind kind);

    const AppSettings& m_settings;
    ToastPresenter& m_toasts;
};

} // namespace qrv
