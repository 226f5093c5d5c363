// SPDX-License-Identifier: MIT
#include "utility_windows/ui/LoopingVideoView.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace qrv {

LoopingVideoView::LoopingVideoView(const QUrl& url, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrv-looping-video"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    play(url);
}

LoopingVideoView::~LoopingVideoView()
{
    if (m_player)
        m_player->stop();
}

void LoopingVideoView::play(const QUrl& url)
{
    if (m_player && url == m_currentUrl)
        return;
    m_currentUrl = url;
    if (m_player) {
        m_player->stop();
        m_player->deleteLater();
    }
    if (m_video) {
        layout()->removeWidget(m_video);
        m_video->deleteLater();
    }
    m_video = new QVideoWidget(this);
    m_video->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    layout()->addWidget(m_video);
    m_player = new QMediaPlayer(this);
    // Muted: an audio output at volume zero, so a video with sound stays
    // silent whatever the backend does without an output.
    auto* audio = new QAudioOutput(m_player);
    audio->setMuted(true);
    m_player->setAudioOutput(audio);
    m_player->setVideoOutput(m_video);
    m_player->setLoops(QMediaPlayer::Infinite);
    m_player->setSource(url);
    m_player->play();
}

} // namespace qrv
