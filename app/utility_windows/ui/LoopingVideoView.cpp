// SPDX-License-Identifier: MIT
#include "utility_windows/ui/LoopingVideoView.h"

#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace qrv {

LoopingVideoView::LoopingVideoView(const QUrl& url, QWidget* parent, RunAfter runAfter)
    : QWidget(parent), m_runAfter(std::move(runAfter))
{
    setObjectName(QStringLiteral("qrv-looping-video"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    play(url);
}

LoopingVideoView::~LoopingVideoView()
{
    // What the players and their video outputs still say while they stop and
    // go (a last empty frame, say) must not reach a view being taken apart.
    for (QMediaPlayer* player : findChildren<QMediaPlayer*>())
        player->disconnect(this);
    for (QVideoWidget* video : findChildren<QVideoWidget*>())
        video->videoSink()->disconnect(this);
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
    // Muted: without an audio output the player plays no sound at all (and
    // opens no stream on the sound server).
    m_player = new QMediaPlayer(this);
    m_player->setVideoOutput(m_video);
    m_player->setLoops(QMediaPlayer::Infinite);

    const quint64 attempt = ++m_attempt;
    m_shownAPicture = false;
    connect(m_video->videoSink(), &QVideoSink::videoFrameChanged, this, [this, attempt](const QVideoFrame& frame) {
        if (attempt == m_attempt && frame.isValid())
            m_shownAPicture = true;
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this, attempt](QMediaPlayer::Error error) {
        if (attempt == m_attempt && error != QMediaPlayer::NoError)
            emit stalled();
    });
    m_runAfter(kFirstPictureDeadline, this, [this, attempt] {
        if (attempt == m_attempt && !m_shownAPicture)
            emit stalled();
    });

    m_player->setSource(url);
    m_player->play();
}

} // namespace qrv

#include "moc_LoopingVideoView.cpp"
