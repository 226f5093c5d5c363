// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/FirstRunSetup.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrv {

class SetupPages;

// The setup window's content, 760 × 660: a header, the step list on the left,
// the page of the current step, and the footer with the secondary, back and
// primary buttons; the two confirmations and the notices window. It draws
// the FirstRunSetup it owns and redraws (on a later turn, once for a burst of
// changes) whenever that changes. Showing it the first time starts the setup;
// hiding it before the setup completed abandons it (cancelling the downloads
// it started). Main thread.
class FirstRunSetupView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstRunSetupView)
public:
    static constexpr QSize kSize{760, 660};

    explicit FirstRunSetupView(FirstRunSetupParts parts, QWidget* parent = nullptr);
    ~FirstRunSetupView() override;

    FirstRunSetup& setup() { return *m_setup; }
    // Redraws at once (tests; the view itself redraws on a later turn).
    void refreshNow();
    QWidget* noticesWindow() const { return m_noticesWindow; }
    QMessageBox* openConfirmation() const { return m_confirmation; }
    QLineEdit* keyField() const { return m_keyField; }
    QWidget* currentPage() const { return m_page; }

    void openThirdPartyNotices();
    void closeThirdPartyNotices();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void refreshSidebar();
    void refreshFooter();
    void refreshPage();
    void refreshConfirmations();
    QString text(const char* key) const;

    FirstRunSetup* m_setup;
    std::unique_ptr<SetupPages> m_pages;
    bool m_refreshScheduled = false;
    bool m_appeared = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_sidebar = nullptr;
    QVBoxLayout* m_sidebarLayout = nullptr;
    QScrollArea* m_content = nullptr;
    QWidget* m_page = nullptr;
    SetupStep m_pageStep = SetupStep::welcome;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_primary = nullptr;
    QPointer<QWidget> m_noticesWindow;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace qrv
