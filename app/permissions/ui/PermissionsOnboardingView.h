// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qrv {

class AppSettings;
class PermissionsService;
class PermissionRow;

// The permissions sheet: what the app needs, the three permission rows,
// "check again" and Done. It holds no state of its own and never closes
// itself: Done (also Return) emits `done` whether or not every permission is
// there, and the host decides what closing means. The permissions are
// read once when the sheet first appears, so a permission granted while it
// was hidden shows green at once.
class PermissionsOnboardingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsOnboardingView)
public:
    PermissionsOnboardingView(PermissionsService& permissions, AppSettings& settings, QWidget* parent = nullptr);

    QList<PermissionRow*> rows() const;
    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QPushButton* doneButton() const { return m_done; }

signals:
    void done();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    PermissionsService& m_permissions;
    AppSettings& m_settings;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_checkAgain = nullptr;
    QPushButton* m_done = nullptr;
    bool m_appeared = false;
};

} // namespace qrv
