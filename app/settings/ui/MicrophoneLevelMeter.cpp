// SPDX-License-Identifier: MIT
#include "settings/ui/MicrophoneLevelMeter.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qrv {

namespace {

constexpr double kTrackHeight = 6.0;
constexpr double kInset = 2.0;

double fractionOf(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value / MicrophoneLevelMeter::kFullScale, 0.0, 1.0);
}

} // namespace

MicrophoneLevelMeter::MicrophoneLevelMeter(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(int(kTrackHeight + kInset + 2));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bar.setDuration(kBarMilliseconds);
    m_bar.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_bar, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownFraction = value.toDouble();
        update();
    });
}

double MicrophoneLevelMeter::barWidth(double level, double width)
{
    return width * fractionOf(level);
}

double MicrophoneLevelMeter::markOffset(double threshold, double width)
{
    const double x = width * fractionOf(threshold);
    return std::max(0.0, std::min(x, width - kMarkWidth));
}

void MicrophoneLevelMeter::setLevel(double level)
{
    m_level = std::isfinite(level) ? level : 0.0;
    const double target = fractionOf(m_level);
    m_bar.stop();
    if (motion::isReduced() || !isVisible()) {
        m_shownFraction = target;
        update();
        return;
    }
    m_bar.setStartValue(m_shownFraction);
    m_bar.setEndValue(target);
    m_bar.start();
}

void MicrophoneLevelMeter::setThreshold(double threshold)
{
    m_threshold = threshold;
    update();
}

void MicrophoneLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(0.0, double(this->width()) - kInset);
    const QRectF track(kInset, kInset, width, kTrackHeight);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 3, 3);
    painter.fillPath(trackShape, Palette::withAlpha(Palette::secondary(this), 0.16));

    const double barWidth = width * m_shownFraction;
    if (barWidth > 0.0) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(track.left(), track.top(), barWidth, kTrackHeight), 3, 3);
        painter.fillPath(bar, isAboveThreshold() ? Palette::accent(this)
                                                 : Palette::withAlpha(Palette::secondary(this), 0.45));
    }
    const QRectF mark(track.left() + markOffset(m_threshold, width), track.top(), kMarkWidth, kTrackHeight);
    painter.fillRect(mark, Palette::withAlpha(Palette::primary(this), 0.65));
}

} // namespace qrv

#include "moc_MicrophoneLevelMeter.cpp"
