// SPDX-License-Identifier: MIT
#include "shell/TrayIcon.h"

#include "shell/StatusIcons.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace qrv {

namespace {
// Tray hosts ask for larger sizes than 18 px; a 2x image keeps the icon sharp.
constexpr qreal kImageRatio = 2.0;
} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    m_spinnerTimer.setInterval(kSpinnerInterval);
    m_pulseTimer.setInterval(kPulseInterval);
    connect(&m_spinnerTimer, &QTimer::timeout, this, &TrayIcon::advanceStatusSpinner);
    connect(&m_pulseTimer, &QTimer::timeout, this, &TrayIcon::advanceAIFixPulse);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::install(const QString& tooltip)
{
    if (m_icon)
        return false;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setToolTip(tooltip);
    setImage(StatusIcons::statusIconImage(false, kImageRatio));
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Context:
            emit contextMenuRequested();
            break;
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            emit leftClicked();
            break;
        default:
            break;
        }
    });
    m_icon->show();
    return true;
}

void TrayIcon::remove()
{
    stopStatusSpinner();
    stopAIFixPulse();
    m_icon.reset();
}

void TrayIcon::setToolTip(const QString& tooltip)
{
    if (m_icon)
        m_icon->setToolTip(tooltip);
}

void TrayIcon::setImage(const QImage& image)
{
    if (m_icon)
        m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
}

namespace {
// The turning ring: a recording is recognised, or a recording starts.
bool showsSpinner(const TrayIcon::Status& status)
{
    return !status.isAIFixing && (status.state.isTranscribing() || status.isStarting);
}
} // namespace

void TrayIcon::updateStatusIcon(const Status& status)
{
    if (status.isAIFixing) {
        stopStatusSpinner();
        startAIFixPulse();
        return;
    }
    stopAIFixPulse();
    if (showsSpinner(status)) {
        startStatusSpinner();
        return;
    }
    stopStatusSpinner();
    const bool recording = status.state.isRecording();
    m_kind = recording ? IconKind::recording : IconKind::idle;
    setImage(StatusIcons::statusIconImage(recording, kImageRatio));
}

void TrayIcon::startStatusSpinner()
{
    if (!m_icon)
        return;
    m_spinnerTimer.stop();
    m_spinnerFrame = 0;
    m_kind = IconKind::spinner;
    setImage(StatusIcons::spinnerFrameImage(0, kImageRatio));
    m_spinnerTimer.start();
}

void TrayIcon::stopStatusSpinner()
{
    m_spinnerTimer.stop();
    m_spinnerFrame = 0;
}

void TrayIcon::advanceStatusSpinner()
{
    if (!m_icon)
        return;
    const Status status = m_stateSource ? m_stateSource() : Status{TranscriptionState::transcribing()};
    if (showsSpinner(status)) {
        m_spinnerFrame = (m_spinnerFrame + 1) % StatusIcons::kSpinnerFrames;
        setImage(StatusIcons::spinnerFrameImage(m_spinnerFrame, kImageRatio));
        return;
    }
    // The state moved on without telling us yet: show what it is now.
    updateStatusIcon(status);
}

void TrayIcon::startAIFixPulse()
{
    if (!m_icon)
        return;
    m_pulseTimer.stop();
    m_pulseFrame = 0;
    m_pulseAlpha = 1.0;
    m_kind = IconKind::aiFixPulse;
    setImage(StatusIcons::tintedImage(StatusIcons::statusIconImage(false, kImageRatio), StatusIcons::aiFixColor()));
    m_pulseTimer.start();
}

void TrayIcon::stopAIFixPulse()
{
    m_pulseTimer.stop();
    m_pulseFrame = 0;
    m_pulseAlpha = 1.0;
}

void TrayIcon::advanceAIFixPulse()
{
    if (!m_icon)
        return;
    m_pulseFrame = (m_pulseFrame + 1) % StatusIcons::kPulseFrames;
    m_pulseAlpha = StatusIcons::aiFixPulseAlpha(m_pulseFrame);
    QColor blue = StatusIcons::aiFixColor();
    blue.setAlphaF(m_pulseAlpha);
    setImage(StatusIcons::tintedImage(StatusIcons::statusIconImage(false, kImageRatio), blue));
}

} // namespace qrv

#include "moc_TrayIcon.cpp"
