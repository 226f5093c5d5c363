// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

namespace qrv {

// A top-level window that the app delegate owns (setup, settings, projects,
// permissions). Its close requests go to the owner, which decides whether
// it closes, is dropped instead, or stays.
class PanelWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelWindow)
public:
    enum class Style { titledClosable, titledNoClose, floating };

    PanelWindow(const QString& title, QSize contentSize, Style style, QWidget* content);

    // Answers a close request: true lets the window close.
    void setShouldClose(std::function<bool(PanelWindow*)> shouldClose) { m_shouldClose = std::move(shouldClose); }
    void clearShouldClose() { m_shouldClose = nullptr; }
    bool hasCloseHandler() const { return static_cast<bool>(m_shouldClose); }
    QWidget* content() const { return m_content; }

    // Makes it the focused window and brings it to the front.
    void makeKeyAndOrderFront();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_content;
    std::function<bool(PanelWindow*)> m_shouldClose;
};

} // namespace qrv
