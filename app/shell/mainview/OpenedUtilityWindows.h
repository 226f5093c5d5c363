// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/UtilityWindowHost.h"

#include <QObject>

#include <memory>

namespace qrv {

class AppSettings;
class PermissionsService;

// The utility windows the main window opens (help, permissions, OpenAI key
// help) and which of them are on screen. The windows themselves belong to
// the app's window host (`host`); this object opens and closes them and
// learns when one closes by other means.
//
// `changed` follows every change of what is shown; `permissionsWindowEnded`
// comes before it when the permissions window went away (the tour waits for
// it).
class OpenedUtilityWindows final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenedUtilityWindows)
public:
    OpenedUtilityWindows(AppSettings& settings, PermissionsService* permissions, UtilityWindowHost& host,
                         QObject* parent = nullptr);
    ~OpenedUtilityWindows() override;

    bool isHelpShown() const { return m_help; }
    bool isPermissionsShown() const { return m_permissions; }
    bool isOpenAIKeyHelpShown() const { return m_openAIKeyHelp; }
    bool isAnyShown() const { return m_help || m_permissions || m_openAIKeyHelp; }

    void openPermissions();
    // The permissions window is done: stored as seen, the grants read anew,
    // the window closed.
    void finishPermissions();
    void openHelp();
    void closeHelp();
    void openOpenAIKeyHelp();
    void closeOpenAIKeyHelp();
    // Closes every utility window of the main window, the legal texts too.
    void closeAll();

signals:
    void changed();
    void permissionsWindowEnded();

private:
    void open(AppWindow id, bool& shown);
    void closeOne(AppWindow id, bool& shown);

    AppSettings& m_settings;
    PermissionsService* m_permissionsService;
    UtilityWindowHost& m_host;
    bool m_help = false;
    bool m_permissions = false;
    bool m_openAIKeyHelp = false;
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
};

} // namespace qrv
