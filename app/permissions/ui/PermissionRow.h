// SPDX-License-Identifier: MIT
#pragma once

#include "permissions/PermissionKind.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace qrv {

class AppSettings;
class PermissionsService;

// One of the three permissions with its live state. The row redraws
// whenever the service publishes a reading and when the interface language
// changes. While the permission is missing, a line under the title says why
// on this session and what the user can do, and, for the hotkeys and the
// microphone, a button opens the desktop's keyboard or sound settings when a
// program for them is installed (it asks for the permission through
// requestPermission, which opens them and watches for the change). Where the
// microphone is missing because another one has to be chosen (the system
// default replays the speakers, or the chosen one is not connected), the
// row lists the microphones right under the reason; choosing one stores it
// as the Microphone page does, and the row follows the new reading. The
// service follows the sound server by itself, so the row does too.
//
//  compact   ✓/✗ title (green or red) ……………… [Open … settings]
//              why it is missing
//            (the permissions sheet, Settings → General and the setup)
//  detailed  a card: ✓/✗, the title over its description and why it is
//            missing ……… [small button]
//            (the help window)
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
    QLabel* titleLabel() const { return m_title; }
    // The line that says why the permission is missing (hidden while granted).
    QLabel* reasonLabel() const { return m_reason; }
    // The microphones to choose from (microphone row only; hidden unless
    // choosing one is what is missing).
    QComboBox* microphonePicker() const { return m_picker; }

private:
    void redraw();
    void showMicrophones();

    PermissionKind m_kind;
    PermissionsService& m_permissions;
    AppSettings& m_settings;
    Style m_style;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_button = nullptr;
    QComboBox* m_picker = nullptr;
    QStringList m_listedMicrophones; // the sources in the picker, by name
    bool m_shownGranted = false;
};

} // namespace qrv
