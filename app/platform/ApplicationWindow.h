// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace qrv {

// A top-level window of a running application, as remembered when a
// dictation starts: the paste target. `appId` names the application: its
// desktop-file id when known, else the WM_CLASS class.
struct ApplicationWindow {
    quint64 windowId = 0;
    qint64 pid = 0; // 0 when the window does not say
    QString appId;
    QString title;

    friend bool operator==(const ApplicationWindow&, const ApplicationWindow&) = default;
};

} // namespace qrv
