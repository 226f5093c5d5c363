// SPDX-License-Identifier: MIT
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace qrv {

// The live input level against the silence threshold, on one scale whose
// full width stands for a level of 0.05 (the top of the threshold's range):
// a 6 px track, a bar as wide as the level (the accent colour while the level
// is at or above the threshold, grey below it) and a 1.5 px mark at the
// threshold. The bar's width eases out over 0.08 s to each new level; with
// reduced motion or while hidden it jumps. Main thread only.
class MicrophoneLevelMeter final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneLevelMeter)

public:
    static constexpr double kFullScale = 0.05;
    static constexpr double kMarkWidth = 1.5;
    static constexpr int kBarMilliseconds = 80;

    explicit MicrophoneLevelMeter(QWidget* parent = nullptr);

    double level() const { return m_level; }
    double threshold() const { return m_threshold; }
    void setLevel(double level);
    void setThreshold(double threshold);

    // The geometry for a track of width `width`: the bar's target width and
    // the mark's left edge.
    static double barWidth(double level, double width);
    static double markOffset(double threshold, double width);
    // Whether the bar shows speech (the accent colour).
    bool isAboveThreshold() const { return m_level >= m_threshold; }

    QSize sizeHint() const override { return {200, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_level = 0.0;
    double m_threshold = 0.0;
    double m_shownFraction = 0.0;
    QVariantAnimation m_bar;
};

} // namespace qrv
