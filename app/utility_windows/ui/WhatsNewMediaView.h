// SPDX-License-Identifier: MIT
#pragma once

#include "utility_windows/WhatsNewContent.h"
#include "utility_windows/WhatsNewLibrary.h"
#include "widgets/DelayedWork.h"

#include <QImage>
#include <QWidget>

namespace qrv {

// An item's picture or video in a 16:9 frame as wide as its card, with
// rounded corners:
//  image      the picture filling the frame (aspect kept, overflow cut);
//             a missing file leaves the frame empty (no poster)
//  video      a player with a play/pause button, with sound, started by the
//             user
//  videoLoop  a muted endless loop (LoopingVideoView)
// A video whose file is missing, or that the player fails to show, shows
// its poster, or an empty frame.
// Files are looked up and read anew each time the view is made.
class WhatsNewMediaView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhatsNewMediaView)
public:
    // `runAfter` times how long a looping video may take to show its first
    // picture.
    WhatsNewMediaView(WhatsNewMedia media, const WhatsNewLibrary& library, QWidget* parent = nullptr,
                      RunAfter runAfter = timerRunAfter());

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override;

    // What the frame shows.
    enum class Shown { nothing, image, poster, video, loopingVideo };
    Shown shown() const { return m_shown; }
    // The video view inside, when a video is shown.
    QWidget* videoView() const { return m_videoView; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage loadImage(const QString& fileName) const;
    void showImage(const QString& fileName, Shown shown);
    void fallBackToPoster();

    WhatsNewMedia m_media;
    const WhatsNewLibrary& m_library;
    QImage m_image;
    QWidget* m_videoView = nullptr;
    Shown m_shown = Shown::nothing;
};

} // namespace qrv
