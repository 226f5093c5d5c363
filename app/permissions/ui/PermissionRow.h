// SPDX-License-Identifier: MIT
#pragma once

#include "permissions/PermissionKind.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace qrv {

class AppSettings;
class PermissionsService;

// One of the three permissions with its live state and the button that asks
// for it. The row redraws whenever the service publishes a reading and when
// the interface language changes; its button is disabled while the
// permission is granted and asks for it (requestPermission) otherwise.
//
//  compact   ✓/✗ title (green or red) ……………… [Open <title>]
//            (the permissions sheet and the setup)
//  detailed  a card: ✓/✗, the title over its description ……… [small button]
//            (the help window; Accessibility reads "request_access", the
//            other two "open_settings")
//
// Main thread only; the service and the settings outlive the row.
class PermissionRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionRow)
public:
    enum class Style { compact, detailed };

    PermissionRow(PermissionKind kind, PermissionsService& permissions, AppSettings& settings, Style style,
                  QWidget* parent = nullptr);

    PermissionKind kind() const { return m_kind; }
    // Whether the row shows the permission as granted (its last redraw).
    bool showsGranted() const { return m_shownGranted; }
    QPushButton* actionButton() const { return m_button; }

private:
    void redraw();

    PermissionKind m_kind;
    PermissionsService& m_permissions;
    AppSettings& m_settings;
    Style m_style;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_button = nullptr;
    bool m_shownGranted = false;
};

} // namespace qrv
