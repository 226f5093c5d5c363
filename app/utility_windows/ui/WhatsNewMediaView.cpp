// SPDX-License-Identifier: MIT
#include "utility_windows/ui/WhatsNewMediaView.h"

#include "utility_windows/ui/LoopingVideoView.h"
#include "widgets/Palette.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace qrv {

namespace {

constexpr qreal kCornerRadius = 6;

// A video with sound that the user starts: the picture, and a button below
// it that plays and pauses.
QWidget* makeVideoPlayer(const QUrl& url, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("qrv-whats-new-video"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* video = new QVideoWidget(box);
    video->setAspectRatioMode(Qt::KeepAspectRatio);
    column->addWidget(video, 1);
    auto* player = new QMediaPlayer(box);
    player->setAudioOutput(new QAudioOutput(player));
    player->setVideoOutput(video);
    player->setSource(url);
    auto* toggle = new QPushButton(QStringLiteral("▶"), box);
    toggle->setObjectName(QStringLiteral("qrv-whats-new-video-toggle"));
    toggle->setFlat(true);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    QObject::connect(toggle, &QPushButton::clicked, player, [player] {
        if (player->playbackState() == QMediaPlayer::PlayingState)
            player->pause();
        else
            player->play();
    });
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, toggle, [toggle](QMediaPlayer::PlaybackState state) {
        toggle->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("⏸") : QStringLiteral("▶"));
    });
    return box;
}

} // namespace

WhatsNewMediaView::WhatsNewMediaView(WhatsNewMedia media, const WhatsNewLibrary& library, QWidget* parent,
                                     RunAfter runAfter)
    : QWidget(parent), m_media(std::move(media)), m_library(library)
{
    setObjectName(QStringLiteral("qrv-whats-new-media"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    switch (m_media.type) {
    case WhatsNewMedia::MediaType::image:
        showImage(m_media.file, Shown::image);
        break;
    case WhatsNewMedia::MediaType::video:
    case WhatsNewMedia::MediaType::videoLoop: {
        const auto path = m_library.mediaPath(m_media, m_media.file);
        if (!path) {
            if (m_media.poster)
                showImage(*m_media.poster, Shown::poster);
            break;
        }
        const QUrl url = path->startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + *path)
                                                                : QUrl::fromLocalFile(*path);
        // A video the player cannot show (a damaged file, a missing codec, a
        // video output that gave up waiting for a busy main thread) gives way
        // to its poster, so the card never stays an empty frame.
        if (m_media.type == WhatsNewMedia::MediaType::video) {
            m_videoView = makeVideoPlayer(url, this);
            m_shown = Shown::video;
            auto* player = m_videoView->findChild<QMediaPlayer*>();
            connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
                if (error != QMediaPlayer::NoError)
                    fallBackToPoster();
            });
        } else {
            auto* loop = new LoopingVideoView(url, this, std::move(runAfter));
            connect(loop, &LoopingVideoView::stalled, this, &WhatsNewMediaView::fallBackToPoster);
            m_videoView = loop;
            m_shown = Shown::loopingVideo;
        }
        layout->addWidget(m_videoView);
        break;
    }
    }
}

void WhatsNewMediaView::fallBackToPoster()
{
    if (!m_videoView)
        return;
    m_videoView->hide();
    m_videoView->deleteLater();
    m_videoView = nullptr;
    m_shown = Shown::nothing;
    if (m_media.poster)
        showImage(*m_media.poster, Shown::poster);
    update();
}

QSize WhatsNewMediaView::sizeHint() const
{
    const int width = 480;
    return {width, heightForWidth(width)};
}

QImage WhatsNewMediaView::loadImage(const QString& fileName) const
{
    const auto path = m_library.mediaPath(m_media, fileName);
    return path ? QImage(*path) : QImage();
}

void WhatsNewMediaView::showImage(const QString& fileName, Shown shown)
{
    m_image = loadImage(fileName);
    if (!m_image.isNull())
        m_shown = shown;
}

void WhatsNewMediaView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card decides the width; the height follows it at 16:9. (Layouts
    // inside a scroll area do not ask for a height for a width on their own.)
    const int height = heightForWidth(width());
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    // The rounded corners clip a video too.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void WhatsNewMediaView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.fillPath(clip, Palette::withAlpha(Palette::primary(this), 0.05));
    if (m_image.isNull())
        return;
    // Fill the frame with the aspect ratio kept; the overflow is cut off.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, m_image);
}

} // namespace qrv
