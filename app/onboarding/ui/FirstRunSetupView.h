// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupPages.h"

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

// The setup window's content, 760 × 660: a header, the step list on the left,
// the page of the current step, and the footer with the secondary, back and
// primary buttons; the two confirmations and the notices window. It draws
// the FirstRunSetup it owns and redraws (on a later turn, once for a burst of
// changes) whenever that changes: the page and the step list are built anew
// only when what they show changed, the page's progress bars move in place. Showing it the first time starts the setup;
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
    void changeEvent(QEvent* event) override;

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
    // What the page on screen was built for (nothing: build it again).
    std::optional<SetupPageState> m_pageState;
    // What the step list on screen was built for.
    struct SidebarState {
        QList<SetupStep> steps;
        SetupStep current = SetupStep::welcome;
        InterfaceLanguage language = InterfaceLanguage::english;
        friend bool operator==(const SidebarState&, const SidebarState&) = default;
    };
    std::optional<SidebarState> m_sidebarState;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_primary = nullptr;
    QPointer<QWidget> m_noticesWindow;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace qrv
