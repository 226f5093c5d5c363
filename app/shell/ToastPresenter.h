// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

#include <QSystemTrayIcon>

namespace qrv {

class Clock;

// The app's one queue of short messages. Each is shown for 2 s in a small
// dark panel under the tray icon (or at the top centre of the primary
// screen when the tray gives no position), then the next follows at once.
// The panel never takes the focus: the user's application stays active.
// Callers cut their text to 60 characters; the presenter shows what it is
// given, one message after the other. Main thread only.
class ToastPresenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastPresenter)
public:
    static constexpr std::chrono::milliseconds kDisplayDuration{2000};
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 38;

    explicit ToastPresenter(Clock& clock, QObject* parent = nullptr);
    ~ToastPresenter() override;

    // The tray icon the toasts hang under; held weakly.
    void setAnchorButton(QSystemTrayIcon* icon) { m_anchorButton = icon; }
    QSystemTrayIcon* anchorButton() const { return m_anchorButton; }

    void show(const QString& message);
    void presentNext();
    void dismissCurrent();

    // Top-left corner of a panel of the given size, in screen coordinates:
    // centred under the anchor, 8 px below it (above it, when the anchor is
    // in the lower half of its screen); else centred, 24 px below the top of
    // the primary screen's available area (1440 x 900 without a screen). The
    // panel is moved inside the available area of the anchor's screen.
    QPoint panelOrigin(int width, int height) const;

    const QStringList& queue() const { return m_queue; }
    bool isPresenting() const { return m_isPresenting; }
    QWidget* currentPanel() const { return m_currentPanel.get(); }

private:
    Clock& m_clock;
    QPointer<QSystemTrayIcon> m_anchorButton;
    QStringList m_queue;
    std::unique_ptr<QWidget> m_currentPanel;
    bool m_isPresenting = false;
};

} // namespace qrv
