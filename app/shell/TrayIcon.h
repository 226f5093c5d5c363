// SPDX-License-Identifier: MIT
#pragma once

#include "core/TranscriptionState.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace qrv {

// The tray icon: present while the app shows in the panel, its image
// following the dictation (the microphone; red while recording; a turning
// ring of dots while a recording starts or is recognised; a blue pulse while
// the AI fix runs), its tooltip, and its clicks: a left click and a context click
// are handed to the owner, which decides what they open.
// Main thread only.
class TrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)
public:
    static constexpr std::chrono::milliseconds kSpinnerInterval{80};
    static constexpr std::chrono::milliseconds kPulseInterval{180};

    enum class IconKind { idle, recording, spinner, aiFixPulse };

    // What the icon follows.
    struct Status {
        TranscriptionState state;
        bool isAIFixing = false;
        // A press was taken and the recording has not begun yet.
        bool isStarting = false;
    };

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Creates the tray icon when there is none; nothing otherwise. Returns
    // whether an icon was created.
    bool install(const QString& tooltip);
    // Removes the tray icon (stopping the spinner).
    void remove();
    QSystemTrayIcon* systemTrayIcon() const { return m_icon.get(); }
    bool exists() const { return m_icon != nullptr; }

    void setToolTip(const QString& tooltip);

    // Shows the image of the state; every call restarts an animation from
    // its first frame.
    void updateStatusIcon(const Status& status);
    // The status the spinner's ticks re-read (they stop it when it is over).
    void setStateSource(std::function<Status()> source) { m_stateSource = std::move(source); }

    void startStatusSpinner();
    void stopStatusSpinner();
    void startAIFixPulse();
    void stopAIFixPulse();
    // One tick of each animation (the timers call these).
    void advanceStatusSpinner();
    void advanceAIFixPulse();

    IconKind iconKind() const { return m_kind; }
    int statusSpinnerFrame() const { return m_spinnerFrame; }
    int aiFixPulseFrame() const { return m_pulseFrame; }
    bool isSpinnerRunning() const { return m_spinnerTimer.isActive(); }
    bool isPulseRunning() const { return m_pulseTimer.isActive(); }
    // Alpha of the pulse's blue now (1 when no pulse runs).
    double pulseAlpha() const { return m_pulseAlpha; }

signals:
    void leftClicked();
    void contextMenuRequested();

private:
    void setImage(const QImage& image);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QTimer m_spinnerTimer;
    QTimer m_pulseTimer;
    int m_spinnerFrame = 0;
    int m_pulseFrame = 0;
    double m_pulseAlpha = 1.0;
    IconKind m_kind = IconKind::idle;
    std::function<Status()> m_stateSource;
};

} // namespace qrv
