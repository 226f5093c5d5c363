// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "platform/ApplicationWindow.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qrv {

// What a hotkey press that the per-application rules refused says to the
// user: once per application and session, the application's name and where
// to allow the hotkeys there. Main thread only.
class RefusedHotkeyNotices final {
public:
    // The message for a refused press in `app`, in `language`; nothing for
    // an application already told this session, or one with no id.
    std::optional<QString> noticeFor(const std::optional<ApplicationWindow>& app, InterfaceLanguage language);

private:
    QSet<QString> m_told;
};

} // namespace qrv
