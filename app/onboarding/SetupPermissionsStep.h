// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace qrv {

class PermissionsService;

// The permissions page: whether the three permissions the app needs are
// there, as the shared permission service last read them. The service
// follows the sound server and the requests by itself, so the page never
// waits for a press: `changed` comes with every reading, and `granted` once
// all three are there after one was missing (the setup then lets go of its
// mark on the page). Main thread only; the service outlives the step.
class SetupPermissionsStep final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupPermissionsStep)

public:
    explicit SetupPermissionsStep(PermissionsService& permissions, QObject* parent = nullptr);

    // All three are granted.
    bool isMet() const;
    // Reads them again ("Check again", and when the window appears); the
    // answer of a reading that waits on the sound server comes later.
    void recheck();

signals:
    void changed();
    void granted();

private:
    void readingCame();

    PermissionsService& m_permissions;
    bool m_wasMet = false;
};

} // namespace qrv
