// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/DelayedWork.h"

#include <QUrl>
#include <QWidget>

#include <chrono>

class QMediaPlayer;
class QVideoWidget;

namespace qrv {

// A muted video that starts at once and plays in an endless loop, filling
// the view (its aspect ratio kept, the overflow cut off). The player is
// built on the first play() and rebuilt only when the address changes, so
// redrawing the view never restarts the loop. The player stops when the view
// goes away.
//
// A video whose first picture has not arrived kFirstPictureDeadline after it
// was started reports stalled(): Qt's video output gives up for good when
// the main thread does not answer it within a second (a busy machine), and
// the view would stay an empty frame while the player looks as if it plays.
class LoopingVideoView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopingVideoView)
public:
    static constexpr std::chrono::milliseconds kFirstPictureDeadline{5000};

    explicit LoopingVideoView(const QUrl& url, QWidget* parent = nullptr, RunAfter runAfter = timerRunAfter());
    ~LoopingVideoView() override;

    // Starts the loop for `url`; the same address as now changes nothing.
    void play(const QUrl& url);

    QUrl currentUrl() const { return m_currentUrl; }
    QMediaPlayer* player() const { return m_player; }
    // Whether a picture of the current video has been shown.
    bool hasShownAPicture() const { return m_shownAPicture; }

signals:
    // No picture arrived in time, or the player failed: nothing will show.
    void stalled();

private:
    RunAfter m_runAfter;
    QMediaPlayer* m_player = nullptr;
    QVideoWidget* m_video = nullptr;
    QUrl m_currentUrl;
    bool m_shownAPicture = false;
    quint64 m_attempt = 0;
};

} // namespace qrv
