// SPDX-License-Identifier: MIT
#pragma once

#include <QGraphicsEffect>

namespace qrv {

// Draws its widget faded and scaled about the widget's centre, for views that
// come and go growing from a smaller size: at progress 0 the widget is
// invisible at `startScale` of its size, at 1 it is drawn as it is. Progress
// beyond 1 (a spring passing its end) draws it slightly larger, fully opaque.
// At exactly 1 the widget is drawn directly, with no copy in between.
// Main thread only; owned by the widget it is set on (setGraphicsEffect).
class ScaleFadeEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScaleFadeEffect)
public:
    explicit ScaleFadeEffect(qreal startScale, QObject* parent = nullptr);

    void setProgress(qreal progress);
    qreal progress() const { return m_progress; }
    qreal scale() const;
    qreal opacity() const;

    QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_startScale;
    qreal m_progress = 0.0;
};

} // namespace qrv
