// SPDX-License-Identifier: MIT
#pragma once

#include "utility_windows/LegalDocument.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrv {

class AppSettings;
class PermissionsService;
class PermissionRow;

// The help window: a header with the app's name, a subtitle, the copyright
// and the product web site (only when an address is configured), seven
// sections of short localised rows with the live permission rows between
// the privacy and the tips sections, and a footer with the two legal
// documents, the feedback form and Close (the default action). What the
// footer's buttons ask for beyond the view is reported by its signals.
//
// Everything redraws in the new language when the interface language
// changes; the permission rows follow the service's readings. Main thread
// only; the service and the settings outlive the view.
class HelpView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelpView)
public:
    HelpView(PermissionsService& permissions, AppSettings& settings, QUrl website = QUrl(), QWidget* parent = nullptr);

    // Scrolls the permissions block into view (the desktop had no settings
    // page to open for a permission).
    void revealPermissions();

    // The section titles shown, in order ("" marks the permissions block).
    QStringList shownSectionTitles() const;
    // The rows of the section titled `title`.
    QStringList shownRows(const QString& title) const;
    QList<PermissionRow*> permissionRows() const;
    QPushButton* closeButton() const { return m_close; }
    QPushButton* websiteButton() const { return m_website; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    // A legal document in its own window.
    void legalDocumentRequested(LegalDocument document);
    // The feedback form; the help stays open.
    void feedbackRequested();
    // The Close button (and Return); the host closes the window.
    void closeRequested();

private:
    void rebuild();

    PermissionsService& m_permissions;
    AppSettings& m_settings;
    QUrl m_websiteUrl;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_copyright = nullptr;
    QPushButton* m_website = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_permissionsBlock = nullptr;
    QPushButton* m_license = nullptr;
    QPushButton* m_notices = nullptr;
    QPushButton* m_feedback = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace qrv
