// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>
#include <QWidget>

class QMediaPlayer;
class QVideoWidget;

namespace qrv {

// A muted video that starts at once and plays in an endless loop, filling
// the view (its aspect ratio kept, the overflow cut off). The player is
// built on the first play() and rebuilt only when the address changes, so
// redrawing the view never restarts the loop. The player stops when the view
// goes away.
class LoopingVideoView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopingVideoView)
public:
    explicit LoopingVideoView(const QUrl& url, QWidget* parent = nullptr);
    ~LoopingVideoView() override;

    // Starts the loop for `url`; the same address as now changes nothing.
    void play(const QUrl& url);

    QUrl currentUrl() const { return m_currentUrl; }
    QMediaPlayer* player() const { return m_player; }

private:
    QMediaPlayer* m_player = nullptr;
    QVideoWidget* m_video = nullptr;
    QUrl m_currentUrl;
};

} // namespace qrv
