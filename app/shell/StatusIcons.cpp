// SPDX-License-Identifier: MIT
#include "shell/StatusIcons.h"

#include "widgets/Palette.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qrv::StatusIcons {

namespace {
QImage blankImage(qreal ratio)
{
    const int side = static_cast<int>(std::ceil(kSide * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}
} // namespace

QColor templateColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QColor recordingColor()
{
    return Palette::red();
}

QColor aiFixColor()
{
    return Palette::blue();
}

QImage tintedImage(const QImage& source, const QColor& color)
{
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(source.devicePixelRatio());
    image.fill(color);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), source);
    return image;
}

QImage statusIconImage(bool recording, qreal devicePixelRatio)
{
    QImage shape = blankImage(devicePixelRatio);
    {
        QSvgRenderer renderer(QStringLiteral(":/icons/status-microphone.svg"));
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, kSide, kSide));
    }
    return tintedImage(shape, recording ? recordingColor() : templateColor());
}

double spinnerDotAlpha(int dot, int frame)
{
    const int behind = ((dot - frame) % kSpinnerFrames + kSpinnerFrames) % kSpinnerFrames;
    return std::max(0.18, 1.0 - 0.07 * behind);
}

QPointF spinnerDotCentre(int dot)
{
    const double angle = static_cast<double>(dot) / kSpinnerFrames * 2 * std::numbers::pi;
    return {9 + 6.2 * std::cos(angle), 9 - 6.2 * std::sin(angle)};
}

QImage spinnerFrameImage(int frame, qreal devicePixelRatio)
{
    QImage image = blankImage(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor base = templateColor();
    for (int dot = 0; dot < kSpinnerFrames; ++dot) {
        QColor color = base;
        color.setAlphaF(spinnerDotAlpha(dot, frame));
        painter.setBrush(color);
        painter.drawEllipse(spinnerDotCentre(dot), 1.1, 1.1);
    }
    return image;
}

double aiFixPulseAlpha(int frame)
{
    return 0.45 + 0.55 * std::sin(static_cast<double>(frame) / kPulseFrames * std::numbers::pi);
}

} // namespace qrv::StatusIcons
