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

// The app's one queue of short messages. Each is shown whole, on as many
// lines as it needs, in a small dark panel under the tray icon (or at the
// top centre of the primary screen when the tray gives no position), long
// enough to be read: 2 s at least, longer by its length. Then the next
// follows at once. The panel never takes the focus: the user's application
// stays active. Main thread only.
//
// Messages are shown in the order they came, and the queue stays short
// however fast they come (a failure repeated at every hotkey press, say): a
// message equal to the one on screen restarts that one's time instead of
// queueing; one equal to a waiting message is not queued again; and at most
// kMaxWaiting wait: when one more comes, the oldest waiting one gives way.
class ToastPresenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastPresenter)
public:
    // The shortest time a message is shown, and the longest.
    static constexpr std::chrono::milliseconds kDisplayDuration{2000};
    static constexpr std::chrono::milliseconds kLongestDisplayDuration{12000};
    // Time to read a message: a moment to notice it, then about fifteen
    // characters a second.
    static constexpr std::chrono::milliseconds kReadingLead{1000};
    static constexpr std::chrono::milliseconds kReadingPerCharacter{65};
    // The panel's width, and its height for one line.
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 38;
    // The most messages that wait behind the one on screen.
    static constexpr qsizetype kMaxWaiting = 3;

    explicit ToastPresenter(Clock& clock, QObject* parent = nullptr);
    ~ToastPresenter() override;

    // The tray icon the toasts hang under; held weakly.
    void setAnchorButton(QSystemTrayIcon* icon) { m_anchorButton = icon; }
    QSystemTrayIcon* anchorButton() const { return m_anchorButton; }

    // How long `message` stays on the screen.
    static std::chrono::milliseconds displayDuration(const QString& message);

    void show(const QString& message);
    void presentNext();
    void dismissCurrent();

    // Top-left corner of a panel of the given size, in screen coordinates:
    // centred under the anchor, 8 px below it (above it, when the anchor is
    // in the lower half of its screen); else centred, 24 px below the top of
    // the primary screen's available area (1440 x 900 without a screen). The
    // panel is moved inside the available area of the anchor's screen.
    QPoint panelOrigin(int width, int height) const;

    // The waiting messages, the next to be shown first.
    const QStringList& queue() const { return m_queue; }
    bool isPresenting() const { return m_isPresenting; }
    QWidget* currentPanel() const { return m_currentPanel.get(); }

private:
    Clock& m_clock;
    QPointer<QSystemTrayIcon> m_anchorButton;
    QStringList m_queue;
    std::unique_ptr<QWidget> m_currentPanel;
    bool m_isPresenting = false;
    // Counts the panels shown and the restarts of their time: a dismissal
    // scheduled for an earlier count does nothing.
    quint64 m_shownGeneration = 0;

    void scheduleDismissal(const QString& message);
};

} // namespace qrv
