// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace qrv {

class AppNavigator;
class AppSettings;

// The developer page of the settings window: developer mode, the pinned
// quick-insert panel, the developer log, a preview of what's new and the
// full reset. Switching developer mode on opens the developer log at once;
// switching it off locks the page away again (the unlock, its key count and
// the pinned panel are cleared). The reset button only asks (resetRequested):
// the window raises its question, and nothing is reset before it is answered.
class DeveloperPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperPage)

public:
    struct Parts {
        AppSettings& settings;
        AppNavigator& navigator;
    };

    DeveloperPage(Parts parts, InterfaceLanguage language, QWidget* parent = nullptr);

    // The developer-mode switch's action.
    void setDeveloperModeEnabled(bool enabled);

    QCheckBox* developerMode() const { return m_developerMode; }
    QCheckBox* pinnedFilesPanel() const { return m_pinnedFiles; }
    QPushButton* logsButton() const { return m_logs; }
    QPushButton* whatsNewButton() const { return m_whatsNew; }
    QPushButton* resetButton() const { return m_reset; }

signals:
    // The developer log window, in the interface language.
    void developerLogRequested();
    // The full reset's question.
    void resetRequested();

private:
    Parts m_parts;
    QCheckBox* m_developerMode = nullptr;
    QCheckBox* m_pinnedFiles = nullptr;
    QPushButton* m_logs = nullptr;
    QPushButton* m_whatsNew = nullptr;
    QPushButton* m_reset = nullptr;
};

} // namespace qrv
