// SPDX-License-Identifier: MIT
#include "utility_windows/ui/WhatsNewMediaView.h"

#include "utility_windows/ui/LoopingVideoView.h"
#include "widgets/Palette.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrv {

namespace {

constexpr qreal kCornerRadius = 6;

// "m:ss" of a position in milliseconds.
QString clockText(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A video with sound that the user starts: the picture, and below it the
// usual controls: play and pause, a seek bar, the time, and the volume.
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
    auto* audio = new QAudioOutput(player);
    player->setAudioOutput(audio);
    player->setVideoOutput(video);
    player->setSource(url);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 2, 0, 0);
    controls->setSpacing(6);
    column->addLayout(controls);

    auto* toggle = new QPushButton(QStringLiteral("▶"), box);
    toggle->setObjectName(QStringLiteral("qrv-whats-new-video-toggle"));
    toggle->setFlat(true);
    controls->addWidget(toggle);
    QObject::connect(toggle, &QPushButton::clicked, player, [player] {
        if (player->playbackState() == QMediaPlayer::PlayingState)
            player->pause();
        else
            player->play();
    });
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, toggle, [toggle](QMediaPlayer::PlaybackState state) {
        toggle->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("⏸") : QStringLiteral("▶"));
    });

    auto* seek = new QSlider(Qt::Horizontal, box);
    seek->setObjectName(QStringLiteral("qrv-whats-new-video-seek"));
    seek->setRange(0, 0);
    controls->addWidget(seek, 1);
    auto* time = new QLabel(clockText(0) + QStringLiteral(" / ") + clockText(0), box);
    time->setObjectName(QStringLiteral("qrv-whats-new-video-time"));
    controls->addWidget(time);
    const auto showTime = [player, time] {
        time->setText(clockText(player->position()) + QStringLiteral(" / ") + clockText(player->duration()));
    };
    QObject::connect(player, &QMediaPlayer::durationChanged, seek, [seek, showTime](qint64 duration) {
        seek->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        showTime();
    });
    // The bar follows the playback, except while the user holds it.
    QObject::connect(player, &QMediaPlayer::positionChanged, seek, [seek, showTime](qint64 position) {
        if (!seek->isSliderDown())
            seek->setValue(int(std::min<qint64>(position, seek->maximum())));
        showTime();
    });
    QObject::connect(seek, &QSlider::actionTriggered, player,
                     [player, seek](int) { player->setPosition(seek->sliderPosition()); });
    QObject::connect(seek, &QSlider::sliderReleased, player, [player, seek] { player->setPosition(seek->value()); });

    auto* volume = new QSlider(Qt::Horizontal, box);
    volume->setObjectName(QStringLiteral("qrv-whats-new-video-volume"));
    volume->setRange(0, 100);
    volume->setValue(int(std::lround(audio->volume() * 100)));
    volume->setFixedWidth(72);
    controls->addWidget(volume);
    QObject::connect(volume, &QSlider::valueChanged, audio, [audio](int value) { audio->setVolume(value / 100.0f); });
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

#include "moc_WhatsNewMediaView.cpp"
