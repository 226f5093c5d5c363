// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

namespace qrv {

// A top-level window of the app around one view, kept by the window host.
// Its close requests go to the host, which decides whether it closes, is
// forgotten instead, or stays.
class HostedWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedWindow)
public:
    enum class Style {
        // Titled and closable (settings, projects).
        titledClosable,
        // Titled without a close button (the first-run setup).
        titledNoClose,
        // Above the other windows (the permissions window of the launch).
        floating,
        // Titled, closable and minimisable, without a maximise button (help,
        // the legal documents, the permissions sheet, the OpenAI-key help).
        utility,
    };

    HostedWindow(const QString& title, QSize size, Style style, QWidget* content);

    Style style() const { return m_style; }
    QWidget* content() const { return m_content; }

    // Answers a close request: true lets the window close.
    void setShouldClose(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }
    void clearShouldClose() { m_shouldClose = nullptr; }

    // Makes it the focused window and brings it to the front.
    void makeKeyAndOrderFront();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Style m_style;
    QWidget* m_content;
    std::function<bool()> m_shouldClose;
};

} // namespace qrv
